/*
 * Builds small graphs in memory and checks how the schema, node reconstruction, pin type text,
 * blueprint graph listing and package saving treat them. NewGraph and AddNode supply the graphs,
 * and a node's pins follow its two name arrays, so a test makes a pin disappear by shortening
 * InputNames and calling ReconstructNode. Links are read from LinkedTo on the pins themselves. The
 * last test puts a linked orphan through save, unload and load in a mounted content folder.
 */
#include "Reflected/GraphTestTypes.h"
#include "MountedContentTest.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphSchema.h"
#include "Engine/Blueprint.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// The outer decides where the graph lives: the transient package for throwaway graphs, a
	// blueprint or another graph otherwise. Schema is set here because the tests connect pins
	// through GetSchema.
	UEdGraph* NewGraph(UObject* Outer, const TCHAR* Name)
	{
		UEdGraph* Graph = NewObject<UEdGraph>(Outer, FName(Name), RF_Transactional);
		Graph->Schema = UEdGraphSchema::StaticClass();
		return Graph;
	}

	// The names are assigned between CreateNode and Finalize because the pins are made from them
	// at Finalize. Names changed later take effect only when the node is reconstructed.
	UGraphTestNode* AddNode(UEdGraph* Graph, TArray<FName> Inputs, TArray<FName> Outputs)
	{
		FGraphNodeCreator<UGraphTestNode> Creator(*Graph);
		UGraphTestNode* Node = Creator.CreateNode();
		Node->InputNames = MoveTemp(Inputs);
		Node->OutputNames = MoveTemp(Outputs);
		Creator.Finalize();
		return Node;
	}

	FName N(const TCHAR* Name)
	{
		return FName(Name);
	}
}

TEST(EdGraph, SchemaLinksOppositeDirectionsOnlyAndBreaksBothSides)
{
	UEdGraph* Graph = NewGraph(GetTransientPackage(), TEXT("SchemaLinks"));
	UGraphTestNode* A = AddNode(Graph, {N(TEXT("In"))}, {N(TEXT("Out"))});
	UGraphTestNode* B = AddNode(Graph, {N(TEXT("In"))}, {N(TEXT("Out"))});
	// Both nodes are built from the same names, so only the guid tells them apart.
	EXPECT_NE(A->NodeGuid, B->NodeGuid);
	const UEdGraphSchema* Schema = Graph->GetSchema();
	ASSERT_NE(Schema, nullptr);

	struct FCase
	{
		const char* Name;
		UEdGraphPin* From;
		UEdGraphPin* To;
		bool bLinked;
	};
	// The rows share A's Out pin and run in order. The two refusals come first, while that pin has
	// no links, and the accepted link is left in place for the removal checks below.
	const FCase Cases[] = {
		{"same direction", A->FindPin(TEXT("Out")), B->FindPin(TEXT("Out")), false},
		{"same node", A->FindPin(TEXT("Out")), A->FindPin(TEXT("In")), false},
		{"output to input", A->FindPin(TEXT("Out")), B->FindPin(TEXT("In")), true},
	};
	for (const FCase& Case : Cases)
	{
		// The answer is checked together with both LinkedTo lists, so a link stored on one end
		// only, or a refusal that still leaves a link behind, fails the row.
		EXPECT_EQ(Schema->TryCreateConnection(Case.From, Case.To), Case.bLinked) << Case.Name;
		EXPECT_EQ(Case.From->LinkedTo.Contains(Case.To), Case.bLinked) << Case.Name;
		EXPECT_EQ(Case.To->LinkedTo.Contains(Case.From), Case.bLinked) << Case.Name;
	}
	// A outlives B, so removing B has to clear A's side of the link too. A second removal finds no
	// such node, answers false and leaves the count at one.
	EXPECT_TRUE(Graph->RemoveNode(B));
	EXPECT_TRUE(A->FindPin(TEXT("Out"))->LinkedTo.IsEmpty());
	EXPECT_FALSE(Graph->RemoveNode(B));
	EXPECT_EQ(Graph->Nodes.Num(), 1);
}

// A pin that a reconstruct no longer makes stays, orphaned, while it is linked or holds a value;
// a pin that is made again takes the old pin's links, value and identity.
TEST(EdGraph, ReconstructKeepsLinkedOrValuedPinsAsOrphans)
{
	UEdGraph* Graph = NewGraph(GetTransientPackage(), TEXT("Reconstruct"));
	UGraphTestNode* Source = AddNode(Graph, {}, {N(TEXT("Out"))});
	UGraphTestNode* Node = AddNode(Graph, {N(TEXT("Kept")), N(TEXT("Linked")), N(TEXT("Valued")), N(TEXT("Plain"))}, {});
	const UEdGraphSchema* Schema = Graph->GetSchema();
	// Each input gets a different reason to stay or go: Linked has a link, Valued holds 7, Kept
	// holds 3 and will be made again, and Plain has neither link nor value.
	ASSERT_TRUE(Schema->TryCreateConnection(Source->FindPin(TEXT("Out")), Node->FindPin(TEXT("Linked"))));
	Schema->TrySetDefaultValue(*Node->FindPin(TEXT("Valued")), TEXT("7"));
	Schema->TrySetDefaultValue(*Node->FindPin(TEXT("Kept")), TEXT("3"));
	const FGuid KeptId = Node->FindPin(TEXT("Kept"))->PinId;

	Node->InputNames = {N(TEXT("Kept"))};
	Node->ReconstructNode();

	struct FCase
	{
		const TCHAR* Pin;
		bool bPresent;
		bool bOrphaned;
	};
	// Plain is expected to be gone, so its orphan flag is never compared.
	const FCase Cases[] = {{TEXT("Kept"), true, false}, {TEXT("Linked"), true, true}, {TEXT("Valued"), true, true}, {TEXT("Plain"), false, false}};
	for (const FCase& Case : Cases)
	{
		UEdGraphPin* Pin = Node->FindPin(Case.Pin);
		ASSERT_EQ(Pin != nullptr, Case.bPresent) << Utf8(Case.Pin);
		if (Pin)
		{
			EXPECT_EQ(Pin->bOrphanedPin, Case.bOrphaned) << Utf8(Case.Pin);
		}
	}
	EXPECT_EQ(Node->FindPin(TEXT("Kept"))->DefaultValue, TEXT("3"));
	EXPECT_EQ(Node->FindPin(TEXT("Kept"))->PinId, KeptId);
	EXPECT_EQ(Node->FindPin(TEXT("Linked"))->LinkedTo.Num(), 1);
	// An orphan takes no new links.
	EXPECT_FALSE(Schema->TryCreateConnection(Source->FindPin(TEXT("Out")), Node->FindPin(TEXT("Valued"))));
}

TEST(EdGraph, PinTypeExportTextIsTheReflectedStructs)
{
	// The last two arguments are the reference and const flags, in that order: true, false becomes
	// bIsReference=True,bIsConst=False in the text.
	const FEdGraphPinType Type(N(TEXT("softobject")), N(TEXT("self")), nullptr, EPinContainerType::Array, true, false);
	// The whole text is compared, so members at their defaults must be written as well, including
	// the nested PinValueType, and their order counts.
	EXPECT_EQ(Utf8(Type.ExportText()), "(PinCategory=softobject,PinSubCategory=self,PinSubCategoryObject=None,PinValueType=(TerminalCategory=None,TerminalSubCategory=None,TerminalSubCategoryObject=None,bTerminalIsConst=False),ContainerType=Array,bIsReference=True,bIsConst=False)");
	EXPECT_EQ(Type, Type);
	FEdGraphPinType Other = Type;
	Other.bIsConst = true;
	EXPECT_NE(Type, Other);
}

TEST(EdGraph, BlueprintListsEveryGraphInItsFixedOrder)
{
	UBlueprint* Blueprint = NewObject<UBlueprint>(GetTransientPackage(), FName(TEXT("BP_AllGraphs")));
	UEdGraph* Event = NewGraph(Blueprint, TEXT("EventGraph"));
	UEdGraph* Nested = NewGraph(Event, TEXT("Collapsed"));
	// Nested is in none of the blueprint's own arrays. It hangs under Event and is expected
	// directly after it.
	Event->SubGraphs.Add(Nested);
	UEdGraph* Function = NewGraph(Blueprint, TEXT("Fn"));
	UEdGraph* Macro = NewGraph(Blueprint, TEXT("Macro"));
	UEdGraph* Interface = NewGraph(Blueprint, TEXT("Iface"));
	// The arrays are filled in another order than the one expected below, so a listing in order of
	// insertion would fail.
	Blueprint->UbergraphPages.Add(Event);
	Blueprint->FunctionGraphs.Add(Function);
	Blueprint->MacroGraphs.Add(Macro);
	Blueprint->ImplementedInterfaces.AddDefaulted_GetRef().Graphs.Add(Interface);
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	EXPECT_EQ(Graphs, (TArray<UEdGraph*>{Function, Macro, Event, Nested, Interface}));
	// Editor data is marked editor-only by its declaration.
	EXPECT_TRUE(UBlueprint::StaticClass()->FindPropertyByName(N(TEXT("NewVariables")))->HasAnyPropertyFlags(CPF_EditorOnly));
	EXPECT_FALSE(UBlueprint::StaticClass()->FindPropertyByName(N(TEXT("ParentClass")))->HasAnyPropertyFlags(CPF_EditorOnly));
}

namespace
{
	class EdGraphPackages : public FMountedContentTest
	{
	protected:
		EdGraphPackages() : FMountedContentTest(TEXT("/EdGraphTest/"), TEXT("EdGraphContent")) {}
	};
}

TEST_F(EdGraphPackages, GraphsWithLinksAndOrphansSurviveSaveAndLoad)
{
	const TCHAR* PackageName = TEXT("/EdGraphTest/BP_Saved");
	{
		// The block limits the life of these pointers: their objects are unloaded by
		// SaveUnloadAndLoad, and the checks below must look everything up again.
		UPackage* Package = CreatePackage(PackageName);
		UBlueprint* Blueprint = NewObject<UBlueprint>(Package, FName(TEXT("BP_Saved")), RF_Public | RF_Standalone | RF_Transactional);
		UEdGraph* Graph = NewGraph(Blueprint, TEXT("EventGraph"));
		Blueprint->UbergraphPages.Add(Graph);
		// The reference points into NewVariables and holds only while nothing more is added to
		// that array.
		FBPVariableDescription& Variable = Blueprint->NewVariables.AddDefaulted_GetRef();
		Variable.VarName = N(TEXT("Health"));
		Variable.VarType.PinCategory = N(TEXT("real"));
		Variable.SetMetaData(N(TEXT("Tooltip")), TEXT("How much"));
		UGraphTestNode* A = AddNode(Graph, {}, {N(TEXT("Out"))});
		UGraphTestNode* B = AddNode(Graph, {N(TEXT("In")), N(TEXT("Gone"))}, {});
		// The link has to exist before Gone leaves InputNames; without a link or value the
		// reconstruct would drop the pin and there would be no orphan to save.
		ASSERT_TRUE(Graph->GetSchema()->TryCreateConnection(A->FindPin(TEXT("Out")), B->FindPin(TEXT("Gone"))));
		B->InputNames = {N(TEXT("In"))};
		B->ReconstructNode();
		ASSERT_NE(SaveUnloadAndLoad(Package, Blueprint), nullptr);
	}
	// FindObject does not load, so the blueprint must already be back in memory here.
	UBlueprint* Loaded = FindObject<UBlueprint>(nullptr, TEXT("/EdGraphTest/BP_Saved.BP_Saved"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(Loaded->NewVariables.Num(), 1);
	EXPECT_EQ(Loaded->NewVariables[0].GetMetaData(N(TEXT("Tooltip"))), TEXT("How much"));
	ASSERT_EQ(Loaded->UbergraphPages.Num(), 1);
	UEdGraph* Graph = Loaded->UbergraphPages[0];
	ASSERT_EQ(Graph->Nodes.Num(), 2);
	// Nodes keep the order in which they were added, so index 0 is A and index 1 is B.
	UEdGraphPin* Out = Graph->Nodes[0]->FindPin(TEXT("Out"));
	UEdGraphPin* Gone = Graph->Nodes[1]->FindPin(TEXT("Gone"));
	ASSERT_NE(Gone, nullptr);
	EXPECT_TRUE(Gone->bOrphanedPin);
	ASSERT_EQ(Out->LinkedTo.Num(), 1);
	// Pointers are compared: the loaded link must lead to the very pin that the second node holds,
	// not to an equal copy.
	EXPECT_EQ(Out->LinkedTo[0], Gone);
	EXPECT_EQ(Gone->GetOwningNode(), Graph->Nodes[1]);
	EXPECT_EQ(Graph->GetSchema(), GetDefault<UEdGraphSchema>());
}
