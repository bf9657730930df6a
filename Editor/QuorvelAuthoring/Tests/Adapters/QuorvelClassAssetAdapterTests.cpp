/*
 * Checks that an edit, given as an asset, the touched object and perhaps a property, leads to the
 * one semantic domain whose record it can change. Both edit tests are tables over DomainOf, with
 * an empty string for edits that belong to no domain. What decides is mostly where the object
 * sits: content inside an asset goes by its owner, while on the asset itself the property counts.
 * The last test deals with something else, the spelling of the adapter name in a record.
 */
#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelClassAssetAdapter.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelRigTestAssets.h"

#include "Animation/AnimSequenceBase.h"
#include "BehaviorTree/BehaviorTree.h"
#include "BehaviorTree/BlackboardData.h"
#include "BehaviorTree/BTNode.h"
#include "Engine/Blueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "LevelSequence.h"
#include "Materials/MaterialInterface.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundNode.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprint.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// The one domain the asset's adapter names for the edit, or "" for none.
	FString DomainOf(const UObject* Asset, const UObject* Object, const UStruct* Owner, const TCHAR* Property)
	{
		// Without an owner struct the property stays null, which stands for an edit where just the
		// object is known.
		const FProperty* Found = Owner != nullptr ? FindFProperty<FProperty>(Owner, FName(Property)) : nullptr;
		TArray<FString> Domains;
		const bool bFound = QuorvelAssetAdapters::EditDomains(Asset, Object, Found, Domains);
		// A positive answer must come with exactly one domain, and a negative one with none or
		// several.
		EXPECT_EQ(bFound, Domains.Num() == 1);
		return bFound ? Domains[0] : FString();
	}
}

TEST(QuorvelClassAssetAdapter, EditsOfAuthoredContentFallInTheirDomain)
{
	UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("T_Edit"));
	UBlackboardData* Blackboard = MakeAsset<UBlackboardData>(TEXT("BB_Edit"));
	UMaterial* Material = MakeAsset<UMaterial>(TEXT("M_Edit"));
	// The material is the outer of the expression. The expression isn't added to the material's
	// list, so ownership alone must be enough to find the domain.
	UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("MaterialExpressionConstant_0"));
	USoundCue* Cue = MakeAsset<USoundCue>(TEXT("SC_Edit"));
	USoundNodeWavePlayer* Player = NewObject<USoundNodeWavePlayer>(Cue);
	UBehaviorTree* Tree = MakeAsset<UBehaviorTree>(TEXT("BT_Edit"));
	UBTTask_Wait* Task = NewObject<UBTTask_Wait>(Tree);
	ULevelSequence* Sequence = MakeAsset<ULevelSequence>(TEXT("LS_Edit"));
	Sequence->MovieScene = NewObject<UMovieScene>(Sequence);
	// Sits two levels below the sequence, so the lookup has to go up through the movie scene and
	// can't stop at the direct outer.
	UMovieSceneTrack* Track = NewObject<UMovieSceneTrack>(Sequence->MovieScene);
	UAnimSequence* Animation = MakeAsset<UAnimSequence>(TEXT("A_Edit"));
	Animation->DataModel = NewObject<UAnimDataModel>(Animation);
	UBlueprint* Blueprint = MakeAsset<UBlueprint>(TEXT("BP_Edit"));

	struct FCase
	{
		const char* Name;
		const UObject* Asset;
		const UObject* Object;
		const UStruct* Owner;
		const TCHAR* Property;
		const TCHAR* Domain;
	};
	// Compare the rows in pairs. A material expression belongs to the graphs with or without a
	// property, but TwoSided on the material itself belongs to none. SizeX is a member of the
	// source struct and not of the texture class, yet it counts as pixels. A Blackboard's Parent
	// has a domain, while its Keys list as a whole has none.
	const FCase Cases[] = {
		{"a texture's source", Texture, Texture, UTexture::StaticClass(), TEXT("Source"), TEXT("$Semantic.Pixels")},
		{"a member of its source", Texture, Texture, FTextureSource::StaticStruct(), TEXT("SizeX"), TEXT("$Semantic.Pixels")},
		{"another texture setting", Texture, Texture, UTexture::StaticClass(), TEXT("LightingGuid"), TEXT("")},
		{"a Blackboard's parent", Blackboard, Blackboard, UBlackboardData::StaticClass(), TEXT("Parent"), TEXT("$Semantic.BlackboardParent")},
		{"a Blackboard's keys", Blackboard, Blackboard, UBlackboardData::StaticClass(), TEXT("Keys"), TEXT("")},
		{"a material expression", Material, Constant, UMaterialExpressionConstant::StaticClass(), TEXT("R"), TEXT("$Semantic.Graphs")},
		{"a material expression, no property", Material, Constant, nullptr, TEXT(""), TEXT("$Semantic.Graphs")},
		{"the material's own setting", Material, Material, UMaterial::StaticClass(), TEXT("TwoSided"), TEXT("")},
		{"a sound cue node", Cue, Player, USoundNodeWavePlayer::StaticClass(), TEXT("bLooping"), TEXT("$Semantic.Graphs")},
		{"a behaviour-tree node", Tree, Task, nullptr, TEXT(""), TEXT("$Semantic.Graphs")},
		{"a track of the movie scene", Sequence, Track, nullptr, TEXT(""), TEXT("$Semantic.Sequence")},
		{"the movie scene itself", Sequence, Sequence->MovieScene, nullptr, TEXT(""), TEXT("$Semantic.Sequence")},
		{"the sequence's own setting", Sequence, Sequence, nullptr, TEXT(""), TEXT("")},
		{"the animation's data model", Animation, Animation->DataModel, nullptr, TEXT(""), TEXT("$Semantic.AnimationData")},
		{"the animation's own setting", Animation, Animation, UAnimSequence::StaticClass(), TEXT("bEnableRootMotion"), TEXT("")},
		{"a Blueprint's property", Blueprint, Blueprint, UBlueprint::StaticClass(), TEXT("ParentClass"), TEXT("")},
		{"no object", Material, nullptr, nullptr, TEXT(""), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(DomainOf(Case.Asset, Case.Object, Case.Owner, Case.Property), Case.Domain) << Case.Name;
	}
}

TEST(QuorvelClassAssetAdapter, WidgetAndRigEditsFallInTheirDomains)
{
	// A Blueprint of a user widget, and a widget made from it: the made widget's tree is the
	// Blueprint's too.
	UWidgetBlueprint* Widget = Cast<UWidgetBlueprint>(FKismetEditorUtilities::CreateBlueprint(UUserWidget::StaticClass(), MakePackage(TEXT("WBP_EditDomains")),
		TEXT("WBP_EditDomains"), BPTYPE_Normal, UWidgetBlueprint::StaticClass()));
	// The cast gives null if the created Blueprint isn't a widget Blueprint, and everything below
	// dereferences it.
	ASSERT_NE(Widget, nullptr);
	Widget->WidgetTree = NewObject<UWidgetTree>(Widget, TEXT("WidgetTree"));
	UTextBlock* Text = Widget->WidgetTree->ConstructWidget<UTextBlock>(TEXT("Title"));
	UWidgetAnimation* Animation = NewObject<UWidgetAnimation>(Widget, TEXT("FadeIn"));
	Animation->MovieScene = NewObject<UMovieScene>(Animation);
	UMovieSceneTrack* Track = NewObject<UMovieSceneTrack>(Animation->MovieScene);
	// Lives in the transient package and not inside the Blueprint, so its outers don't lead there.
	// The link between the two is the generated class it is made from.
	UUserWidget* Instance = NewObject<UUserWidget>(GetTransientPackage(), Widget->GeneratedClass);
	// The made widget gets a tree of its own with a text block of the same name, so the row for it
	// uses a different object from the one in the Blueprint's tree.
	Instance->WidgetTree = NewObject<UWidgetTree>(Instance, TEXT("WidgetTree"));
	UTextBlock* InstanceText = Instance->WidgetTree->ConstructWidget<UTextBlock>(TEXT("Title"));
	FTestRig Rig = MakeTestRig(TEXT("CR_EditDomains"));

	struct FCase
	{
		const char* Name;
		const UObject* Asset;
		const UObject* Object;
		const UStruct* Owner;
		const TCHAR* Property;
		const TCHAR* Domain;
	};
	// The same text block appears with two domains: its text is part of the tree, but bIsVariable
	// is part of the declarations. In the same way a track inside an animation goes to the
	// animations, while the list on the Blueprint goes to their declarations. For the rig,
	// hierarchy and RigVM objects are told apart, and a setting on the asset itself has no domain.
	const FCase Cases[] = {
		{"a widget's content", Widget, Text, UTextBlock::StaticClass(), TEXT("Text"), TEXT("$Semantic.WidgetTree")},
		{"a widget's variable mark", Widget, Text, UWidget::StaticClass(), TEXT("bIsVariable"), TEXT("$Semantic.WidgetDeclarations")},
		{"a widget of a made user widget", Widget, InstanceText, UTextBlock::StaticClass(), TEXT("Text"), TEXT("$Semantic.WidgetTree")},
		{"a track of an animation", Widget, Track, nullptr, TEXT(""), TEXT("$Semantic.WidgetAnimations")},
		{"the tree", Widget, Widget, UWidgetBlueprint::StaticClass(), TEXT("WidgetTree"), TEXT("$Semantic.WidgetTree")},
		{"the animation list", Widget, Widget, UWidgetBlueprint::StaticClass(), TEXT("Animations"), TEXT("$Semantic.WidgetAnimationDeclarations")},
		{"the bindings", Widget, Widget, UWidgetBlueprint::StaticClass(), TEXT("Bindings"), TEXT("$Semantic.WidgetBindings")},
		{"another Blueprint property", Widget, Widget, UBlueprint::StaticClass(), TEXT("ParentClass"), TEXT("")},
		{"the rig hierarchy", Rig.Rig, Rig.Hierarchy, URigHierarchy::StaticClass(), TEXT("Elements"), TEXT("$Semantic.RigHierarchy")},
		{"a RigVM pin", Rig.Rig, Rig.Unit->Pins[1], URigVMPin::StaticClass(), TEXT("DefaultValue"), TEXT("$Semantic.RigVM")},
		{"a RigVM graph", Rig.Rig, Rig.Model, URigVMGraph::StaticClass(), TEXT("Nodes"), TEXT("$Semantic.RigVM")},
		{"a rig setting on the asset", Rig.Rig, Rig.Rig, UControlRigBlueprint::StaticClass(), TEXT("bAllowMultipleInstances"), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(DomainOf(Case.Asset, Case.Object, Case.Owner, Case.Property), Case.Domain) << Case.Name;
	}
}

TEST(QuorvelClassAssetAdapter, TheAdapterRecordHoldsTheNameAsGiven)
{
	// The text of a name keeps the case of its first use in the process, which differs between the
	// SDK maker's editor and an author's: the record must not depend on it.
	const FName Earlier(TEXT("Source-Probe"));
	// Names compare without regard to case, so this one is the same name as the one above and
	// takes over its spelling. The lower-case text can survive only if the adapter keeps the
	// string it was given.
	FQuorvelClassAssetAdapter Adapter(TEXT("source-probe"), {FName(TEXT("StaticMesh"))});
	// Makes sure the test can prove something: if the name's text were lower case already, the
	// last check would pass even for a record written from the name.
	ASSERT_EQ(Adapter.GetName().ToString(), TEXT("Source-Probe")) << "the name's text has the case of its first use";
	EXPECT_EQ(Adapter.GetName(), Earlier);
	TArray<FQuorvelAssetFieldInfo> Fields;
	FString Error;
	// Calls the adapter directly, without registering it or applying a rule, so the shared
	// registry stays untouched.
	ASSERT_TRUE(Adapter.Capture(MakeAsset<UStaticMesh>(TEXT("SM_Probe")), Fields, Error)) << TCHAR_TO_UTF8(*Error);
	ASSERT_FALSE(Fields.IsEmpty());
	EXPECT_EQ(Fields[0].Path, TEXT("$Semantic.Adapter"));
	// Must be the text passed to the constructor, not "Source-Probe". The record would otherwise
	// change with whichever spelling a process happened to use first.
	EXPECT_EQ(Fields[0].BaselineValue, TEXT("source-probe"));
}
