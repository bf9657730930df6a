/*
 * Gives a function graph its two ends. The entry node shows the function's inputs as output pins,
 * and the result node shows its outputs as input pins, first from an inherited signature if one is
 * found and then from UserDefinedPins. Pins made through CreateUserDefinedPin are recorded there,
 * so a later AllocateDefaultPins makes them again.
 */
#include "K2Node_FunctionTerminator.h"

#include "EdGraphSchema_K2.h"

UFunction* UK2Node_FunctionTerminator::FindSignatureFunction() const
{
	const UBlueprint* Blueprint = GetBlueprint();
	// The class in FunctionReference counts only when the Blueprint gives no parent class.
	UClass* Parent = Blueprint && Blueprint->ParentClass ? Blueprint->ParentClass.Get() : FunctionReference.GetMemberParentClass();
	return Parent ? Parent->FindFunctionByName(FunctionReference.GetMemberName()) : nullptr;
}

UEdGraphPin* UK2Node_FunctionTerminator::CreateUserDefinedPin(FName InPinName, const FEdGraphPinType& InPinType, EEdGraphPinDirection InDesiredDirection)
{
	// Called before the array changes, so that undo can bring back the earlier state.
	Modify();
	FUserPinInfo& Info = UserDefinedPins.AddDefaulted_GetRef();
	Info.PinName = InPinName;
	Info.PinType = InPinType;
	Info.DesiredPinDirection = InDesiredDirection;
	return CreatePin(InDesiredDirection, InPinType, InPinName);
}

namespace
{
	// Parameters of Signature in Direction (outputs of the entry are the inputs of the function).
	void CreateSignaturePins(UK2Node_FunctionTerminator& Node, const UFunction* Signature, bool bEntry)
	{
		const UEdGraphSchema_K2* Schema = GetDefault<UEdGraphSchema_K2>();
		for (TFieldIterator<FProperty> It(Signature); It; ++It)
		{
			FProperty* Param = *It;
			if (!Param->HasAnyPropertyFlags(CPF_Parm))
			{
				continue;
			}
			// A reference parameter counts as an input, so it appears on the entry and not on the
			// result.
			const bool bOutput = Param->HasAnyPropertyFlags(CPF_OutParm | CPF_ReturnParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm);
			// For the entry bEntry is true, so outputs are skipped; for the result it is false, so
			// inputs are skipped.
			if (bOutput == bEntry)
			{
				continue;
			}
			FEdGraphPinType Type;
			if (Schema->ConvertPropertyToPinType(Param, Type))
			{
				Node.CreatePin(bEntry ? EGPD_Output : EGPD_Input, Type, Param->GetFName());
			}
		}
	}
}

void UK2Node_FunctionEntry::AllocateDefaultPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
	if (const UFunction* Signature = FindSignatureFunction())
	{
		CreateSignaturePins(*this, Signature, true);
	}
	for (const FUserPinInfo& Info : UserDefinedPins)
	{
		// The kind of node fixes the direction here; the recorded DesiredPinDirection is not read.
		CreatePin(EGPD_Output, Info.PinType, Info.PinName)->DefaultValue = Info.PinDefaultValue;
	}
}

void UK2Node_FunctionResult::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Execute);
	if (const UFunction* Signature = FindSignatureFunction())
	{
		CreateSignaturePins(*this, Signature, false);
	}
	for (const FUserPinInfo& Info : UserDefinedPins)
	{
		CreatePin(EGPD_Input, Info.PinType, Info.PinName)->DefaultValue = Info.PinDefaultValue;
	}
}
