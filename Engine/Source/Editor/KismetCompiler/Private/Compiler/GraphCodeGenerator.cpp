/*
 * Walks a graph depth first along its exec links and writes VM script through the assembler, each
 * instruction before its operands. Callers bind parameters and create temporaries, link the
 * function, then emit one or more entries and call Finish last. PinTerms carries values between
 * statements: a call or cast that ran as a statement leaves its output in a local that later
 * inputs read, while pure nodes without a local are generated again wherever they are read. Once
 * bFailed is set, nodes not yet started shrink to a label and a jump.
 */
#include "Compiler/GraphCodeGenerator.h"

#include "Compiler/PinTypeProperties.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/LatentActionManager.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "KismetCompiler.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// A reference parameter carries CPF_OutParm as well, yet its value goes in, so it counts as an
	// input. OutParm alone is an output; OutParm with ReferenceParm is not, and EmitCall then
	// generates the pin's value as for a plain argument.
	bool IsOutputParam(const FProperty* Param)
	{
		return Param->HasAnyPropertyFlags(CPF_ReturnParm) || (Param->HasAnyPropertyFlags(CPF_OutParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm));
	}

	// Assignments whose type can vary ask this to choose between LetBool and Let: a bool property
	// may be a single bit of a byte, which a plain value copy cannot write.
	bool IsBool(const FProperty* Property)
	{
		return CastField<FBoolProperty>(Property) != nullptr;
	}

	// A pure call that cannot be an inline expression: it has outputs besides its return value, or
	// returns a container (which functions taking containers read through a variable).
	bool NeedsStatement(const UK2Node_CallFunction* Call)
	{
		// False does not mean inline for an impure call: EmitNode emits it when the exec chain
		// reaches it, and CreateTemporaries tests purity by itself.
		if (!Call->IsNodePure())
		{
			return false;
		}
		for (const UEdGraphPin* Pin : Call->Pins)
		{
			if (Pin->Direction == EGPD_Output && !Pin->IsExec() && (Pin->PinName != S::PN_ReturnValue || Pin->PinType.IsContainer()))
			{
				return true;
			}
		}
		return false;
	}

	// Decides by the pins, not by the node's class, whether a node runs in the exec chain.
	// HoistPureCalls stops at such nodes, because running them again for an input would repeat
	// their effects.
	bool HasExecPins(const UEdGraphNode* Node)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->IsExec())
			{
				return true;
			}
		}
		return false;
	}
}

FGraphCodeGenerator::FGraphCodeGenerator(UFunction* InFunction, UClass* InSelfClass, FCompilerResultsLog& InLog)
	: Function(InFunction), SelfClass(InSelfClass), Log(InLog), A(InFunction)
{
}

void FGraphCodeGenerator::Fail(const TCHAR* Message, UEdGraphNode* Node)
{
	// Never cleared, so one failure makes Finish return false. Code that fails in the middle of an
	// expression still writes a value such as NoObject, which keeps the script well formed until
	// the compile is given up.
	bFailed = true;
	Log.Error(Message, Node);
}

void FGraphCodeGenerator::Label(const FString& Name)
{
	// Jumps are resolved by the assembler's own labels. This second record is for GetLabelOffset,
	// from which event and resume stubs learn where they enter.
	LabelOffsets.Add(Name, A.Offset());
	A.Label(Name);
}

FString FGraphCodeGenerator::LabelOf(UEdGraphNode* Node)
{
	// Asking for a label also registers the node in NodeLabels, and EmitChain takes an entry there
	// as proof that the node's code exists or is being written. Call this only when about to emit
	// the node, or a jump could target a label that is never placed.
	if (const FString* Found = NodeLabels.Find(Node))
	{
		return *Found;
	}
	return NodeLabels.Add(Node, FString::Printf(TEXT("__Node%d"), NextLabel++));
}

void FGraphCodeGenerator::CreateTemporaries(UEdGraph* Graph)
{
	int32 Index = 0;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			// Structures with default text are left out, since EmitLiteralValue writes them as
			// constants. Containers have no constant form in this generator, and an empty text
			// gives nothing to parse, so those two read a local instead.
			const bool bDefaultStruct = Pin->PinType.PinCategory == S::PC_Struct && !Pin->PinType.IsContainer() && Pin->DefaultValue.IsEmpty();
			if (Pin->Direction != EGPD_Input || !(Pin->PinType.IsContainer() || bDefaultStruct) || !Pin->LinkedTo.IsEmpty() || S::IsWildcard(Pin->PinType))
			{
				continue;
			}
			if (Pin->PinType.bIsReference && !Pin->PinType.bIsConst)
			{
				// A value passed to be changed must be one the graph holds.
				Fail(*FString::Printf(TEXT("The pin %s of @@ must be linked: the function changes the value it is given"), *Pin->PinName.ToString()), Node);
				continue;
			}
			FEdGraphPinType Type = Pin->PinType;
			Type.bIsReference = false;
			const FName Name(*FString::Printf(TEXT("%s_%s_%d"), bDefaultStruct ? TEXT("DefaultStruct") : TEXT("EmptyContainer"), *Pin->PinName.ToString(), Index++));
			// A failure is not reported here: the pin then has no entry in DefaultValueLocals, and
			// the literal code reports it if the pin is read.
			if (FProperty* Default = KismetPinTypes::CreateProperty(Function, Name, Type, CPF_None))
			{
				DefaultValueLocals.Add(Pin, Default);
			}
		}
		// An impure cast keeps its result in a local because nodes further down the chain read it
		// after the cast has run. Without a TargetType no local is made, and EmitImpureCast takes
		// the missing entry as its error case. Pure casts are written in place.
		if (UK2Node_DynamicCast* CastNode = Cast<UK2Node_DynamicCast>(Node); CastNode && !CastNode->IsNodePure())
		{
			UEdGraphPin* ResultPin = CastNode->GetCastResultPin();
			const FName Name(*FString::Printf(TEXT("K2Node_DynamicCast_%s_%d"), *ResultPin->PinName.ToString(), Index++));
			if (FProperty* Temp = CastNode->TargetType ? KismetPinTypes::CreateProperty(Function, Name, ResultPin->PinType, CPF_None) : nullptr)
			{
				PinTerms.Add(ResultPin, Temp);
			}
			continue;
		}
		UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
		// A pure call with nothing but a plain return value gets no local; EmitOutputValue then
		// finds no term for it and generates the call inline.
		if (!Call || (Call->IsNodePure() && !NeedsStatement(Call)))
		{
			continue;
		}
		for (UEdGraphPin* Pin : Call->Pins)
		{
			if (Pin->Direction != EGPD_Output || Pin->IsExec())
			{
				continue;
			}
			const FName Name(*FString::Printf(TEXT("CallFunc_%s_%s_%d"), *Call->FunctionReference.GetMemberName().ToString(), *Pin->PinName.ToString(), Index++));
			FEdGraphPinType Type = Pin->PinType;
			// The local must hold the value itself, so the reference flag is dropped from the
			// copied type.
			Type.bIsReference = false;
			if (FProperty* Temp = KismetPinTypes::CreateProperty(Function, Name, Type, CPF_None))
			{
				PinTerms.Add(Pin, Temp);
			}
			else
			{
				Fail(TEXT("The output of @@ has a type the compiler cannot hold"), Call);
			}
		}
	}
}

void FGraphCodeGenerator::EmitEntry(const FString& EntryLabel, const UEdGraphPin* ExecOut)
{
	Label(EntryLabel);
	// The defaults are written as code after the label, so each entry into the graph sets them
	// again, whatever an earlier run left in the locals.
	for (const FLocalDefault& Default : LocalDefaults)
	{
		IsBool(Default.Local) ? A.LetBool() : A.Let(Default.Local);
		A.Local(Default.Local);
		EmitLiteralValue(Default.Type, Default.Value, nullptr, Default.Node);
	}
	EmitChain(ExecOut);
}

bool FGraphCodeGenerator::Finish()
{
	// Chains that run out and statements that fail jump here, so the label is placed once, after
	// the last entry. A result node has already written the outputs, hence the return carries
	// Nothing.
	Label(EndLabel);
	A.Return().Nothing().EndOfScript();
	A.Finish();
	return !bFailed;
}

void FGraphCodeGenerator::EmitChain(const UEdGraphPin* ExecOut)
{
	// An unlinked exec output ends the run. Each way out of this method leaves a jump as the last
	// instruction, directly or through EmitNode, so code does not fall through into the label
	// emitted next; the branch and the impure cast rely on this.
	if (!ExecOut || ExecOut->LinkedTo.IsEmpty())
	{
		A.Jump(EndLabel);
		return;
	}
	UEdGraphNode* Next = ExecOut->LinkedTo[0]->GetOwningNode();
	// A labelled node has its code elsewhere or is still being emitted further up the recursion.
	// In a loop of two nodes, the second finds the first here and jumps back instead of recursing
	// forever.
	if (NodeLabels.Contains(Next))
	{
		A.Jump(NodeLabels[Next]);
		return;
	}
	EmitNode(Next);
}

void FGraphCodeGenerator::EmitNode(UEdGraphNode* Node)
{
	Label(LabelOf(Node));
	// The script of a failed compile is thrown away, so nothing is gained by generating more. The
	// label is still placed, because jumps to this node may already have been written.
	if (bFailed)
	{
		A.Jump(EndLabel);
		return;
	}
	// Calls that need locals must be complete before the statement begins, since a statement
	// cannot be written in the middle of an expression. The set is new for each node, so such a
	// call runs again for the next statement and sees state changed in between.
	TSet<UEdGraphNode*> Hoisted;
	HoistPureCalls(Node, Hoisted);
	if (UK2Node_FunctionResult* Result = Cast<UK2Node_FunctionResult>(Node))
	{
		for (UEdGraphPin* Pin : Result->Pins)
		{
			if (Pin->Direction != EGPD_Input || Pin->IsExec())
			{
				continue;
			}
			// The function is declared from the graph's first result node, so another result node
			// with a differing pin finds no property. Return values pass the flag test too,
			// because ParamFlags gives them CPF_OutParm.
			FProperty* Out = Function->FindPropertyByName(Pin->PinName);
			if (!Out || !Out->HasAnyPropertyFlags(CPF_OutParm))
			{
				Fail(TEXT("@@ returns a value the function does not declare"), Result);
				break;
			}
			IsBool(Out) ? A.LetBool() : A.Let(Out);
			A.LocalOut(Out);
			EmitInput(Pin);
		}
		A.Jump(EndLabel);
		return;
	}
	if (UK2Node_VariableSet* Set = Cast<UK2Node_VariableSet>(Node))
	{
		FProperty* Property = ResolveVariable(Set);
		if (!Property)
		{
			Fail(TEXT("@@ sets a variable that does not exist"), Set);
			A.Jump(EndLabel);
			return;
		}
		EmitVariableAssign(Set, Property, Set->GetValuePin());
		EmitChain(Set->GetThenPin());
		return;
	}
	if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
	{
		EmitCallStatement(Call);
		return;
	}
	if (UK2Node_AddDelegate* Add = Cast<UK2Node_AddDelegate>(Node))
	{
		EmitAddDelegate(Add);
		return;
	}
	if (UK2Node_DynamicCast* CastNode = Cast<UK2Node_DynamicCast>(Node); CastNode && !CastNode->IsNodePure())
	{
		EmitImpureCast(CastNode);
		return;
	}
	if (UK2Node_IfThenElse* Branch = Cast<UK2Node_IfThenElse>(Node))
	{
		// The layout is the jump, its condition, the then-chain, the Else label and the
		// else-chain. The then-chain ends in a jump of its own and so cannot run into the else
		// part.
		const FString Else = FString::Printf(TEXT("__Else%d"), NextLabel++);
		A.JumpIfNot(Else);
		EmitInput(Branch->GetConditionPin());
		EmitChain(Branch->GetThenPin());
		Label(Else);
		EmitChain(Branch->GetElsePin());
		return;
	}
	Fail(TEXT("@@ cannot be compiled: the compiler generates no code for this kind of node"), Node);
	A.Jump(EndLabel);
}

void FGraphCodeGenerator::EmitAddDelegate(UK2Node_AddDelegate* Node)
{
	FMulticastDelegateProperty* Property = Node->GetDelegateProperty();
	UEdGraphPin* DelegatePin = Node->GetDelegatePin();
	if (!Property || !DelegatePin || DelegatePin->LinkedTo.IsEmpty())
	{
		Fail(TEXT("@@ adds no delegate to a multicast delegate"), Node);
		A.Jump(EndLabel);
		return;
	}
	// The instruction takes the multicast property, with its owner if one is linked, and then the
	// delegate to add. A linked custom event arrives in the second place as an InstanceDelegate
	// naming its function.
	A.AddMulticastDelegate();
	EmitMemberOf(Node->GetSelfPin(), Property);
	EmitInput(DelegatePin);
	EmitChain(Node->GetThenPin());
}

void FGraphCodeGenerator::EmitImpureCast(UK2Node_DynamicCast* Node)
{
	FProperty* Result = PinTerms.FindRef(Node->GetCastResultPin());
	if (!Result)
	{
		Fail(TEXT("@@ casts to no class"), Node);
		A.Jump(EndLabel);
		return;
	}
	// The cast result is kept; the cast succeeded when it is a valid object.
	A.Let(Result).Local(Result).DynamicCast(Node->TargetType.Get());
	EmitInput(Node->GetCastSourcePin());
	const FString Failed = FString::Printf(TEXT("__CastFailed%d"), NextLabel++);
	// The test reads the local, so the source expression is evaluated once only, in the assignment
	// above. A failed cast stores null there, and IsValid then sends control to the failure chain.
	A.JumpIfNot(Failed).CallMath(UKismetSystemLibrary::StaticClass()->FindFunctionByName(TEXT("IsValid"))).Local(Result).EndParms();
	EmitChain(Node->FindPin(S::PN_CastSucceeded, EGPD_Output));
	Label(Failed);
	EmitChain(Node->FindPin(S::PN_CastFailed, EGPD_Output));
}

void FGraphCodeGenerator::EmitCallStatement(UK2Node_CallFunction* Node)
{
	UFunction* Target = Node->GetTargetFunction();
	if (!Target)
	{
		Fail(TEXT("@@ calls a function that does not exist"), Node);
		A.Jump(EndLabel);
		return;
	}
	if (Target->HasMetaData(S::MD_Latent))
	{
		// The resume entry must be added before the call is emitted, because EmitLatentInfo takes
		// the last entry for its arguments. With a prefix ending in _Resume, the first latent call
		// gets a function ending in _Resume0.
		const int32 Latent = NextLatent++;
		const FString Resume = FString::Printf(TEXT("__Resume%d"), Latent);
		const FName ResumeFunction(*FString::Printf(TEXT("%s%d"), *ResumeFunctionPrefix, Latent));
		LatentResumes.Add({Resume, ResumeFunction});
		EmitCall(Node, nullptr);
		// The frame ends here; the latent action calls the resume function, which enters the
		// graph again after the call.
		A.Jump(EndLabel);
		// No jump in the script leads here: the label is reached by its recorded offset, through
		// the stub made for the resume function.
		Label(Resume);
		EmitChain(Node->GetThenPin());
		return;
	}
	EmitCallIntoLocals(Node);
	EmitChain(Node->GetThenPin());
}

void FGraphCodeGenerator::EmitCallIntoLocals(UK2Node_CallFunction* Node)
{
	UEdGraphPin* ReturnPin = Node->GetReturnValuePin();
	// Only the return value needs an assignment around the call; out parameters name their locals
	// as arguments, which EmitCall writes. The term is passed on so that a call on another object
	// knows which property receives the result.
	FProperty* ResultTerm = ReturnPin ? PinTerms.FindRef(ReturnPin) : nullptr;
	if (ResultTerm)
	{
		IsBool(ResultTerm) ? A.LetBool() : A.Let(ResultTerm);
		A.Local(ResultTerm);
	}
	EmitCall(Node, ResultTerm);
}

void FGraphCodeGenerator::HoistPureCalls(UEdGraphNode* Node, TSet<UEdGraphNode*>& Done)
{
	for (UEdGraphPin* Pin : Node->Pins)
	{
		if (Pin->Direction != EGPD_Input || Pin->IsExec())
		{
			continue;
		}
		for (UEdGraphPin* Linked : Pin->LinkedTo)
		{
			UEdGraphNode* Source = Linked->GetOwningNode();
			// Impure sources already wrote their outputs when they ran.
			if (Done.Contains(Source) || HasExecPins(Source))
			{
				continue;
			}
			// Marked before the recursion, so a cycle of pure nodes stops here instead of
			// recursing forever. The recursion comes before the call below, because calls feeding
			// Source must have filled their locals before Source reads them.
			Done.Add(Source);
			HoistPureCalls(Source, Done);
			UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Source);
			if (Call && NeedsStatement(Call))
			{
				EmitCallIntoLocals(Call);
			}
		}
	}
}

void FGraphCodeGenerator::EmitCall(UK2Node_CallFunction* Node, FProperty* ResultTerm)
{
	UFunction* Target = Node->GetTargetFunction();
	if (!Target)
	{
		Fail(TEXT("@@ calls a function that does not exist"), Node);
		A.NoObject();
		return;
	}
	UEdGraphPin* SelfPin = Node->FindSelfPin();
	// An unlinked self pin means the running object, which a plain call already acts on, so a
	// context is opened only for a linked target.
	const bool bContext = !Target->HasAnyFunctionFlags(FUNC_Static) && SelfPin && !SelfPin->LinkedTo.IsEmpty();
	if (bContext)
	{
		A.Context();
		EmitInput(SelfPin);
		A.Then(ResultTerm ? ResultTerm : Target->GetReturnProperty());
	}
	if (Target->HasAnyFunctionFlags(FUNC_Static))
	{
		A.CallMath(Target);
	}
	else if ((Target->HasAnyFunctionFlags(FUNC_BlueprintEvent) && !Target->HasAnyFunctionFlags(FUNC_Native)) || Target->GetOwnerClass()->HasAnyClassFlags(CLASS_CompiledFromBlueprint))
	{
		// Calling by name lets the object's own class decide which override runs. A Blueprint
		// class is also replaced at each compile, and a stored function pointer would go on naming
		// the retired class's function.
		A.CallVirtual(Target->GetFName());
	}
	else
	{
		A.CallFinal(Target);
	}
	const FString LatentInfoName = Target->HasMetaData(S::MD_LatentInfo) ? Target->GetMetaData(S::MD_LatentInfo) : FString();
	const FString WorldContextName = Target->HasMetaData(TEXT("WorldContext")) ? Target->GetMetaData(TEXT("WorldContext")) : FString();
	const FString DefaultToSelfName = Target->HasMetaData(TEXT("DefaultToSelf")) ? Target->GetMetaData(TEXT("DefaultToSelf")) : FString();
	// Arguments are matched by position, so the loop follows the target's parameters and looks up
	// pins by name, not the other way round. Failing cases still write NoObject, which keeps later
	// arguments in their places.
	for (TFieldIterator<FProperty> It(Target); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		FProperty* Param = *It;
		if (Param->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			// The return value is no argument; its destination, if there is one, was written
			// before the call.
			continue;
		}
		const FString ParamName = Param->GetName();
		if (ParamName == LatentInfoName)
		{
			EmitLatentInfo(LatentResumes.Last().Label, LatentResumes.Last().FunctionName);
			continue;
		}
		UEdGraphPin* Pin = Node->FindPin(Param->GetFName());
		// A default-to-self parameter whose pin names a default object uses that object instead;
		// the world context has no such exception.
		const bool bSelfUnlessWired = ParamName == WorldContextName || (ParamName == DefaultToSelfName && (!Pin || !Pin->DefaultObject));
		if (bSelfUnlessWired && (!Pin || Pin->LinkedTo.IsEmpty()))
		{
			// The world context of a call, and the parameter its function defaults to self, are the
			// object running the graph unless wired.
			A.Self();
			continue;
		}
		if (!Pin)
		{
			Fail(TEXT("@@ has no pin for a parameter of the function it calls"), Node);
			A.NoObject();
			continue;
		}
		if (IsOutputParam(Param))
		{
			FProperty* Term = PinTerms.FindRef(Pin);
			if (!Term)
			{
				Fail(TEXT("@@ has an output the compiler cannot hold"), Node);
				A.NoObject();
				continue;
			}
			A.Local(Term);
			continue;
		}
		EmitInput(Pin);
	}
	A.EndParms();
	if (bContext)
	{
		A.EndContext();
	}
}

namespace
{
	// The latent action's UUID is written into the compiled code, which is saved: a hash of its
	// own (FNV-1a over the ASCII-lower-cased units), fixed across builds, rather than the
	// in-memory text hash that tables use.
	uint32 LatentUUID(const FString& Text)
	{
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			// In unsigned arithmetic a unit below 'A' wraps to a huge number and fails the test.
			// 'K' is 75, and 75 - 65 = 10, so it becomes 107, 'k'; '_' gives 95 - 65 = 30 and '3'
			// gives 4294967282, so both stay. Names that differ only in case, which FName treats
			// as equal, thus get one hash.
			const uint32 Unit = static_cast<uint16>(Text[Index]);
			const uint32 Folded = Unit - 'A' < 26u ? Unit + ('a' - 'A') : Unit;
			Hash = (Hash ^ Folded) * 16777619u;
		}
		return Hash;
	}
}

void FGraphCodeGenerator::EmitLatentInfo(const FString& ResumeLabel, FName ResumeFunction)
{
	(void)ResumeLabel;
	// Linkage, UUID, ExecutionFunction, CallbackTarget. The resume function knows its own offset;
	// the linkage only tells resume points apart.
	A.StructConst(FLatentActionInfo::StaticStruct());
	// EmitCallStatement has already advanced NextLatent, so one less is this call's own number: 0
	// for the first latent call.
	A.IntConst(NextLatent - 1);
	// Clearing the sign bit keeps the value between 0 and 2147483647 once it is an int32.
	A.IntConst(static_cast<int32>(LatentUUID(ResumeFunction.ToString()) & 0x7fffffff));
	A.NameConst(ResumeFunction);
	A.Self();
	A.EndStructConst();
}

void FGraphCodeGenerator::EmitInput(const UEdGraphPin* Pin)
{
	if (!Pin)
	{
		A.NoObject();
		return;
	}
	if (Pin->LinkedTo.IsEmpty())
	{
		if (Pin->PinType.PinCategory == S::PC_Object && Pin->PinName == S::PN_Self)
		{
			A.Self();
			return;
		}
		EmitLiteral(Pin);
		return;
	}
	EmitOutputValue(Pin->LinkedTo[0]);
}

void FGraphCodeGenerator::EmitOutputValue(const UEdGraphPin* Output)
{
	// Terms come first: parameters and the results of statements are read from where they were
	// stored. Out parameters live in the caller's memory and need LocalOut, while Local reads the
	// function's own frame.
	if (FProperty* Term = PinTerms.FindRef(Output))
	{
		Term->HasAnyPropertyFlags(CPF_OutParm) ? A.LocalOut(Term) : A.Local(Term);
		return;
	}
	UEdGraphNode* Node = Output->GetOwningNode();
	if (Cast<UK2Node_Self>(Node))
	{
		A.Self();
		return;
	}
	if (UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(Node); Event && Output->PinName == UK2Node_CustomEvent::PN_OutputDelegate)
	{
		A.InstanceDelegate(Event->GetFunctionName());
		return;
	}
	// The other nodes generate their inputs in place. A cycle of them has no order in which it
	// could run, so it is an error on the node that closes it.
	if (PureNodesInProgress.Contains(Node))
	{
		Fail(TEXT("@@ takes its own value through a cycle of pure nodes"), Node);
		A.NoObject();
		return;
	}
	// The node stays on the stack only while its inputs are generated. One node feeding both
	// operands of an addition is therefore accepted, and only a node nested in itself is an error.
	PureNodesInProgress.Push(Node);
	EmitPureOutputValue(Output, Node);
	PureNodesInProgress.Pop();
}

void FGraphCodeGenerator::EmitPureOutputValue(const UEdGraphPin* Output, UEdGraphNode* Node)
{
	if (UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
	{
		EmitVariableRead(Variable);
		return;
	}
	if (UK2Node_Knot* Knot = Cast<UK2Node_Knot>(Node))
	{
		EmitInput(Knot->GetInputPin());
		return;
	}
	if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node); Call && Call->IsNodePure() && Output == Call->GetReturnValuePin())
	{
		bool bOnlyReturn = true;
		for (UEdGraphPin* Pin : Call->Pins)
		{
			// A call with further outputs gets its locals in CreateTemporaries, and
			// EmitOutputValue answers from those. Arriving here with such a call means that no
			// local exists, and the error at the end reports it.
			bOnlyReturn &= Pin->Direction == EGPD_Input || Pin == Output;
		}
		if (bOnlyReturn)
		{
			EmitCall(Call, nullptr);
			return;
		}
	}
	if (UK2Node_DynamicCast* CastNode = Cast<UK2Node_DynamicCast>(Node); CastNode && CastNode->IsNodePure() && Output == CastNode->GetCastResultPin() && CastNode->TargetType)
	{
		A.DynamicCast(CastNode->TargetType.Get());
		EmitInput(CastNode->GetCastSourcePin());
		return;
	}
	Fail(TEXT("@@ gives a value the compiler cannot generate"), Node);
	A.NoObject();
}

FProperty* FGraphCodeGenerator::ResolveVariable(UK2Node_Variable* Node) const
{
	// Variables of the Blueprint itself are the compiled class's own properties, not the
	// skeleton's the node shows.
	if (Node->VariableReference.IsLocalScope())
	{
		FProperty* Local = Function->FindPropertyByName(Node->GetVarName());
		// A parameter of the same name is refused, so a node of local scope reaches only true
		// locals.
		return Local && !Local->HasAnyPropertyFlags(CPF_Parm) ? Local : nullptr;
	}
	if (Node->VariableReference.IsSelfContext())
	{
		if (FProperty* Property = SelfClass->FindPropertyByName(Node->GetVarName()))
		{
			return Property;
		}
	}
	// Reached for members of other objects and for self variables that SelfClass does not have.
	// Null makes the caller report an error.
	return Node->GetPropertyForVariable();
}

void FGraphCodeGenerator::EmitVariableRead(UK2Node_Variable* Node)
{
	FProperty* Property = ResolveVariable(Node);
	if (!Property)
	{
		Fail(TEXT("@@ reads a variable that does not exist"), Node);
		A.NoObject();
		return;
	}
	if (IsFunctionVariable(Property))
	{
		A.Local(Property);
		return;
	}
	EmitMemberOf(Node->FindSelfPin(), Property);
}

void FGraphCodeGenerator::EmitMemberOf(const UEdGraphPin* SelfPin, FProperty* Property)
{
	if (SelfPin && !SelfPin->LinkedTo.IsEmpty())
	{
		A.Context();
		EmitInput(SelfPin);
		// The property is named twice: Then describes the value the whole context expression
		// yields, and Instance picks the member on the object.
		A.Then(Property).Instance(Property).EndContext();
		return;
	}
	A.Instance(Property);
}

bool FGraphCodeGenerator::IsFunctionVariable(const FProperty* Property) const
{
	return Property->GetOwnerStruct() == Function;
}

void FGraphCodeGenerator::EmitVariableAssign(UK2Node_Variable* Node, FProperty* Property, const UEdGraphPin* ValuePin)
{
	IsBool(Property) ? A.LetBool() : A.Let(Property);
	if (IsFunctionVariable(Property))
	{
		A.Local(Property);
	}
	else
	{
		EmitMemberOf(Node->FindSelfPin(), Property);
	}
	EmitInput(ValuePin);
}

void FGraphCodeGenerator::EmitLiteral(const UEdGraphPin* Pin)
{
	if (FProperty* Default = DefaultValueLocals.FindRef(Pin))
	{
		A.Local(Default);
		return;
	}
	// Reached when CreateTemporaries made no local for the pin, for instance for a wildcard
	// container, which it passes over.
	if (Pin->PinType.IsContainer())
	{
		Fail(TEXT("@@ has an unlinked container input the compiler cannot hold"), Pin->GetOwningNode());
		A.NoObject();
		return;
	}
	EmitLiteralValue(Pin->PinType, Pin->DefaultValue, Pin->DefaultObject, Pin->GetOwningNode());
}

void FGraphCodeGenerator::EmitLiteralValue(const FEdGraphPinType& Type, const FString& Value, UObject* DefaultObject, UEdGraphNode* Node)
{
	const FName Category = Type.PinCategory;
	if (Category == S::PC_Boolean)
	{
		A.BoolConst(Value.Equals(TEXT("true"), ESearchCase::IgnoreCase));
	}
	else if (Category == S::PC_Int)
	{
		A.IntConst(FCString::Atoi(*Value));
	}
	else if (Category == S::PC_Int64)
	{
		A.Int64Const(FCString::Atoi64(*Value));
	}
	else if (Category == S::PC_Real)
	{
		// The text is read as a double and narrowed only for single-precision pins, so 0.1 on a
		// double pin keeps its full precision.
		Type.PinSubCategory == S::PC_Double ? A.DoubleConst(FCString::Atod(*Value)) : A.FloatConst(static_cast<float>(FCString::Atod(*Value)));
	}
	else if (Category == S::PC_Byte)
	{
		// An enum pin's default is the enumerator's name; a name the enum lacks is an error.
		const UEnum* Enum = Cast<UEnum>(Type.PinSubCategoryObject.Get());
		// Text such as 3 is taken as a number even on an enum pin, other text is looked up by
		// name, and empty text counts as 0.
		const int64 EnumValue = Enum && !Value.IsEmpty() && !Value.IsNumeric() ? Enum->GetValueByNameString(Value) : FCString::Atoi(*Value);
		if (EnumValue == INDEX_NONE)
		{
			Fail(*FString::Printf(TEXT("@@ has the value %s, which its enum does not have"), *Value), Node);
		}
		A.ByteConst(static_cast<uint8>(EnumValue));
	}
	else if (Category == S::PC_Name)
	{
		A.NameConst(FName(*Value));
	}
	else if (Category == S::PC_String)
	{
		A.StringConst(Value);
	}
	else if (Category == S::PC_Object || Category == S::PC_Class || Category == S::PC_Interface)
	{
		// Object values come from DefaultObject, not from the text, and null is a legal value
		// rather than an error.
		DefaultObject ? A.ObjectConst(DefaultObject) : A.NoObject();
	}
	else if (UScriptStruct* Struct = Cast<UScriptStruct>(Type.PinSubCategoryObject.Get()); Category == S::PC_Struct && Struct && !Value.IsEmpty())
	{
		EmitStructLiteral(Struct, Value, Node);
	}
	else
	{
		Fail(TEXT("@@ has an unlinked input whose value the compiler cannot write"), Node);
		A.NoObject();
	}
}

void FGraphCodeGenerator::EmitStructLiteral(UScriptStruct* Struct, const FString& Value, UEdGraphNode* Node)
{
	// The pin's text is read as the struct's own property text, then written member by member.
	const FStructProperty Holder(FFieldVariant(), NAME_None, RF_NoFlags, 0, CPF_None, Struct);
	TArray<uint8> Buffer;
	// At least one byte is reserved, so GetData has memory to point at whatever size the structure
	// reports.
	Buffer.SetNumZeroed(FMath::Max(Struct->GetStructureSize(), 1));
	Struct->InitializeStruct(Buffer.GetData());
	if (Holder.ImportText_Direct(*Value, Buffer.GetData(), nullptr, PPF_None) == nullptr)
	{
		Fail(*FString::Printf(TEXT("@@ has the value %s, which is no %s"), *Value, *Struct->GetName()), Node);
		A.NoObject();
	}
	else
	{
		EmitStructValue(Struct, Buffer.GetData(), Node);
	}
	// Runs on both paths, since members such as strings own memory that freeing the byte array
	// would not release.
	Struct->DestroyStruct(Buffer.GetData());
}

void FGraphCodeGenerator::EmitStructValue(UScriptStruct* Struct, const void* Data, UEdGraphNode* Node)
{
	A.StructConst(Struct);
	// The constant holds values without names, so its reader depends on this order: members as the
	// iterator gives them, inherited ones included, with a static array such as int32 X[3] giving
	// three values in a row.
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			EmitMemberValue(*It, It->ContainerPtrToValuePtr<void>(Data, Index), Node);
		}
	}
	A.EndStructConst();
}

void FGraphCodeGenerator::EmitMemberValue(const FProperty* Property, const void* Value, UEdGraphNode* Node)
{
	if (const FBoolProperty* Bool = CastField<FBoolProperty>(Property))
	{
		// Read through the property, because a bitfield flag shares its byte with others and the
		// raw byte would mix them.
		A.BoolConst(Bool->GetPropertyValue(Value));
	}
	else if (Property->IsA<FIntProperty>())
	{
		A.IntConst(*static_cast<const int32*>(Value));
	}
	else if (Property->IsA<FUInt32Property>())
	{
		// The VM's integer constant carries the member's 32 bits unchanged.
		int32 Bits;
		// A member of 4294967295 is written as -1, which has the same bits.
		FMemory::Memcpy(&Bits, Value, sizeof(Bits));
		A.IntConst(Bits);
	}
	else if (Property->IsA<FInt64Property>())
	{
		A.Int64Const(*static_cast<const int64*>(Value));
	}
	else if (Property->IsA<FFloatProperty>())
	{
		A.FloatConst(*static_cast<const float*>(Value));
	}
	else if (Property->IsA<FDoubleProperty>())
	{
		A.DoubleConst(*static_cast<const double*>(Value));
	}
	else if (const FEnumProperty* Enum = CastField<FEnumProperty>(Property); Property->IsA<FByteProperty>() || (Enum && Enum->GetUnderlyingProperty() && Enum->GetUnderlyingProperty()->IsA<FByteProperty>()))
	{
		// Only enums stored in one byte come here; a wider one falls to the error at the end, as a
		// byte constant would cut its value.
		A.ByteConst(*static_cast<const uint8*>(Value));
	}
	else if (Property->IsA<FNameProperty>())
	{
		A.NameConst(*static_cast<const FName*>(Value));
	}
	else if (Property->IsA<FStrProperty>())
	{
		A.StringConst(*static_cast<const FString*>(Value));
	}
	else if (Property->IsA<FObjectProperty>())
	{
		UObject* Object = *static_cast<UObject* const*>(Value);
		Object ? A.ObjectConst(Object) : A.NoObject();
	}
	else if (const FStructProperty* Inner = CastField<FStructProperty>(Property))
	{
		EmitStructValue(Inner->Struct, Value, Node);
	}
	else
	{
		Fail(*FString::Printf(TEXT("@@ has a structure value whose member %s the compiler cannot write"), *Property->GetName()), Node);
		A.NoObject();
	}
}
