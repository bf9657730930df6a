/*
 * Creates the pins of nodes that read or write a variable, and finds the variable's type.
 * GetVariablePinType tries a compiled property first, then a local of the function graph, then the
 * Blueprint's own variable list, so a variable can be typed before a class holds it. The get and
 * set nodes build their value pins from that type and share the handling of the self pin.
 */
#include "K2Node_Variable.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_FunctionTerminator.h"

FProperty* UK2Node_Variable::GetPropertyForVariable() const
{
	const UBlueprint* Blueprint = GetBlueprint();
	// The order matters: the skeleton class is asked first, then the generated class, and the
	// parent class last.
	for (UClass* Scope : {Blueprint ? Blueprint->SkeletonGeneratedClass.Get() : nullptr, Blueprint ? Blueprint->GeneratedClass.Get() : nullptr,
			 Blueprint ? Blueprint->ParentClass.Get() : nullptr})
	{
		if (FProperty* Property = VariableReference.ResolveProperty(Scope))
		{
			return Property;
		}
	}
	// A member of another class can still be resolved without a Blueprint scope; a self reference
	// cannot.
	return VariableReference.IsSelfContext() ? nullptr : VariableReference.ResolveProperty(nullptr);
}

bool UK2Node_Variable::GetVariablePinType(FEdGraphPinType& OutType) const
{
	if (GetDefault<UEdGraphSchema_K2>()->ConvertPropertyToPinType(GetPropertyForVariable(), OutType))
	{
		// The pin carries the value itself, so the property's reference and const marks are
		// dropped.
		OutType.bIsReference = false;
		OutType.bIsConst = false;
		return true;
	}
	if (const FBPVariableDescription* Local = FindLocalVariable())
	{
		OutType = Local->VarType;
		return true;
	}
	if (UBlueprint* Blueprint = GetBlueprint(); Blueprint && VariableReference.IsSelfContext())
	{
		if (const FBPVariableDescription* Variable = Blueprint->FindVariable(GetVarName()))
		{
			OutType = Variable->VarType;
			return true;
		}
	}
	return false;
}

UEdGraphPin* UK2Node_Variable::GetValuePin() const
{
	for (UEdGraphPin* Pin : Pins)
	{
		// The extra output of a set node is called Output_Get, so matching the variable's name
		// finds its input pin.
		if (Pin->PinName == GetVarName() && !Pin->IsExec())
		{
			return Pin;
		}
	}
	return nullptr;
}

const FBPVariableDescription* UK2Node_Variable::FindLocalVariable() const
{
	const UEdGraph* Graph = VariableReference.IsLocalScope() ? GetGraph() : nullptr;
	if (!Graph)
	{
		return nullptr;
	}
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
		{
			for (const FBPVariableDescription& Local : Entry->LocalVariables)
			{
				if (Local.VarName == GetVarName())
				{
					// Points into the entry node's array, so it must not be kept across changes to
					// LocalVariables.
					return &Local;
				}
			}
		}
	}
	return nullptr;
}

void UK2Node_Variable::CreateSelfPinIfExternal()
{
	if (VariableReference.IsLocalScope())
	{
		// A local belongs to the running function, never to an object.
		return;
	}
	UEdGraphPin* Self = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, VariableReference.GetMemberParentClass(), UEdGraphSchema_K2::PN_Self);
	// A self reference still gets the pin, only hidden; one to another class shows it so that a
	// target can be linked.
	if (VariableReference.IsSelfContext())
	{
		Self->PinType.PinSubCategory = UEdGraphSchema_K2::PSC_Self;
		Self->bHidden = true;
	}
}

void UK2Node_VariableGet::AllocateDefaultPins()
{
	FEdGraphPinType Type;
	// If no type is found the value pin is left out, but the self pin is still made.
	if (GetVariablePinType(Type))
	{
		CreatePin(EGPD_Output, Type, GetVarName());
	}
	CreateSelfPinIfExternal();
}

void UK2Node_VariableSet::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Execute);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
	FEdGraphPinType Type;
	if (GetVariablePinType(Type))
	{
		CreatePin(EGPD_Input, Type, GetVarName());
		// A second pin of the same type passes the value on; its different name keeps it apart
		// from the input.
		CreatePin(EGPD_Output, Type, FName(TEXT("Output_Get")));
	}
	CreateSelfPinIfExternal();
}
