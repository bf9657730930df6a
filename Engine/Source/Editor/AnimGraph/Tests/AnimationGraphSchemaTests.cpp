#include "EditorTestFixture.h"

#include "AnimGraphNode_Slot.h"
#include "AnimationGraphSchema.h"
#include "Animation/AnimBlueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Modules/ModuleManager.h"
#include "PackageRoundTrip.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class AnimGraph : public FEditorTestFixture
	{
	};

	// The package of the first class of the schema's chain that lives in a script package named
	// Name, or null: how the editor tells animation graphs from other graphs.
	const UStruct* SchemaFromPackage(const UEdGraph& Graph, const TCHAR* Name)
	{
		for (const UStruct* Class = Graph.Schema.Get(); Class != nullptr; Class = Class->GetSuperStruct())
		{
			if (Class->GetOutermost()->GetName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Class;
			}
		}
		return nullptr;
	}
}

// An Animation Blueprint's animation graph keeps its schema, found by its "/Script/AnimGraph" path,
// and its slot node through save, collection and load; an event graph's schema is not of that package.
TEST_F(AnimGraph, AnAnimationGraphKeepsItsSchemaPackageThroughSaveAndLoad)
{
	EXPECT_TRUE(FModuleManager::Get().ModuleExists(TEXT("AnimGraph")));
	EXPECT_EQ(Utf8(UAnimationGraphSchema::StaticClass()->GetPathName()), "/Script/AnimGraph.AnimationGraphSchema");
	EXPECT_TRUE(UAnimationGraphSchema::StaticClass()->IsChildOf(UEdGraphSchema_K2::StaticClass()));
	// The slot node is an animation graph class too, and edits the engine's runtime slot node.
	EXPECT_EQ(Utf8(UAnimGraphNode_Slot::StaticClass()->GetPathName()), "/Script/AnimGraph.AnimGraphNode_Slot");
	const FStructProperty* SlotNode = CastField<FStructProperty>(UAnimGraphNode_Slot::StaticClass()->FindPropertyByName(TEXT("Node")));
	ASSERT_NE(SlotNode, nullptr);
	EXPECT_EQ(Utf8(SlotNode->Struct->GetPathName()), "/Script/Engine.AnimNode_Slot");

	const FString PackageName = TEXT("/Game/Animation/ABP_Slots");
	UPackage* Package = CreatePackage(*PackageName);
	UAnimBlueprint* Blueprint = NewObject<UAnimBlueprint>(Package, TEXT("ABP_Slots"), RF_Public | RF_Standalone | RF_Transactional);
	UEdGraph* Animation = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("AnimGraph")), UAnimationGraphSchema::StaticClass());
	Blueprint->FunctionGraphs.Add(Animation);
	UEdGraph* Events = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("EventGraph")), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddUbergraphPage(Blueprint, Events);
	UAnimGraphNode_Slot* Slot = NewObject<UAnimGraphNode_Slot>(Animation, TEXT("Slot"), RF_Transactional);
	Slot->Node.SlotName = FName(TEXT("UpperBody"));
	Animation->Nodes.Add(Slot);
	EXPECT_NE(SchemaFromPackage(*Animation, TEXT("/Script/AnimGraph")), nullptr);
	EXPECT_EQ(SchemaFromPackage(*Events, TEXT("/Script/AnimGraph")), nullptr);

	ASSERT_NE(SaveUnloadAndLoad(Package, Blueprint), nullptr);
	const UAnimBlueprint* Loaded = FindObject<UAnimBlueprint>(nullptr, *(PackageName + TEXT(".ABP_Slots")));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(Loaded->FunctionGraphs.Num(), 1);
	const UEdGraph* Graph = Loaded->FunctionGraphs[0];
	ASSERT_NE(Graph, nullptr);
	EXPECT_EQ(Graph->Schema.Get(), UAnimationGraphSchema::StaticClass());
	EXPECT_NE(SchemaFromPackage(*Graph, TEXT("/Script/AnimGraph")), nullptr);
	ASSERT_EQ(Graph->Nodes.Num(), 1);
	const UAnimGraphNode_Slot* LoadedSlot = Cast<UAnimGraphNode_Slot>(Graph->Nodes[0]);
	ASSERT_NE(LoadedSlot, nullptr);
	EXPECT_EQ(LoadedSlot->Node.SlotName, FName(TEXT("UpperBody")));
	ASSERT_EQ(Loaded->UbergraphPages.Num(), 1);
	EXPECT_EQ(SchemaFromPackage(*Loaded->UbergraphPages[0], TEXT("/Script/AnimGraph")), nullptr);
}
