/*
 * Exercises the rules that decide which nodes, pins and graphs of a Blueprint may be edited. The
 * fixture publishes a record for a host event graph with two axis handlers, the first one open,
 * and the tests put CanEditNode, CanEditPin and CanEditGraph to the Contract. They then change the
 * record, the wiring, the compile flag, the preview hook or the registry and ask again, so the
 * answers must follow the current state. Changes are mostly undone before the next block, so that
 * a refusal has one cause.
 */
#include "Policy/QuorvelReachableNodes.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "CoreTestStrings.h"
#include "QuorvelHostEventGraph.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	// The host event graph published with its first handler open.
	class QuorvelGraphDecisions : public FQuorvelProtectionFixture
	{
	protected:
		// The base SetUp runs first because Publish and the Contract come from the fixture. The
		// raw pointers are shortcuts into the graph that Host holds, and Record is the address of
		// the published entry, so a test can change the policy in place.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Host = MakeUnique<FQuorvelHostEventGraph>(TEXT("/Game/Blueprints/BP_Pawn"));
			Pawn = Host->Blueprint;
			Graph = Host->Graph;
			Forward = Host->Forward;
			Right = Host->Right;
			ForwardBranch = Host->ForwardBranch;
			RightBranch = Host->RightBranch;
			Shared = Host->Shared;
			Alone = Host->Alone;
			Record = &Publish(TEXT("/Game/Blueprints/BP_Pawn"), UBlueprint::StaticClass()->GetPathName(), true, true);
			// Index 0 is the forward handler and index 1 the right one; the tests below rely on
			// that order when they change Events[0] or Events[1].
			Record->Events = Host->Events();
		}

		template <typename T>
		static T* Add(UEdGraph* InGraph)
		{
			return FQuorvelHostEventGraph::Add<T>(InGraph);
		}
		static UBlueprint* MakeBlueprint(const TCHAR* PackageName) { return FQuorvelHostEventGraph::MakeBlueprint(PackageName); }

		TUniquePtr<FQuorvelHostEventGraph> Host;
		UBlueprint* Pawn = nullptr;
		UEdGraph* Graph = nullptr;
		UK2Node_InputAxisEvent* Forward = nullptr;
		UK2Node_InputAxisEvent* Right = nullptr;
		UK2Node_IfThenElse* ForwardBranch = nullptr;
		UK2Node_IfThenElse* RightBranch = nullptr;
		UK2Node_Self* Shared = nullptr;
		UK2Node_IfThenElse* Alone = nullptr;
		FQuorvelAssetInfo* Record = nullptr;
	};
}

TEST_F(QuorvelGraphDecisions, ReachableNodesStopAtOtherEntriesAndTakeTheirFeeders)
{
	// Reached is a set without a useful order, so the names are sorted before they are compared
	// with an equally sorted list.
	auto Collect = [](UEdGraphNode* Start, FName ExecPin) {
		TSet<UEdGraphNode*> Reached;
		QuorvelCompiler::CollectReachableNodes(Start, ExecPin, Reached);
		TArray<FString> Names;
		for (const UEdGraphNode* Node : Reached)
		{
			Names.Add(Node->GetName());
		}
		Names.Sort();
		return Names;
	};
	auto Sorted = [](TArray<FString> Names) {
		Names.Sort();
		return Names;
	};
	// Joins the two bodies, so the walk from Forward now passes through its own branch into the
	// other handler's branch.
	ForwardBranch->GetThenPin()->MakeLinkTo(RightBranch->GetExecPin());
	// The other handler's parameter feeds the branch: the handler is no part of this body.
	Right->FindPin(TEXT("AxisValue"))->MakeLinkTo(ForwardBranch->GetConditionPin());
	EXPECT_EQ(Collect(Forward, NAME_None), Sorted({Forward->GetName(), ForwardBranch->GetName(), RightBranch->GetName(), Shared->GetName()}));
	// An axis event has no exec output called Released, so the walk ends where it began; the start
	// node itself still counts as reached.
	EXPECT_EQ(Collect(Forward, TEXT("Released")), TArray<FString>{Forward->GetName()}) << "only the named exec output is followed";
	EXPECT_EQ(Collect(Forward, TEXT("then")).Num(), 4);
	// ForwardBranch is missing although it is linked to both Right and RightBranch: the walk
	// follows neither a handler's data output forwards nor an exec link backwards.
	EXPECT_EQ(Collect(Right, NAME_None), Sorted({Right->GetName(), RightBranch->GetName(), Shared->GetName()}));
}

TEST_F(QuorvelGraphDecisions, OnlyTheOpenEventsBranchChanges)
{
	// Edit matters as much as the node: the open handler accepts a Contents edit but refuses a
	// Declaration edit, which stands for deleting it.
	struct FCase
	{
		const char* Name;
		const UEdGraphNode* Node;
		EQuorvelNodeEdit Edit;
		bool bAllowed;
	};
	const FCase Cases[] = {
		{"the open handler's branch", ForwardBranch, EQuorvelNodeEdit::Contents, true},
		{"the open handler itself, its contents", Forward, EQuorvelNodeEdit::Contents, true},
		{"deleting the open handler", Forward, EQuorvelNodeEdit::Declaration, false},
		{"another handler's branch", RightBranch, EQuorvelNodeEdit::Contents, false},
		{"another handler", Right, EQuorvelNodeEdit::Contents, false},
		{"the shared getter", Shared, EQuorvelNodeEdit::Contents, false},
		{"a node no event reaches", Alone, EQuorvelNodeEdit::Contents, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(CanEditNode(*Contract, Case.Node, Case.Edit), Case.bAllowed) << Case.Name;
	}
	EXPECT_TRUE(CanEditGraph(*Contract, Graph));
	// Alone has no wire to the second event at this point, so the refusal can only come from its
	// guid in that event's SharedNodes.
	Record->Events[1].SharedNodes.AddDefaulted_GetRef().NodeGuid = Alone->NodeGuid;
	EXPECT_FALSE(CanEditNode(*Contract, Alone, EQuorvelNodeEdit::Contents)) << "a node the baseline lists as shared, however it is wired now";
	// Taken out again so that the later refusals of Alone come from the closed event or the new
	// wiring and not from this entry.
	Record->Events[1].SharedNodes.Pop();

	// Pins: the open branch reads the shared getter; the open handler's exec and data outputs
	// change; nothing wires into the other branch.
	EXPECT_TRUE(CanEditPin(*Contract, Shared->Pins[0]));
	EXPECT_TRUE(CanEditPin(*Contract, Forward->GetThenPin()));
	EXPECT_FALSE(CanEditPin(*Contract, Right->GetThenPin()));
	EXPECT_FALSE(CanEditPin(*Contract, RightBranch->GetExecPin())) << "one event's exec into another's branch";
	EXPECT_TRUE(CanEditPin(*Contract, ForwardBranch->GetElsePin()));
	// With ExecPin set to Pressed, the handler's then pin no longer belongs to the open event.
	// NAME_None, restored below, names no particular output and lets the then pin through.
	Record->Events[0].ExecPin = TEXT("Pressed");
	EXPECT_FALSE(CanEditPin(*Contract, Forward->GetThenPin())) << "only the event's own exec pin";
	Record->Events[0].ExecPin = NAME_None;

	// A compile may rebuild protected pins.
	Pawn->bBeingCompiled = true;
	EXPECT_TRUE(CanEditPin(*Contract, RightBranch->GetExecPin()));
	Pawn->bBeingCompiled = false;

	// With no overridable event the graph and its free nodes close; a node two events reach is shared.
	Record->Events[0].bOverridable = false;
	EXPECT_FALSE(CanEditGraph(*Contract, Graph));
	EXPECT_FALSE(CanEditNode(*Contract, Alone, EQuorvelNodeEdit::Contents));
	// The event is opened again first, otherwise the last refusal would merely repeat the one
	// above.
	Record->Events[0].bOverridable = true;
	// MakeLinkTo adds a link without breaking the existing ones, so both handlers now run into
	// Alone. The recorded SharedNodes do not list it, which means the live wiring alone makes it
	// shared.
	Forward->GetThenPin()->MakeLinkTo(Alone->GetExecPin());
	Right->GetThenPin()->MakeLinkTo(Alone->GetExecPin());
	EXPECT_FALSE(CanEditNode(*Contract, Alone, EQuorvelNodeEdit::Contents));
}

TEST_F(QuorvelGraphDecisions, GraphsOutsideEventsFollowTheirFieldRecords)
{
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Pawn, TEXT("Jump"), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph(Pawn, Function, true, nullptr);
	TArray<UK2Node_FunctionEntry*> Entries;
	Function->GetNodesOfClass(Entries);
	ASSERT_EQ(Entries.Num(), 1);
	// Body is not wired to the function entry, so the answers about it come from its graph and not
	// from being reached.
	UK2Node_IfThenElse* Body = Add<UK2Node_IfThenElse>(Function);

	EXPECT_TRUE(CanEditGraph(*Contract, Function));
	EXPECT_TRUE(CanEditNode(*Contract, Body, EQuorvelNodeEdit::Contents));
	EXPECT_FALSE(CanEditNode(*Contract, Entries[0], EQuorvelNodeEdit::Declaration)) << "deleting a function entry";
	// The record is tied to the graph by its name in the path. Locking it closes the graph, the
	// nodes in it and their pins, although the asset record itself stays editable.
	FQuorvelAssetFieldInfo& Locked = Record->Fields.AddDefaulted_GetRef();
	Locked.Path = TEXT("$Graph.Jump");
	Locked.bEditable = false;
	EXPECT_FALSE(CanEditGraph(*Contract, Function));
	EXPECT_FALSE(CanEditNode(*Contract, Body, EQuorvelNodeEdit::Contents));
	EXPECT_FALSE(CanEditPin(*Contract, Body->GetExecPin()));

	// The Mod's own Blueprint: every rule allows; a preview whose source is gone: every rule refuses.
	UBlueprint* Mine = MakeBlueprint(TEXT("/QV_Hello/BP_Mine"));
	UK2Node_IfThenElse* MineNode = Add<UK2Node_IfThenElse>(Mine->UbergraphPages[0]);
	EXPECT_TRUE(CanEditGraph(*Contract, Mine->UbergraphPages[0]));
	EXPECT_TRUE(CanEditNode(*Contract, MineNode, EQuorvelNodeEdit::Declaration));
	EXPECT_TRUE(CanEditPin(*Contract, MineNode->GetExecPin()));
	// The hook is global and the lambda holds a raw pointer to Mine, so it has to be unbound
	// before the test ends; a later query would otherwise still run it.
	FObjectHookSlots::PreviewSourceQuery.BindLambda([Mine](const UObject* Object, UObject*&) {
		return Object->IsIn(Mine) ? EPreviewSourceState::SourceGone : EPreviewSourceState::NotPreview;
	});
	EXPECT_FALSE(CanEditGraph(*Contract, Mine->UbergraphPages[0]));
	EXPECT_FALSE(CanEditNode(*Contract, MineNode, EQuorvelNodeEdit::Contents));
	EXPECT_FALSE(CanEditPin(*Contract, MineNode->GetExecPin()));
	FObjectHookSlots::PreviewSourceQuery.Unbind();

	// The preview hook is already unbound here, so it is the reset registry that turns the same
	// three questions from allowed to refused, even for the Mod's own Blueprint.
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	EXPECT_FALSE(CanEditGraph(*Contract, Mine->UbergraphPages[0]));
	EXPECT_FALSE(CanEditNode(*Contract, MineNode, EQuorvelNodeEdit::Contents));
	EXPECT_FALSE(CanEditPin(*Contract, MineNode->GetExecPin()));
	EXPECT_FALSE(CanEditNode(*Contract, nullptr, EQuorvelNodeEdit::Contents));
	EXPECT_FALSE(CanEditPin(*Contract, nullptr));
}
