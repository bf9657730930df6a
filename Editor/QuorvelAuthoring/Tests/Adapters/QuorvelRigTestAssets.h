/*
 * Builds the in-memory rig that the pin display name tests run against. MakeTestRig fills an
 * FTestRig with pointers and keys to what it created, and sends every pin but the array element
 * through AddDerivedPin, so display names agree with the reflected properties. Tests reach pins by
 * position, so the order of the calls matters: on the unit node Item is 0, Weight is 1 and Items
 * is 2.
 */
#pragma once

#include "QuorvelAdapterTestAssets.h"

#include "ControlRigBlueprint.h"
#include "RigVMModel/RigVMGraph.h"
#include "Rigs/RigHierarchy.h"
#include "Units/RigUnit.h"

// A small Control Rig Blueprint: two bones, a control and a curve in its hierarchy, and a RigVM
// model with a unit node (structure, array and leaf pins) and a variable node, linked.
namespace QuorvelAdapterTests
{
	struct FTestRig
	{
		UControlRigBlueprint* Rig = nullptr;
		URigHierarchy* Hierarchy = nullptr;
		URigVMGraph* Model = nullptr;
		URigVMUnitNode* Unit = nullptr;
		URigVMVariableNode* Variable = nullptr;
		FRigElementKey Root;
		FRigElementKey Spine;
		FRigElementKey Control;
		FRigElementKey Curve;
	};

	// A pin with the display name the editor derives from the property behind it.
	inline URigVMPin* AddDerivedPin(URigVMNode* Node, const UStruct* Owner, const TCHAR* Name, const FString& CPPType, UObject* TypeObject = nullptr,
		URigVMPin* Parent = nullptr)
	{
		URigVMPin* Pin = Node->AddPin(Name, CPPType, TypeObject, Parent);
		// Without an owner, or when the owner has no such property, the pin shows its own name.
		// Otherwise the text follows the culture in force during the call, so the same pin added
		// under another language gets another display name.
		const FProperty* Property = Owner != nullptr ? FindFProperty<FProperty>(Owner, Name) : nullptr;
		Pin->DisplayName = Property != nullptr ? FName(*Property->GetDisplayNameText().ToString()) : FName(Name);
		return Pin;
	}

	inline FTestRig MakeTestRig(const TCHAR* Name)
	{
		FTestRig Out;
		Out.Rig = MakeAsset<UControlRigBlueprint>(Name);
		Out.Hierarchy = NewObject<URigHierarchy>(Out.Rig, TEXT("Hierarchy"));
		Out.Rig->Hierarchy = Out.Hierarchy;
		Out.Root = Out.Hierarchy->AddElement(ERigElementType::Bone, TEXT("root"), {}, FTransform(FVector(0.0, 0.0, 1.0)));
		Out.Spine = Out.Hierarchy->AddElement(ERigElementType::Bone, TEXT("spine"), {Out.Root}, FTransform(FVector(0.0, 0.0, 10.0)));
		Out.Control = Out.Hierarchy->AddElement(ERigElementType::Control, TEXT("spine_ctrl"), {Out.Spine}, FTransform(FVector(0.0, 5.0, 10.0)));
		Out.Curve = Out.Hierarchy->AddElement(ERigElementType::Curve, TEXT("blink"), {}, FTransform());

		Out.Model = NewObject<URigVMGraph>(Out.Rig, TEXT("RigVMModel"));
		Out.Rig->Model = Out.Model;
		const UScriptStruct* Unit = FRigUnit_SetTransform::StaticStruct();
		const UScriptStruct* Key = FRigElementKey::StaticStruct();
		Out.Unit = Out.Model->AddNode<URigVMUnitNode>(TEXT("SetTransform"));
		Out.Unit->ScriptStruct = const_cast<UScriptStruct*>(Unit);
		URigVMPin* Item = AddDerivedPin(Out.Unit, Unit, TEXT("Item"), TEXT("FRigElementKey"), const_cast<UScriptStruct*>(Key));
		// Pins given a parent land in its SubPins and not in the node's Pins, so these two members
		// leave index 1 free for Weight.
		AddDerivedPin(Out.Unit, Key, TEXT("Type"), TEXT("ERigElementType"), nullptr, Item);
		AddDerivedPin(Out.Unit, Key, TEXT("Name"), TEXT("FName"), nullptr, Item)->DefaultValue = TEXT("spine");
		AddDerivedPin(Out.Unit, Unit, TEXT("Weight"), TEXT("float"))->DefaultValue = TEXT("1.0");
		URigVMPin* Items = AddDerivedPin(Out.Unit, Unit, TEXT("Items"), TEXT("TArray<FRigElementKey>"));
		// An array element is named by its index, which is no property's name, so it is added
		// directly and its display name set by hand.
		URigVMPin* First = Out.Unit->AddPin(TEXT("0"), TEXT("FRigElementKey"), const_cast<UScriptStruct*>(Key), Items);
		First->DisplayName = TEXT("0");
		AddDerivedPin(Out.Unit, Key, TEXT("Name"), TEXT("FName"), nullptr, First)->DefaultValue = TEXT("root");

		Out.Variable = Out.Model->AddNode<URigVMVariableNode>(TEXT("GetTarget"));
		Out.Variable->VariableName = TEXT("Target");
		URigVMPin* Value = AddDerivedPin(Out.Variable, nullptr, TEXT("Value"), TEXT("FRigElementKey"), const_cast<UScriptStruct*>(Key));
		AddDerivedPin(Out.Variable, Key, TEXT("Name"), TEXT("FName"), nullptr, Value);
		// Each end is the node name, a dot and the pin name, so both must match the names used
		// above.
		Out.Model->AddLink(TEXT("GetTarget.Value"), TEXT("SetTransform.Item"));
		return Out;
	}
}
