/*
 * Builds a pawn Blueprint in code, wires its event graph, compiles it, and then lets tests look up
 * its axis records and read float members from its objects. The constructor does all the building,
 * and its order matters: variables exist before the nodes that refer to them, nodes before their
 * links, and links before the compile. Axis reads what the constructor recorded, while Member
 * needs the generated class that the compile fills with the variables.
 */
#include "QuorvelHostPawn.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

namespace
{
	using S = UEdGraphSchema_K2;

	UK2Node_VariableSet* AddSet(UEdGraph* Graph, FName Member)
	{
		return AddGraphNode<UK2Node_VariableSet>(Graph, [Member](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(Member); });
	}

	// The event is bound to the function Parent declares and marked as its override, so the node
	// handles that function and does not declare a new event.
	UK2Node_Event* AddNativeEvent(UEdGraph* Graph, UClass* Parent, const TCHAR* Function)
	{
		return AddGraphNode<UK2Node_Event>(Graph, [Parent, Function](UK2Node_Event& Node) {
			Node.EventReference.SetExternalMember(FName(Function), Parent);
			Node.bOverrideFunction = true;
		});
	}

	FEdGraphPinType PinType(FName Category, FName SubCategory = NAME_None)
	{
		return FEdGraphPinType(Category, SubCategory, nullptr, EPinContainerType::None, false, false);
	}
}

FQuorvelHostPawn::FQuorvelHostPawn(const TCHAR* PackageName, UClass* Parent)
{
	UPackage* Package = CreatePackage(PackageName);
	const FString Name = FPackageName::GetShortName(PackageName);
	// The name has to be free before the Blueprint is created. An earlier holder goes to the
	// transient package under a counted name, such as "BP_Pawn_Earlier1" and then
	// "BP_Pawn_Earlier2", so that repeated moves do not collide there.
	if (UObject* Earlier = FindObject<UObject>(Package, *Name))
	{
		static int32 Moved = 0;
		Earlier->Rename(*FString::Printf(TEXT("%s_Earlier%d"), *Name, ++Moved), GetTransientPackage());
	}
	Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
	Graph = Blueprint->UbergraphPages[0];
	EXPECT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bCanMove"), PinType(S::PC_Boolean)));
	// Last() is the variable just added, so this line has to stay ahead of the next
	// AddMemberVariable.
	Blueprint->NewVariables.Last().DefaultValue = TEXT("true");
	// Each pair is the input axis name, then the float member that stores its value.
	const TPair<const TCHAR*, const TCHAR*> Bindings[] = {
		{TEXT("MoveForward"), TEXT("Forward")}, {TEXT("MoveRight"), TEXT("Right")}, {TEXT("Turn"), TEXT("Yaw")}, {TEXT("LookUp"), TEXT("Pitch")}};
	for (const TPair<const TCHAR*, const TCHAR*>& Binding : Bindings)
	{
		EXPECT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Binding.Value), PinType(S::PC_Real, S::PC_Float)));
	}
	EXPECT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Elapsed"), PinType(S::PC_Real, S::PC_Float)));

	CanMove = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("bCanMove")); });
	for (const TPair<const TCHAR*, const TCHAR*>& Binding : Bindings)
	{
		// Axis refers into the array, which may reallocate on the next add, so the reference is
		// good for this pass of the loop only.
		FAxis& Axis = Axes.AddDefaulted_GetRef();
		Axis.AxisName = Binding.Key;
		Axis.Member = Binding.Value;
		Axis.Event = AddGraphNode<UK2Node_InputAxisEvent>(Graph, [&Axis](UK2Node_InputAxisEvent& Node) { Node.InputAxisName = Axis.AxisName; });
		Axis.Branch = AddGraphNode<UK2Node_IfThenElse>(Graph);
		Axis.Set = AddSet(Graph, Axis.Member);
		Axis.Event->GetThenPin()->MakeLinkTo(Axis.Branch->GetExecPin());
		CanMove->GetValuePin()->MakeLinkTo(Axis.Branch->GetConditionPin());
		// The setter runs only from the branch's true side, so the member keeps its last value
		// while "bCanMove" is false.
		Axis.Branch->GetThenPin()->MakeLinkTo(Axis.Set->GetExecPin());
		Axis.Event->FindPin(TEXT("AxisValue"))->MakeLinkTo(Axis.Set->GetValuePin());
	}
	BeginPlay = AddNativeEvent(Graph, Parent, TEXT("ReceiveBeginPlay"));
	SetCanMove = AddSet(Graph, TEXT("bCanMove"));
	BeginPlay->GetThenPin()->MakeLinkTo(SetCanMove->GetExecPin());
	SetCanMove->GetValuePin()->DefaultValue = TEXT("true");
	Tick = AddNativeEvent(Graph, Parent, TEXT("ReceiveTick"));
	SetElapsed = AddSet(Graph, TEXT("Elapsed"));
	Tick->GetThenPin()->MakeLinkTo(SetElapsed->GetExecPin());
	// FindPin looks the parameter up by name, so Parent's tick event has to call it
	// "DeltaSeconds".
	Tick->FindPin(TEXT("DeltaSeconds"))->MakeLinkTo(SetElapsed->GetValuePin());

	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	// A failed compile shows the first logged message, and the empty check keeps the index in
	// range.
	EXPECT_EQ(Log.NumErrors, 0) << (Log.Messages.IsEmpty() ? std::string() : TCHAR_TO_UTF8(*Log.Messages[0].Text));
}

// FName comparison ignores case, so "moveforward" finds "MoveForward". An unknown name stops at
// the check. The reference lives as long as Axes.
const FQuorvelHostPawn::FAxis& FQuorvelHostPawn::Axis(const TCHAR* AxisName) const
{
	const FAxis* Found = Axes.FindByPredicate([AxisName](const FAxis& Axis) { return Axis.AxisName == FName(AxisName); });
	checkf(Found != nullptr, TEXT("Axis may only be called with one of the pawn's four axes"));
	return *Found;
}

// The property comes from the generated class, so Object has to be an instance of it. A name that
// is unknown or not a float, such as "bCanMove", stops at the check.
float FQuorvelHostPawn::Member(const UObject* Object, FName Name) const
{
	const FFloatProperty* Property = CastField<FFloatProperty>(Blueprint->GeneratedClass->FindPropertyByName(Name));
	checkf(Property != nullptr, TEXT("Member may only be called with a float member of the pawn"));
	return *Property->ContainerPtrToValuePtr<float>(Object);
}
