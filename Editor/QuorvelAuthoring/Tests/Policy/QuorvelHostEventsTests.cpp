/*
 * Checks how CaptureHostEvents turns a Blueprint's event graph and an asset rule into event
 * records. The rule decides whether an event is public and overridable, while the graph supplies
 * its id, signatures, baseline and the nodes it shares with other events. For input keys the
 * handler's function name is looked up in the bindings held by the generated class, so these must
 * be in place before the capture. The tests change one node, rule or binding at a time and compare
 * the records.
 */
#include "Policy/QuorvelBlueprintSignatures.h"
#include "Policy/QuorvelHostEvents.h"
#include "QuorvelHostEventGraph.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	// Opens the asset as a whole; the tests narrow it from here with an event rule or by clearing
	// bEditable.
	FQuorvelAssetRule OpenRule()
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = true;
		return Rule;
	}
}

TEST(QuorvelHostEvents, AxisEventsGetStableIdsTheirOwnBaselinesAndTheSharedGetter)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_EventsPawn"));
	FQuorvelAssetRule Rule = OpenRule();
	const FString RightId = HostEventId(Host.Blueprint, Host.Right, NAME_None);
	// The id is put in upper case on purpose, since the captured one has its guid in lower case.
	// Only bPublic is cleared, yet the event also comes out as not overridable.
	Rule.Events.AddDefaulted_GetRef().EventId = RightId.ToUpper();
	Rule.Events.Last().bPublic = false;

	TArray<FQuorvelEventInfo> Events;
	CaptureHostEvents(Host.Blueprint, Rule, Events);
	ASSERT_EQ(Events.Num(), 2);
	// Refers into Events, so the second capture further down fills a separate array and leaves
	// this record intact.
	const FQuorvelEventInfo& Forward = Events[0];
	// The id joins the Blueprint's path, the node's guid in lower case and the exec pin with
	// double colons. An axis event has no named pin, so NAME_None is written out as None.
	EXPECT_EQ(Forward.EventId, Host.Blueprint->GetPathName() + TEXT("::") + Host.Forward->NodeGuid.ToString().ToLower() + TEXT("::None"));
	EXPECT_EQ(Forward.NodeGuid, Host.Forward->NodeGuid);
	EXPECT_EQ(Forward.GraphName, Host.Graph->GetName());
	EXPECT_EQ(Forward.FunctionName, Host.Forward->GetFunctionName()) << "an axis event is an event node and runs its own handler";
	EXPECT_EQ(Forward.EntrySignature, NodeSignature(Host.Forward, NAME_None));
	EXPECT_TRUE(Forward.Signature.StartsWith(Forward.EntrySignature));
	EXPECT_TRUE(Forward.bPublic);
	EXPECT_TRUE(Forward.bOverridable);
	EXPECT_EQ(Events[1].EventId, RightId);
	EXPECT_FALSE(Events[1].bPublic) << "the event rule matches ignoring case";
	EXPECT_FALSE(Events[1].bOverridable);

	for (const FQuorvelEventInfo& Event : Events)
	{
		ASSERT_EQ(Event.SharedNodes.Num(), 1) << TCHAR_TO_UTF8(*Event.EventId);
		EXPECT_EQ(Event.SharedNodes[0].NodeGuid, Host.Shared->NodeGuid);
		// The expected baseline is the graph signature limited to a set holding just the getter,
		// so a shared node is compared apart from the events that use it.
		TSet<UEdGraphNode*> Alone;
		Alone.Add(static_cast<UEdGraphNode*>(Host.Shared));
		EXPECT_EQ(Event.SharedNodes[0].Baseline, EventGraphSignature(Host.Graph, &Alone));
	}

	// Editing a node only the forward handler reaches changes its baseline alone.
	const FString RightBaseline = Events[1].Baseline;
	const FString ForwardBaseline = Forward.Baseline;
	// The condition's default value is part of the node's signature, so changing it must show in
	// the baseline of the handler that runs this branch.
	Host.ForwardBranch->GetConditionPin()->DefaultValue = TEXT("Changed");
	TArray<FQuorvelEventInfo> Again;
	CaptureHostEvents(Host.Blueprint, Rule, Again);
	ASSERT_EQ(Again.Num(), 2);
	EXPECT_NE(Again[0].Baseline, ForwardBaseline);
	EXPECT_EQ(Again[1].Baseline, RightBaseline);
}

TEST(QuorvelHostEvents, GhostEventsGiveNoRecordAndOverridingNeedsAnEditableRule)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_GhostPawn"));
	// The ghost gets no record and is not counted as a user of the getter either, which leaves
	// Forward as its single user and SharedNodes empty.
	Host.Right->bIsAutomaticallyPlacedGhostNode = true;
	FQuorvelAssetRule Rule = OpenRule();
	Rule.bEditable = false;
	TArray<FQuorvelEventInfo> Events;
	CaptureHostEvents(Host.Blueprint, Rule, Events);
	ASSERT_EQ(Events.Num(), 1);
	EXPECT_EQ(Events[0].NodeGuid, Host.Forward->NodeGuid);
	EXPECT_TRUE(Events[0].bPublic);
	EXPECT_FALSE(Events[0].bOverridable);
	EXPECT_TRUE(Events[0].SharedNodes.IsEmpty()) << "one event reaches the getter";
}

TEST(QuorvelHostEvents, InputKeyPinsEachResolveTheirOwnBinding)
{
	FQuorvelHostEventGraph Host(TEXT("/Game/Policy/BP_KeyPawn"));
	// One key node has two exec outputs, so it yields two records with the same NodeGuid that
	// differ in ExecPin.
	UK2Node_InputKey* Key = FQuorvelHostEventGraph::Add<UK2Node_InputKey>(Host.Graph);
	Key->InputKey = FKey(FName(TEXT("SpaceBar")));
	UBlueprintGeneratedClass* Class = Cast<UBlueprintGeneratedClass>(Host.Blueprint->GeneratedClass.Get());
	ASSERT_NE(Class, nullptr);
	UInputKeyDelegateBinding* Binding = NewObject<UInputKeyDelegateBinding>(Class);
	for (const EInputEvent Event : {IE_Pressed, IE_Released})
	{
		// The reference is used within this pass only, because adding the next entry may move the
		// array.
		FBlueprintInputKeyDelegateBinding& Entry = Binding->InputKeyDelegateBindings.AddDefaulted_GetRef();
		Entry.InputChord.Key = FKey(FName(TEXT("SpaceBar")));
		Entry.InputKeyEvent = Event;
		Entry.FunctionNameToBind = FName(Event == IE_Pressed ? TEXT("InpActEvt_Space_Pressed") : TEXT("InpActEvt_Space_Released"));
	}
	Class->DynamicBindingObjects.Add(Binding);

	TArray<FQuorvelEventInfo> Events;
	CaptureHostEvents(Host.Blueprint, OpenRule(), Events);
	// Events also holds the two axis handlers, so the key's records are picked out by guid. The
	// pointers stay valid because Events is not changed afterwards.
	TArray<const FQuorvelEventInfo*> KeyEvents;
	for (const FQuorvelEventInfo& Event : Events)
	{
		if (Event.NodeGuid == Key->NodeGuid)
		{
			KeyEvents.Add(&Event);
		}
	}
	ASSERT_EQ(KeyEvents.Num(), 2);
	EXPECT_TRUE(KeyEvents[0]->EventId.EndsWith(TEXT("::Pressed")));
	EXPECT_TRUE(KeyEvents[0]->DisplayName.EndsWith(TEXT(" \u00B7 Pressed")));
	EXPECT_EQ(KeyEvents[0]->FunctionName, FName(TEXT("InpActEvt_Space_Pressed")));
	EXPECT_EQ(KeyEvents[1]->ExecPin, FName(TEXT("Released")));
	EXPECT_EQ(KeyEvents[1]->FunctionName, FName(TEXT("InpActEvt_Space_Released")));

	// The node now asks for shift while the entry's chord does not, so key and event still match
	// but the modifier does not, and no name is returned.
	Key->bShift = true;
	EXPECT_TRUE(ResolveEventFunctionName(Host.Blueprint, Key, FName(TEXT("Pressed"))).IsNone()) << "the binding does not hold shift";
	// Shift is cleared so that the None below comes from the second candidate and not from the
	// modifier.
	Key->bShift = false;
	Binding->InputKeyDelegateBindings.Add(Binding->InputKeyDelegateBindings[0]);
	Binding->InputKeyDelegateBindings.Last().FunctionNameToBind = FName(TEXT("Other"));
	EXPECT_TRUE(ResolveEventFunctionName(Host.Blueprint, Key, FName(TEXT("Pressed"))).IsNone()) << "two candidates name none";
}
