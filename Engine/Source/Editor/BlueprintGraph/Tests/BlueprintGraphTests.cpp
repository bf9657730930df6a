/*
 * Exercises Blueprint graphs as the editor changes them: pins made from reflected functions and
 * variables, connection rules, hook slots, node titles, undo, and the nodes a new function graph
 * starts with. The fixture makes a Blueprint with one event graph, and the tests place nodes and
 * edit them through the schema, so the slots and the undo history take part as they do for an
 * author's edits. The slots are static and shared, so a test that binds them also unbinds them.
 */
#include "Reflected/GraphNodeTestTypes.h"
#include "EditorTestFixture.h"

#include "EdGraphSchema_K2.h"
#include "Editor/EditorEngine.h"
#include "Editor/EditorHookSlots.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"

namespace
{
	class BlueprintGraph : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			// Undo records only objects flagged RF_Transactional; the Blueprint needs the flag
			// here and nodes get it in Place.
			Blueprint = NewObject<UBlueprint>(GetTransientPackage(), MakeUniqueObjectName(GetTransientPackage(), UBlueprint::StaticClass(), FName(TEXT("BP_Graph"))), RF_Transactional);
			Blueprint->ParentClass = UGraphTestActor::StaticClass();
			Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("EventGraph")), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddUbergraphPage(Blueprint, Graph);
			// The class default object is enough, as the schema methods used here are const and
			// take the graph or pins as arguments.
			Schema = GetDefault<UEdGraphSchema_K2>();
		}

		// Makes a node and adds it through the schema. Setup has to run before the add, because
		// the pins are made from what it sets, such as the variable's name.
		template <typename T>
		T* Place(TFunction<void(T&)> Setup = nullptr)
		{
			T* Node = NewObject<T>(Graph, MakeUniqueObjectName(Graph, T::StaticClass()), RF_Transactional);
			if (Setup)
			{
				Setup(*Node);
			}
			// Null when the node slot refuses the add; the cast keeps it null.
			return static_cast<T*>(Schema->AddNodeToGraph(Graph, Node, 0, 0));
		}

		UK2Node_CallFunction* PlaceCall(const TCHAR* FunctionName)
		{
			return Place<UK2Node_CallFunction>([FunctionName](UK2Node_CallFunction& Node) {
				Node.SetFromFunction(UGraphTestActor::StaticClass()->FindFunctionByName(FName(FunctionName)));
			});
		}

		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		const UEdGraphSchema_K2* Schema = nullptr;
	};

	// Writes each pin as name, direction and category, with "<" for an input and ">" for an
	// output: an int input Points gives "Points<int". Comparing the lists therefore also checks
	// pin order and spelling.
	std::vector<std::string> PinNames(const UEdGraphNode* Node)
	{
		std::vector<std::string> Names;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			Names.push_back(Utf8(Pin->PinName.ToString()) + (Pin->Direction == EGPD_Input ? "<" : ">") + Utf8(Pin->PinType.PinCategory.ToString()));
		}
		return Names;
	}
}

// The expected lists fix the pin order as well, so a node that makes its pins in another order
// fails here.
TEST_F(BlueprintGraph, NodesMakeTheirPinsFromFunctionsAndVariables)
{
	UK2Node_CallFunction* Call = PlaceCall(TEXT("AddPoints"));
	// An impure member function gets the exec pair and "self" ahead of its parameters, and the
	// return value last.
	EXPECT_EQ(PinNames(Call), (std::vector<std::string>{"execute<exec", "then>exec", "self<Object", "Points<int", "bDouble<bool", "ReturnValue>int"}));
	EXPECT_EQ(Call->GetTargetFunction(), UGraphTestActor::StaticClass()->FindFunctionByName(FName(TEXT("AddPoints"))));
	UK2Node_CallFunction* Pure = PlaceCall(TEXT("Half"));
	EXPECT_TRUE(Pure->IsNodePure());
	// A pure function has no exec pins, and this one shows no "self" either.
	EXPECT_EQ(PinNames(Pure), (std::vector<std::string>{"Value<real", "ReturnValue>real"}));
	UK2Node_VariableSet* Set = Place<UK2Node_VariableSet>([](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Speed"))); });
	// The setter has two value pins: the input named after the variable and the output
	// "Output_Get".
	EXPECT_EQ(PinNames(Set), (std::vector<std::string>{"execute<exec", "then>exec", "Speed<real", "Output_Get>real", "self<Object"}));
	UK2Node_InputAxisEvent* Axis = Place<UK2Node_InputAxisEvent>([](UK2Node_InputAxisEvent& Node) { Node.InputAxisName = FName(TEXT("MoveForward")); });
	EXPECT_EQ(PinNames(Axis), (std::vector<std::string>{"then>exec", "AxisValue>real"}));
	// The node's own name ends the handler name, so two nodes on the same axis do not share a
	// handler.
	EXPECT_EQ(Utf8(Axis->GetFunctionName().ToString()), "InpAxisEvt_MoveForward_" + Utf8(Axis->GetName()));
	EXPECT_TRUE(Axis->NodeGuid.IsValid());
}

TEST_F(BlueprintGraph, ConnectionsFollowTheKismetTypeRules)
{
	UK2Node_CallFunction* Call = PlaceCall(TEXT("AddPoints"));
	UK2Node_CallFunction* Half = PlaceCall(TEXT("Half"));
	UK2Node_IfThenElse* Branch = Place<UK2Node_IfThenElse>();
	UK2Node_IfThenElse* Other = Place<UK2Node_IfThenElse>();
	UK2Node_VariableGet* Get = Place<UK2Node_VariableGet>([](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Speed"))); });
	struct FCase
	{
		const char* Name;
		UEdGraphPin* A;
		UEdGraphPin* B;
		// The suffix A or B says which of the two pins, in argument order, gives up its present
		// links.
		ECanCreateConnectionResponse Response;
	};
	// Nothing is linked yet, so BREAK_OTHERS describes the kind of pin and not an existing link.
	// An exec output keeps one link, hence A in the first case; a data input keeps one, hence B in
	// the second.
	const FCase Cases[] = {
		{"exec output replaces its link", Branch->GetThenPin(), Call->GetExecPin(), CONNECT_RESPONSE_BREAK_OTHERS_A},
		{"data input replaces its link", Get->GetValuePin(), Half->FindPin(TEXT("Value")), CONNECT_RESPONSE_BREAK_OTHERS_B},
		{"exec to data", Branch->GetThenPin(), Other->GetConditionPin(), CONNECT_RESPONSE_DISALLOW},
		{"real to bool", Get->GetValuePin(), Branch->GetConditionPin(), CONNECT_RESPONSE_DISALLOW},
		{"int to bool", Call->FindPin(TEXT("ReturnValue")), Call->FindPin(TEXT("bDouble")), CONNECT_RESPONSE_DISALLOW},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Schema->CanCreateConnection(Case.A, Case.B).Response, Case.Response) << Case.Name;
	}
	// A second link from one exec output moves it.
	ASSERT_TRUE(Schema->TryCreateConnection(Branch->GetThenPin(), Call->GetExecPin()));
	ASSERT_TRUE(Schema->TryCreateConnection(Branch->GetThenPin(), Other->GetExecPin()));
	// Links are held on both ends, so the move has to show on the branch's output and also clear
	// the call's input.
	EXPECT_EQ(Branch->GetThenPin()->LinkedTo, (TArray<TObjectPtr<UEdGraphPin>>{Other->GetExecPin()}));
	EXPECT_TRUE(Call->GetExecPin()->LinkedTo.IsEmpty());
}

// A refusal of the pin or node slot changes nothing; the node flag is true exactly on removal.
TEST_F(BlueprintGraph, RefusedEditsChangeNothing)
{
	// Both nodes are placed before the slots are bound; afterwards the node slot would refuse them
	// and Place would return null.
	UK2Node_CallFunction* Call = PlaceCall(TEXT("AddPoints"));
	UK2Node_IfThenElse* Branch = Place<UK2Node_IfThenElse>();
	UEdGraphPin* Points = Call->FindPin(TEXT("Points"));
	TArray<bool> NodeFlags;
	// Refuses just the Points pin, so the other pins show that the answer is taken per pin.
	FEditorHookSlots::PinEdit.BindLambda([Points](const UEdGraphPin* Pin) { return Pin != Points; });
	// Records the flag of each question and refuses them all. NodeFlags is captured by reference,
	// so the slot must be unbound before the test body ends.
	FEditorHookSlots::NodeEdit.BindLambda([&NodeFlags](const UEdGraphNode*, bool bDeclarationChange) {
		NodeFlags.Add(bDeclarationChange);
		return false;
	});

	Schema->TrySetDefaultValue(*Points, TEXT("9"));
	EXPECT_EQ(Points->DefaultValue, TEXT("0"));
	// A pin that may not be edited also hides its default value, while its neighbour bDouble keeps
	// showing one.
	EXPECT_TRUE(Schema->ShouldHidePinDefaultValue(Points));
	EXPECT_FALSE(Schema->ShouldHidePinDefaultValue(Call->FindPin(TEXT("bDouble"))));
	UK2Node_CallFunction* Half = PlaceCall(TEXT("Half"));
	EXPECT_EQ(Half, nullptr);
	EXPECT_FALSE(Schema->SafeDeleteNodeFromGraph(Graph, Call));
	EXPECT_EQ(Graph->Nodes.Num(), 2);
	// The refused add asked with false and the refused removal with true, once each. The refused
	// default value did not ask the node slot.
	EXPECT_EQ(NodeFlags, (TArray<bool>{false, true}));
	// The node slot still refuses everything here, yet the link is allowed: connections depend on
	// the pin slot, which lets these two pins through.
	EXPECT_EQ(Schema->CanCreateConnection(Branch->GetThenPin(), Call->GetExecPin()).Response, CONNECT_RESPONSE_BREAK_OTHERS_A);
	FEditorHookSlots::PinEdit.BindLambda([](const UEdGraphPin*) { return false; });
	EXPECT_FALSE(Schema->TryCreateConnection(Branch->GetThenPin(), Call->GetExecPin()));
	EXPECT_TRUE(Branch->GetThenPin()->LinkedTo.IsEmpty());

	// An unbound slot allows, so the same edits that were refused above now succeed.
	FEditorHookSlots::UnbindAll();
	Schema->TrySetDefaultValue(*Points, TEXT("9"));
	EXPECT_EQ(Points->DefaultValue, TEXT("9"));
	EXPECT_TRUE(Schema->SafeDeleteNodeFromGraph(Graph, Call));
}

// Entry nodes are listed by what they start: an overridden event by its display name, a custom
// event by its name, input nodes by their axis, key or action.
TEST_F(BlueprintGraph, EntryNodesAreTitledByWhatTheyStart)
{
	// Names the function on its class and marks the node as an override, so the title comes from
	// the function and not from CustomFunctionName.
	auto Event = [this](const TCHAR* Function) {
		return Place<UK2Node_Event>([Function](UK2Node_Event& Node) {
			Node.EventReference.SetExternalMember(FName(Function), UGraphTestActor::StaticClass());
			Node.bOverrideFunction = true;
		});
	};
	struct FCase
	{
		const char* Name;
		const UEdGraphNode* Node;
		const char* Title;
	};
	// ReceiveBegin has a display name, which replaces the function name in "Event Begin"; OnPing
	// has none and is titled by its own name.
	const FCase Cases[] = {
		{"an event with a display name", Event(TEXT("ReceiveBegin")), "Event Begin"},
		{"an event without one", Event(TEXT("OnPing")), "Event OnPing"},
		{"a custom event", Place<UK2Node_CustomEvent>([](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Celebrate")); }), "Celebrate"},
		{"an axis", Place<UK2Node_InputAxisEvent>([](UK2Node_InputAxisEvent& Node) { Node.InputAxisName = FName(TEXT("MoveForward")); }), "InputAxis MoveForward"},
		{"a key", Place<UK2Node_InputKey>([](UK2Node_InputKey& Node) { Node.InputKey = FKey(FName(TEXT("SpaceBar"))); }), "SpaceBar"},
		{"an action", Place<UK2Node_InputAction>([](UK2Node_InputAction& Node) { Node.InputActionName = FName(TEXT("Fire")); }), "InputAction Fire"},
	};
	for (const FCase& Case : Cases)
	{
		// Place can return null, so this comes before the title is read.
		ASSERT_NE(Case.Node, nullptr) << Case.Name;
		EXPECT_EQ(Utf8(Case.Node->GetNodeTitle(ENodeTitleType::ListView).ToString()), Case.Title) << Case.Name;
	}
}

// Metadata, default value and link are three edits in a row, and each must be one step of its own
// in the history. Undo takes them back last first; redo restores them first to last.
TEST_F(BlueprintGraph, EditsUndoAndRedo)
{
	UK2Node_CallFunction* Call = PlaceCall(TEXT("AddPoints"));
	UK2Node_IfThenElse* Branch = Place<UK2Node_IfThenElse>();
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Score")), FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)));
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, FName(TEXT("Score")), FName(TEXT("Tooltip")), TEXT("Points so far"));
	Schema->TrySetDefaultValue(*Call->FindPin(TEXT("Points")), TEXT("5"));
	ASSERT_TRUE(Schema->TryCreateConnection(Branch->GetThenPin(), Call->GetExecPin()));

	// Undoes the link, which must vanish from both pins.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(Branch->GetThenPin()->LinkedTo.IsEmpty());
	EXPECT_TRUE(Call->GetExecPin()->LinkedTo.IsEmpty());
	// Undoes the default value, back from "5" to the "0" the pin was made with.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Call->FindPin(TEXT("Points"))->DefaultValue, TEXT("0"));
	// Undoes only the tooltip, which then reads as empty. The steps before it, the variable and
	// the two nodes, are left in place.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(FBlueprintEditorUtils::GetBlueprintVariableMetaData(Blueprint, FName(TEXT("Score")), FName(TEXT("Tooltip"))), TEXT(""));
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(FBlueprintEditorUtils::GetBlueprintVariableMetaData(Blueprint, FName(TEXT("Score")), FName(TEXT("Tooltip"))), TEXT("Points so far"));
	// Two of the three undone steps are redone, so the link stays undone at the end.
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Call->FindPin(TEXT("Points"))->DefaultValue, TEXT("5"));
}

TEST_F(BlueprintGraph, FunctionGraphsGetEntryAndResultWithTheBlueprintsFlags)
{
	struct FCase
	{
		const char* Name;
		EBlueprintType Type;
		int32 Flags;
	};
	// The three types share callable, event and public; a function library adds static and a const
	// Blueprint adds const.
	const FCase Cases[] = {
		{"normal", BPTYPE_Normal, FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public},
		{"function library", BPTYPE_FunctionLibrary, FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public | FUNC_Static},
		{"const", BPTYPE_Const, FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public | FUNC_Const},
	};
	for (const FCase& Case : Cases)
	{
		// Set before the graph is added, because the entry's flags are derived from the type at
		// that point.
		Blueprint->BlueprintType = Case.Type;
		UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Compute")), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Function, true, nullptr);
		TArray<UK2Node_FunctionEntry*> Entries;
		TArray<UK2Node_FunctionResult*> Results;
		Function->GetNodesOfClass(Entries);
		Function->GetNodesOfClass(Results);
		// Exactly one entry and one result; the assertions also guard the indexing that follows.
		ASSERT_EQ(Entries.Num(), 1) << Case.Name;
		ASSERT_EQ(Results.Num(), 1) << Case.Name;
		EXPECT_EQ(Entries[0]->ExtraFlags, Case.Flags) << Case.Name;
		// The new graph is already wired from entry to result, so an empty function runs through
		// to its end.
		EXPECT_EQ(Entries[0]->GetThenPin()->LinkedTo, (TArray<TObjectPtr<UEdGraphPin>>{Results[0]->GetExecPin()})) << Case.Name;
		EXPECT_EQ(FBlueprintEditorUtils::FindBlueprintForNode(Entries[0]), Blueprint) << Case.Name;
	}
	// The graph slot is asked before a graph is removed.
	UEdGraph* First = Blueprint->FunctionGraphs[0];
	// With the slot refusing, RemoveGraph returns false; the same call succeeds once the slot is
	// unbound.
	FEditorHookSlots::GraphEdit.BindLambda([](const UEdGraph*) { return false; });
	EXPECT_FALSE(FBlueprintEditorUtils::RemoveGraph(Blueprint, First));
	FEditorHookSlots::UnbindAll();
	EXPECT_TRUE(FBlueprintEditorUtils::RemoveGraph(Blueprint, First));
	// The loop added one graph per case, so 3 - 1 = 2 remain, which also shows that the refused
	// call removed nothing.
	EXPECT_EQ(Blueprint->FunctionGraphs.Num(), 2);
}
