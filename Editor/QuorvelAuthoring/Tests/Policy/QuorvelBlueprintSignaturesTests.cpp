/*
 * Checks the texts and digests that tell whether a Blueprint's declarations, a graph, the nodes of
 * one event or a single node have changed. The usual pattern is to take a digest, change one
 * thing, compare, undo the change and compare again. Each step therefore needs the Blueprint back
 * in the state the digest was taken from. The last test covers the matching of graph names with
 * function members.
 */
#include "Policy/QuorvelBlueprintSignatures.h"
#include "QuorvelHostEventGraph.h"

#include "QuorvelFiles.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	FEdGraphPinType IntType()
	{
		return FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false);
	}
}

TEST(QuorvelBlueprintSignatures, DeclarationsIgnoreStorageOrderButNotAuthoredStructure)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_Declared"));
	UBlueprint* Blueprint = Host.Blueprint;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), IntType()));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Armor")), IntType()));
	USimpleConstructionScript* Script = NewObject<USimpleConstructionScript>(Blueprint);
	Blueprint->SimpleConstructionScript = Script;
	USCS_Node* Root = Script->CreateNode(UObject::StaticClass(), FName(TEXT("Root")));
	Script->AddNode(Root);
	Root->AddChildNode(Script->CreateNode(UObject::StaticClass(), FName(TEXT("Mesh"))));
	Root->AddChildNode(Script->CreateNode(UObject::StaticClass(), FName(TEXT("Arrow"))));

	const TArray<FString> Lines = DeclarationLines(Blueprint);
	EXPECT_TRUE(Lines.Contains(TEXT("Parent|") + Blueprint->ParentClass->GetPathName()));
	EXPECT_TRUE(Lines.Contains(TEXT("Kind|0")));
	// The children were added as Mesh and then Arrow but are listed by name, which is what makes
	// the digest independent of their stored order.
	EXPECT_TRUE(Lines.Contains(TEXT("Component|Root|/Script/CoreUObject.Object|Arrow,Mesh")));
	EXPECT_TRUE(Lines.Contains(TEXT("Graph|") + Host.Graph->GetName() + TEXT("|") + Host.Graph->GetClass()->GetPathName()));
	const FString Baseline = DeclarationsDigest(Blueprint);
	EXPECT_EQ(Baseline.Len(), 64);

	// The engine hands variables and component children in another order: same digest.
	Blueprint->NewVariables.Swap(0, 1);
	// Neither swap is undone. From here on variable 0 is Armor, variable 1 is Health, and Mesh is
	// the last child of Root; the cases below use these positions.
	Root->ChildNodes.Swap(0, 1);
	EXPECT_EQ(DeclarationsDigest(Blueprint), Baseline);

	// Moving a node changes no declaration; a flag, a rename or a reparented component does.
	Host.Alone->NodePosX += 100;
	EXPECT_EQ(DeclarationsDigest(Blueprint), Baseline);
	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		TFunction<void()> Undo;
	};
	// Each Undo must restore exactly what its Change touched. The flag case toggles the same bit
	// twice. The component case moves Mesh from the end of Root's children to the end of the root
	// nodes and back. The category case writes back Default, the category a new variable starts
	// with.
	const FCase Cases[] = {
		{"flags", [&] { Blueprint->NewVariables[0].PropertyFlags ^= CPF_BlueprintReadOnly; }, [&] { Blueprint->NewVariables[0].PropertyFlags ^= CPF_BlueprintReadOnly; }},
		{"rename", [&] { Blueprint->NewVariables[1].VarName = FName(TEXT("Shield")); }, [&] { Blueprint->NewVariables[1].VarName = FName(TEXT("Health")); }},
		{"component parent", [&] { Script->AddNode(Root->ChildNodes.Pop()); }, [&] { Root->AddChildNode(Script->RootNodes.Pop()); }},
		{"replication notify", [&] { Blueprint->NewVariables[0].RepNotifyFunc = FName(TEXT("OnRep_Armor")); }, [&] { Blueprint->NewVariables[0].RepNotifyFunc = NAME_None; }},
		{"category", [&] { Blueprint->NewVariables[0].Category = FText::FromString(TEXT("Combat")); },
			[&] { Blueprint->NewVariables[0].Category = FText::FromString(TEXT("Default")); }},
		{"name kind", [&] { Blueprint->NewVariables[0].SetMetaData(TEXT("QuorvelNameKind"), TEXT("Item")); },
			[&] { Blueprint->NewVariables[0].RemoveMetaData(TEXT("QuorvelNameKind")); }},
		{"name target", [&] { Blueprint->NewVariables[1].SetMetaData(TEXT("QuorvelNameTarget"), TEXT("Armor")); },
			[&] { Blueprint->NewVariables[1].RemoveMetaData(TEXT("QuorvelNameTarget")); }},
	};
	for (const FCase& Case : Cases)
	{
		Case.Change();
		EXPECT_NE(DeclarationsDigest(Blueprint), Baseline) << Case.Name;
		Case.Undo();
		// Without this check a change left behind by one case would make the next one pass without
		// testing anything.
		EXPECT_EQ(DeclarationsDigest(Blueprint), Baseline) << Case.Name;
	}
}

TEST(QuorvelBlueprintSignatures, GraphDigestsFollowLinksDefaultsAndTheEventNodeSet)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_Graphed"));
	const FString Whole = GraphSignature(Host.Graph);
	// The event's part of the graph is just these two nodes. The Shared node feeds the branch but
	// stays outside the set.
	TSet<UEdGraphNode*> ForwardNodes;
	ForwardNodes.Add(static_cast<UEdGraphNode*>(Host.Forward));
	ForwardNodes.Add(static_cast<UEdGraphNode*>(Host.ForwardBranch));
	const FString ForwardPart = EventGraphSignature(Host.Graph, &ForwardNodes);
	EXPECT_EQ(Whole.Len(), 64);
	EXPECT_NE(ForwardPart, EventGraphSignature(Host.Graph, nullptr));

	// A link to a node outside the event's set leaves the event's digest alone.
	Host.Shared->Pins[0]->BreakLinkTo(Host.ForwardBranch->GetConditionPin());
	EXPECT_NE(GraphSignature(Host.Graph), Whole);
	EXPECT_EQ(EventGraphSignature(Host.Graph, &ForwardNodes), ForwardPart);
	// Making the same link again gives the old digest, so only the present links count and not the
	// way they came about.
	Host.Shared->Pins[0]->MakeLinkTo(Host.ForwardBranch->GetConditionPin());
	EXPECT_EQ(GraphSignature(Host.Graph), Whole);

	const FString Condition = Host.ForwardBranch->GetConditionPin()->DefaultValue;
	// Picks whichever value the pin does not have, so the default really changes. This node is
	// inside the set, so unlike the link above the edit shows in both digests.
	Host.ForwardBranch->GetConditionPin()->DefaultValue = Condition == TEXT("false") ? TEXT("true") : TEXT("false");
	EXPECT_NE(GraphSignature(Host.Graph), Whole);
	EXPECT_NE(EventGraphSignature(Host.Graph, &ForwardNodes), ForwardPart);
	Host.ForwardBranch->GetConditionPin()->DefaultValue = Condition;

	// What a pin's type holds beyond its category changes the code and the digest; how the pin
	// shows does not.
	UEdGraphPin* Pin = Host.Alone->GetConditionPin();
	// bCounts tells whether the change must reach the digest. The comparison below uses it for
	// both directions, so a display property that starts to count fails just as a type property
	// that stops counting does.
	struct FPinCase
	{
		const char* Name;
		TFunction<void(UEdGraphPin&)> Change;
		bool bCounts;
	};
	const FPinCase PinCases[] = {
		{"container", [](UEdGraphPin& P) { P.PinType.ContainerType = EPinContainerType::Array; }, true},
		{"reference", [](UEdGraphPin& P) { P.PinType.bIsReference = true; }, true},
		{"const", [](UEdGraphPin& P) { P.PinType.bIsConst = true; }, true},
		{"sub-category", [](UEdGraphPin& P) { P.PinType.PinSubCategory = FName(TEXT("self")); }, true},
		{"friendly name", [](UEdGraphPin& P) { P.PinFriendlyName = FText::FromString(TEXT("If")); }, false},
		{"hidden", [](UEdGraphPin& P) { P.bHidden = true; }, false},
	};
	const FString Plain = GraphSignature(Host.Graph);
	for (const FPinCase& Case : PinCases)
	{
		// Everything the cases touch is saved by value, since Change writes straight into the pin.
		// A new case that alters another member needs it saved and restored here as well.
		const FEdGraphPinType Type = Pin->PinType;
		const FText FriendlyName = Pin->PinFriendlyName;
		const bool bHidden = Pin->bHidden;
		Case.Change(*Pin);
		EXPECT_EQ(GraphSignature(Host.Graph) != Plain, Case.bCounts) << Case.Name;
		Pin->PinType = Type;
		Pin->PinFriendlyName = FriendlyName;
		Pin->bHidden = bHidden;
		EXPECT_EQ(GraphSignature(Host.Graph), Plain) << Case.Name;
	}

	// A trashed pin is no part of any text.
	const FString Node = NodeSignature(Host.Alone, NAME_None);
	UEdGraphPin* Extra = Host.Alone->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, FName(TEXT("Stale")));
	EXPECT_NE(NodeSignature(Host.Alone, NAME_None), Node);
	// The pin is only marked and not removed from the node, so the signature has to skip marked
	// pins itself to return to the earlier text.
	Extra->bWasTrashed = true;
	EXPECT_EQ(NodeSignature(Host.Alone, NAME_None), Node);
}

TEST(QuorvelBlueprintSignatures, TimelineNodesNameTheirTemplateOrItsAbsence)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_Timed"));
	UK2Node_Timeline* Node = FQuorvelHostEventGraph::Add<UK2Node_Timeline>(Host.Graph);
	Node->TimelineName = FName(TEXT("Fade"));
	TSet<UEdGraphNode*> Nodes;
	Nodes.Add(static_cast<UEdGraphNode*>(Node));
	// No template exists yet, and a digest is still produced for the node. Adding the template
	// later must change it, so its absence is part of the text.
	const FString Missing = EventGraphSignature(Host.Graph, &Nodes);

	// The object name and VariableName both follow the node's timeline name, Fade, and the
	// template is entered in the Blueprint's Timelines so that it can be found from the node.
	UTimelineTemplate* Template = NewObject<UTimelineTemplate>(Host.Blueprint, TEXT("Fade_Template"));
	Template->VariableName = FName(TEXT("Fade"));
	UCurveFloat* Curve = NewObject<UCurveFloat>(Template, TEXT("Alpha"));
	Template->FloatTracks.AddDefaulted_GetRef().CurveFloat = Curve;
	Host.Blueprint->Timelines.Add(Template);
	const FString Found = EventGraphSignature(Host.Graph, &Nodes);
	EXPECT_NE(Found, Missing);

	// Nothing on the node or in the graph changes here. The digest has to follow the node to its
	// template, on to the track and into the curve's keys.
	Curve->FloatCurve.AddKey(0.5f, 1.0f);
	EXPECT_NE(EventGraphSignature(Host.Graph, &Nodes), Found) << "a curve edit changes the event digest";
}

TEST(QuorvelBlueprintSignatures, GraphMembersMatchByFunctionNameIgnoringCase)
{
	FQuorvelMemberInfo Member;
	Member.Name = FName(TEXT("Fire"));
	Member.Kind = EQuorvelMemberKind::Function;
	EXPECT_TRUE(MatchesGraphFunctionMember(TEXT("FIRE"), Member));
	// The whole name must match; sharing the beginning Fire is not enough.
	EXPECT_FALSE(MatchesGraphFunctionMember(TEXT("Fire2"), Member));
	// The same name on a property must not match, because a graph stands for a function.
	Member.Kind = EQuorvelMemberKind::Property;
	EXPECT_FALSE(MatchesGraphFunctionMember(TEXT("Fire"), Member));
}
