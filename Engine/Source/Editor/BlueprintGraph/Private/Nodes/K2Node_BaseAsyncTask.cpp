/*
 * Turns one asynchronous node into the calls that run it: a static factory function makes a proxy
 * object, events are bound to the proxy's delegates, and the proxy is then activated.
 * AllocateDefaultPins mirrors the factory's parameters as inputs and the delegates with their
 * parameters as outputs; ExpandNode later finds those pins by name and hands their links to
 * intermediate nodes. Both read the delegates through the same helpers, so pins and expansion
 * agree as long as ProxyClass does not change between them. UK2Node_AsyncAction fills in the
 * fields from a factory function.
 */
#include "K2Node_BaseAsyncTask.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "KismetCompiler.h"

namespace
{
	using S = UEdGraphSchema_K2;

	const FName DelegatePinName(TEXT("Delegate"));

	// The proxy's delegates a Blueprint may bind, in declaration order.
	TArray<FMulticastDelegateProperty*> AssignableDelegates(const UClass* ProxyClass)
	{
		TArray<FMulticastDelegateProperty*> Delegates;
		if (!ProxyClass)
		{
			return Delegates;
		}
		for (TFieldIterator<FMulticastDelegateProperty> It(ProxyClass); It; ++It)
		{
			// A delegate without a signature is left out, because callers read its parameters from
			// SignatureFunction.
			if (It->HasAnyPropertyFlags(CPF_BlueprintAssignable) && It->SignatureFunction)
			{
				Delegates.Add(*It);
			}
		}
		return Delegates;
	}

	// The parameters of a delegate signature as pin names and types.
	TArray<TPair<FName, FEdGraphPinType>> SignatureParameters(const UFunction* Signature)
	{
		TArray<TPair<FName, FEdGraphPinType>> Parameters;
		const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
		// Parameters come first among a function's properties, so the loop can end at the first
		// one that is not a parameter.
		for (TFieldIterator<FProperty> It(Signature); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
		{
			FEdGraphPinType Type;
			if (!It->HasAnyPropertyFlags(CPF_ReturnParm) && Schema->ConvertPropertyToPinType(*It, Type))
			{
				Parameters.Add({It->GetFName(), Type});
			}
		}
		return Parameters;
	}

	bool IsWorldContext(const UFunction* Function, const FProperty* Param)
	{
		return Function->HasMetaData(TEXT("WorldContext")) && Function->GetMetaData(TEXT("WorldContext")) == Param->GetName();
	}
}

UFunction* UK2Node_BaseAsyncTask::GetFactoryFunction() const
{
	// Null both when no factory class is set and when it has no function of that name.
	return ProxyFactoryClass ? ProxyFactoryClass->FindFunctionByName(ProxyFactoryFunctionName) : nullptr;
}

void UK2Node_BaseAsyncTask::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, S::PC_Exec, S::PN_Execute);
	CreatePin(EGPD_Output, S::PC_Exec, S::PN_Then);
	if (const UFunction* Factory = GetFactoryFunction())
	{
		const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
		for (TFieldIterator<FProperty> It(Factory); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
		{
			FEdGraphPinType Type;
			if (It->HasAnyPropertyFlags(CPF_ReturnParm | CPF_OutParm) || !Schema->ConvertPropertyToPinType(*It, Type))
			{
				continue;
			}
			UEdGraphPin* Pin = CreatePin(EGPD_Input, Type, It->GetFName());
			// The world context is the object running the graph.
			Pin->bHidden = IsWorldContext(Factory, *It);
		}
	}
	// Each delegate gets an exec output under its own name, by which ExpandNode finds it again.
	for (FMulticastDelegateProperty* Delegate : AssignableDelegates(ProxyClass))
	{
		CreatePin(EGPD_Output, S::PC_Exec, Delegate->GetFName());
	}
	// One output per parameter name: delegates that share a parameter share its pin.
	for (FMulticastDelegateProperty* Delegate : AssignableDelegates(ProxyClass))
	{
		for (const TPair<FName, FEdGraphPinType>& Parameter : SignatureParameters(Delegate->SignatureFunction))
		{
			// With OnSuccess(Result) and OnFailure(Result, Error), the outputs are one Result and
			// one Error, and the first delegate decides the type of Result.
			if (!FindPin(Parameter.Key, EGPD_Output))
			{
				CreatePin(EGPD_Output, Parameter.Value, Parameter.Key);
			}
		}
	}
}

void UK2Node_BaseAsyncTask::ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph)
{
	UFunction* Factory = GetFactoryFunction();
	// The call made below is given no object to run on, so the factory has to be static.
	if (!Factory || !Factory->HasAnyFunctionFlags(FUNC_Static))
	{
		CompilerContext.MessageLog.Error(TEXT("@@ names no static factory function"), this);
		return;
	}
	if (!ProxyClass)
	{
		CompilerContext.MessageLog.Error(TEXT("@@ names no proxy class"), this);
		return;
	}
	UK2Node_CallFunction* Call = CompilerContext.SpawnIntermediateNode<UK2Node_CallFunction>(this, SourceGraph);
	Call->FunctionReference.SetExternalMember(ProxyFactoryFunctionName, ProxyFactoryClass);
	// The reference must be set before this, because the pins are read from the function it names.
	Call->AllocateDefaultPins();
	UEdGraphPin* Proxy = Call->GetReturnValuePin();
	// A missing exec pin also stops here, since the binding below chains on from the call's Then
	// pin.
	if (!Proxy || !Call->GetExecPin())
	{
		CompilerContext.MessageLog.Error(TEXT("@@ has a factory function that returns no proxy"), this);
		return;
	}
	CompilerContext.MovePinLinksToIntermediate(*GetExecPin(), *Call->GetExecPin());
	for (UEdGraphPin* Pin : Pins)
	{
		// Factory parameters are matched by name. The exec input has already been moved, and
		// outputs are dealt with further down.
		UEdGraphPin* Parameter = Pin->Direction == EGPD_Input && !Pin->IsExec() ? Call->FindPin(Pin->PinName, EGPD_Input) : nullptr;
		if (Parameter)
		{
			CompilerContext.MovePinLinksToIntermediate(*Pin, *Parameter);
		}
	}

	// The proxy's delegates are bound before it starts, so it may answer at once.
	UEdGraphPin* LastThen = Call->GetThenPin();
	// Each turn hangs a bind node on the last one, so two delegates give Call, Add, Add, with
	// LastThen at the second Add.
	for (FMulticastDelegateProperty* Delegate : AssignableDelegates(ProxyClass))
	{
		UK2Node_CustomEvent* Event = CompilerContext.SpawnIntermediateNode<UK2Node_CustomEvent>(this, SourceGraph);
		// The guid keeps the events of two such nodes apart, and the delegate's name those within
		// one node.
		Event->CustomFunctionName = FName(*FString::Printf(TEXT("%s_%s"), *Delegate->GetName(), *NodeGuid.ToString()));
		for (const TPair<FName, FEdGraphPinType>& Parameter : SignatureParameters(Delegate->SignatureFunction))
		{
			Event->ParameterNames.Add(Parameter.Key);
			Event->ParameterTypes.Add(Parameter.Value);
		}
		// The event makes its parameter pins from the two arrays, so both must be filled first.
		Event->AllocateDefaultPins();

		UK2Node_AddDelegate* Add = CompilerContext.SpawnIntermediateNode<UK2Node_AddDelegate>(this, SourceGraph);
		Add->DelegateReference.SetExternalMember(Delegate->GetFName(), ProxyClass);
		Add->AllocateDefaultPins();
		LastThen->MakeLinkTo(Add->GetExecPin());
		Proxy->MakeLinkTo(Add->GetSelfPin());
		Event->FindPin(UK2Node_CustomEvent::PN_OutputDelegate, EGPD_Output)->MakeLinkTo(Add->GetDelegatePin());
		LastThen = Add->GetThenPin();

		CompilerContext.MovePinLinksToIntermediate(*FindPin(Delegate->GetFName(), EGPD_Output), *Event->GetThenPin());
		for (const TPair<FName, FEdGraphPinType>& Parameter : SignatureParameters(Delegate->SignatureFunction))
		{
			// A parameter pin shared by several delegates reads whichever event ran.
			UEdGraphPin* Output = FindPin(Parameter.Key, EGPD_Output);
			// Copied rather than moved, because the next delegate with this parameter needs the
			// same links. They are broken once all delegates are done.
			CompilerContext.CopyPinLinksToIntermediate(*Output, *Event->FindPin(Parameter.Key, EGPD_Output));
		}
	}
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin->Direction == EGPD_Output && !Pin->IsExec())
		{
			Pin->BreakAllPinLinks();
		}
	}

	UEdGraphPin* Then = GetThenPin();
	// With no activate function, whatever follows Then hangs on the last bind node, or on the
	// factory call if there are no delegates.
	if (!ProxyActivateFunctionName.IsNone())
	{
		UK2Node_CallFunction* Activate = CompilerContext.SpawnIntermediateNode<UK2Node_CallFunction>(this, SourceGraph);
		Activate->FunctionReference.SetExternalMember(ProxyActivateFunctionName, ProxyClass);
		Activate->AllocateDefaultPins();
		// A static function has no self pin, so it is refused here just like a missing one.
		if (!Activate->GetTargetFunction() || !Activate->FindSelfPin())
		{
			CompilerContext.MessageLog.Error(TEXT("@@ has a proxy class without its activate function"), this);
			return;
		}
		LastThen->MakeLinkTo(Activate->GetExecPin());
		Proxy->MakeLinkTo(Activate->FindSelfPin());
		LastThen = Activate->GetThenPin();
	}
	// The node's own Then continues straight after activation; it does not wait for a delegate to
	// answer.
	for (UEdGraphPin* Next : TArray<TObjectPtr<UEdGraphPin>>(Then->LinkedTo))
	{
		LastThen->MakeLinkTo(Next);
	}
	Then->BreakAllPinLinks();
}

void UK2Node_AsyncAction::SetFromFunction(const UFunction* FactoryFunction)
{
	checkf(FactoryFunction, TEXT("SetFromFunction may only be called with a function"));
	ProxyFactoryFunctionName = FactoryFunction->GetFName();
	ProxyFactoryClass = FactoryFunction->GetOwnerClass();
	const FObjectProperty* Return = CastField<FObjectProperty>(FactoryFunction->GetReturnProperty());
	// A factory that returns no object leaves this null, which ExpandNode reports as an error.
	ProxyClass = Return ? Return->PropertyClass : nullptr;
	ProxyActivateFunctionName = FName(TEXT("Activate"));
}

void UK2Node_AddDelegate::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, S::PC_Exec, S::PN_Execute);
	CreatePin(EGPD_Output, S::PC_Exec, S::PN_Then);
	// The target pin takes its type from DelegateReference, so that must be set before the pins
	// are allocated.
	CreatePin(EGPD_Input, S::PC_Object, DelegateReference.GetMemberParentClass(), S::PN_Self);
	CreatePin(EGPD_Input, S::PC_Delegate, DelegatePinName);
}

FMulticastDelegateProperty* UK2Node_AddDelegate::GetDelegateProperty() const
{
	UClass* Owner = DelegateReference.GetMemberParentClass();
	return Owner ? CastField<FMulticastDelegateProperty>(Owner->FindPropertyByName(DelegateReference.GetMemberName())) : nullptr;
}

UEdGraphPin* UK2Node_AddDelegate::GetDelegatePin() const
{
	return FindPin(DelegatePinName, EGPD_Input);
}

UEdGraphPin* UK2Node_AddDelegate::GetSelfPin() const
{
	return FindPin(S::PN_Self, EGPD_Input);
}
