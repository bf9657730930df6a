/*
 * Creates the pins, titles and function names of nodes that start a chain of execution: overridden
 * events, custom events and input events. The base event takes its parameters from the function it
 * overrides, while custom and axis events supply their own in CreateParameterPins. Names for input
 * handlers include the node's own name, so two nodes in one graph that listen to the same input do
 * not share a handler.
 */
#include "K2Node_Event.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"

namespace
{
	const FName AxisValue(TEXT("AxisValue"));
	const FName Pressed(TEXT("Pressed"));
	const FName Released(TEXT("Released"));
	const FName Key(TEXT("Key"));
}

void UK2Node_Event::AllocateDefaultPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
	CreateParameterPins();
}

FText UK2Node_Event::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	if (!CustomFunctionName.IsNone())
	{
		return FText::FromString(CustomFunctionName.ToString());
	}
	const UFunction* Signature = FindEventSignatureFunction();
	// A signature ReceiveBeginPlay with the display name BeginPlay gives "Event BeginPlay";
	// without that metadata the title uses the member name.
	const FString Name = Signature && Signature->HasMetaData(TEXT("DisplayName")) ? Signature->GetMetaData(TEXT("DisplayName")) : EventReference.GetMemberName().ToString();
	return FText::FromString(TEXT("Event ") + Name);
}

FName UK2Node_Event::GetFunctionName() const
{
	// A custom name wins, so the referenced member's name counts only for events without one.
	return CustomFunctionName.IsNone() ? EventReference.GetMemberName() : CustomFunctionName;
}

UFunction* UK2Node_Event::FindEventSignatureFunction() const
{
	// An event that overrides nothing has no signature, so the base CreateParameterPins adds no
	// pins for it.
	if (!bOverrideFunction)
	{
		return nullptr;
	}
	const UBlueprint* Blueprint = GetBlueprint();
	// Searching from the parent class finds the inherited declaration rather than the Blueprint's
	// own override.
	UClass* Scope = Blueprint && Blueprint->ParentClass ? Blueprint->ParentClass.Get() : EventReference.GetMemberParentClass();
	return Scope ? Scope->FindFunctionByName(EventReference.GetMemberName()) : nullptr;
}

void UK2Node_Event::CreateParameterPins()
{
	const UFunction* Signature = FindEventSignatureFunction();
	if (!Signature)
	{
		return;
	}
	const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
	for (TFieldIterator<FProperty> It(Signature); It; ++It)
	{
		FEdGraphPinType Type;
		if (It->HasAnyPropertyFlags(CPF_Parm) && !It->HasAnyPropertyFlags(CPF_ReturnParm | CPF_OutParm) && Schema->ConvertPropertyToPinType(*It, Type))
		{
			CreatePin(EGPD_Output, Type, It->GetFName());
		}
	}
}

const FName UK2Node_CustomEvent::PN_OutputDelegate(TEXT("OutputDelegate"));

void UK2Node_CustomEvent::AllocateDefaultPins()
{
	// This pin is what the async node links to a bind node, finding it by PN_OutputDelegate. The
	// base class then adds Then and the parameters.
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, PN_OutputDelegate);
	Super::AllocateDefaultPins();
}

bool UK2Node_Event::IsParameterPin(const UEdGraphPin* Pin)
{
	// A custom event's delegate output carries no parameter, so it is ruled out along with the
	// exec pins.
	return Pin->Direction == EGPD_Output && !Pin->IsExec() && Pin->PinType.PinCategory != UEdGraphSchema_K2::PC_Delegate;
}

void UK2Node_CustomEvent::CreateParameterPins()
{
	// The two arrays run in parallel, and the loop stops at the end of the shorter one, so a name
	// without a type gets no pin.
	for (int32 Index = 0; Index < ParameterNames.Num() && Index < ParameterTypes.Num(); ++Index)
	{
		CreatePin(EGPD_Output, ParameterTypes[Index], ParameterNames[Index]);
	}
}

void UK2Node_InputAxisEvent::CreateParameterPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Real, UEdGraphSchema_K2::PC_Float, AxisValue);
}

FText UK2Node_InputAxisEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("InputAxis ") + InputAxisName.ToString());
}

FName UK2Node_InputAxisEvent::GetFunctionName() const
{
	// For the axis MoveForward on a node named K2Node_InputAxisEvent_0 this gives
	// InpAxisEvt_MoveForward_K2Node_InputAxisEvent_0.
	return FName(*FString::Printf(TEXT("InpAxisEvt_%s_%s"), *InputAxisName.ToString(), *GetName()));
}

void UK2Node_InputKey::AllocateDefaultPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, Pressed);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, Released);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Struct, FKey::StaticStruct(), Key);
}

FText UK2Node_InputKey::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(InputKey.GetFName().ToString());
}

FName UK2Node_InputKey::GetHandlerName(EInputEvent Event) const
{
	// The event number comes last, so press (0) and release (1) on one node get different
	// handlers: InpActEvt_SpaceBar_K2Node_InputKey_0_0 and InpActEvt_SpaceBar_K2Node_InputKey_0_1.
	return FName(*FString::Printf(TEXT("InpActEvt_%s_%s_%d"), *InputKey.GetFName().ToString(), *GetName(), static_cast<int32>(Event)));
}

void UK2Node_InputAction::AllocateDefaultPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, Pressed);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, Released);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Struct, FKey::StaticStruct(), Key);
}

FText UK2Node_InputAction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("InputAction ") + InputActionName.ToString());
}

FName UK2Node_InputAction::GetHandlerName(EInputEvent Event) const
{
	// Follows the pattern of UK2Node_InputKey, with the action's name in place of the key's.
	return FName(*FString::Printf(TEXT("InpActEvt_%s_%s_%d"), *InputActionName.ToString(), *GetName(), static_cast<int32>(Event)));
}
