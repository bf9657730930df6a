/*
 * Builds one small asset of each of six kinds, takes a snapshot and compares a single record of it
 * with a stored digest. The builders set names, GUIDs, keys and bytes to fixed values, because
 * anything that varied between runs would change the digest. Domain links the two halves: it takes
 * the asset from a builder and picks the record by its path.
 */
#include "Adapters/QuorvelAssetSnapshot.h"
#include "QuorvelAdapterTestAssets.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimDataModel.h"
#include "Animation/AnimSequenceBase.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "LevelSequence.h"
#include "Materials/MaterialInterface.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

// Digests of small fixed assets. They change only when a text or byte form that the records are
// built from changes (the engine's export of a value, a mesh description's bytes, the record
// layout); such a change makes every recorded baseline stale, so it must be seen here first.
namespace
{
	// A name shows in the letter case of its first use in the process, and the digests hold the
	// names below as written here. Making them before any test runs keeps a test that happens to
	// make "Root" or "node" first from changing them.
	[[maybe_unused]] const FName NamesAsRecorded[] = {
		FName(TEXT("root")), FName(TEXT("Alpha")), FName(TEXT("float")), FName(TEXT("Node")), FName(TEXT("AnimGraph")),
		FName(TEXT("Constant")), FName(TEXT("Model")), FName(TEXT("Scene")), FName(TEXT("Track")), FName(TEXT("Section")),
		FName(TEXT("SM_Golden")), FName(TEXT("M_Golden")), FName(TEXT("ABP_Golden")), FName(TEXT("AS_Golden")),
		FName(TEXT("LS_Golden")), FName(TEXT("T_Golden"))};

	// Snapshots the asset under a default rule and returns the value at Path. A failed snapshot is
	// reported with its error text, and the search still runs on whatever fields there are.
	FString Domain(UObject* Asset, const TCHAR* Path)
	{
		TArray<FQuorvelAssetFieldInfo> Fields;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::Snapshot(Asset, FQuorvelAssetRule(), Fields, Error)) << TCHAR_TO_UTF8(*Error);
		const FQuorvelAssetFieldInfo* Field = Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Record) { return Record.Path == Path; });
		// An absent record gives "missing", which can never equal a 64-digit digest, so the
		// comparison fails with a readable word.
		return Field ? Field->BaselineValue : FString(TEXT("missing"));
	}

	UObject* StaticMesh()
	{
		UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Golden"));
		Mesh->SetNumSourceModels(2);
		// Two source models with different vertices, so the digest covers more than the first.
		// Halves and quarters are exact in binary while 0.1 is not, which brings rounding into the
		// recorded form.
		Mesh->CreateMeshDescription(0)->VertexPositions = {FVector(0.0, 0.0, 0.0), FVector(1.0, 0.5, -2.25)};
		Mesh->CreateMeshDescription(1)->VertexPositions = {FVector(0.1, 0.0, 0.0)};
		return Mesh;
	}

	UObject* Material()
	{
		UMaterial* Material = MakeAsset<UMaterial>(TEXT("M_Golden"));
		UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Constant"));
		// The expression is tied to its material both ways, by this back reference and by the
		// Expressions list, and it also feeds BaseColor.
		Constant->Material = Material;
		Constant->R = 0.1f;
		Material->Expressions.Add(Constant);
		Material->BaseColor = Constant;
		return Material;
	}

	UObject* AnimBlueprint()
	{
		UAnimBlueprint* Blueprint = MakeAsset<UAnimBlueprint>(TEXT("ABP_Golden"));
		UEdGraph* Graph = NewObject<UEdGraph>(Blueprint, TEXT("AnimGraph"));
		Blueprint->FunctionGraphs.Add(Graph);
		UEdGraphNode* Node = NewObject<UEdGraphNode>(Graph, TEXT("Node"));
		// A set GUID takes the place of a generated one, which would differ on every run.
		Node->NodeGuid = FGuid(1, 2, 3, 4);
		Node->CreatePin(EGPD_Input, FName(TEXT("float")), FName(TEXT("Alpha")))->DefaultValue = TEXT("0.5");
		Graph->AddNode(Node);
		return Blueprint;
	}

	UObject* Animation()
	{
		UAnimSequence* Animation = MakeAsset<UAnimSequence>(TEXT("AS_Golden"));
		Animation->DataModel = NewObject<UAnimDataModel>(Animation, TEXT("Model"));
		// A reference into the array, so the lines below fill the stored track and not a copy. It
		// holds only while no further track is added, since growth may move the elements.
		FBoneAnimationTrack& Bone = Animation->DataModel->BoneAnimationTracks.AddDefaulted_GetRef();
		Bone.Name = TEXT("root");
		// One key each for position, rotation and scale, matching the single frame set below.
		Bone.InternalTrackData.PosKeys = {FVector(1.0, 0.1, 0.0)};
		Bone.InternalTrackData.RotKeys = {FQuat::Identity};
		Bone.InternalTrackData.ScaleKeys = {FVector(1.0)};
		Animation->DataModel->NumberOfFrames = 1;
		return Animation;
	}

	UObject* Sequence()
	{
		ULevelSequence* Sequence = MakeAsset<ULevelSequence>(TEXT("LS_Golden"));
		Sequence->MovieScene = NewObject<UMovieScene>(Sequence, TEXT("Scene"));
		UMovieSceneTrack* Track = NewObject<UMovieSceneTrack>(Sequence->MovieScene, TEXT("Track"));
		Sequence->MovieScene->Tracks.Add(Track);
		// Each object is created inside its owner, section in track in scene in sequence, and is
		// also added to the owner's list.
		UMovieSceneSection* Section = NewObject<UMovieSceneSection>(Track, TEXT("Section"));
		Section->EndFrame = 48;
		Track->Sections.Add(Section);
		return Sequence;
	}

	UObject* Texture()
	{
		UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("T_Golden"));
		TArray<uint8> Pixels;
		// Room for three mips at four bytes a pixel: 4x4 takes 64, 2x2 takes 16 and 1x1 takes 4,
		// 84 in all. The values wrap at a byte: index 36 gives 255, and index 37 gives 262, stored
		// as 6.
		for (int32 Index = 0; Index < 64 + 16 + 4; ++Index)
		{
			Pixels.Add(static_cast<uint8>(Index * 7 + 3));
		}
		// The arguments after the size are one slice and three mips, which must agree with the 84
		// bytes prepared above.
		Texture->Source.Init(4, 4, 1, 3, TSF_BGRA8, Pixels.GetData());
		return Texture;
	}
}

TEST(QuorvelGoldenDigests, EngineTextFormsStayAsRecorded)
{
	struct FCase
	{
		const char* Name;
		// A function pointer and not a finished object, so each asset is made only when its case
		// runs.
		UObject* (*Make)();
		const TCHAR* Path;
		const TCHAR* Golden;
	};
	const FCase Cases[] = {
		{"static mesh geometry", &StaticMesh, TEXT("$Semantic.Geometry"), TEXT("8d87eeb7fad084dc8e3b31967bc169c056d4e062c0980b29cb1aad8864de89d8")},
		{"material expression", &Material, TEXT("$Semantic.Graphs"), TEXT("2df522ce7f6d607973ae73f389f681a8070e77748eb9c617105e0e9e2bc7b6d9")},
		{"animation graph", &AnimBlueprint, TEXT("$Semantic.Graphs"), TEXT("558b0c789b0352775f1d983f3c818d8bf66211e9dfa081665e26514a0a006a39")},
		{"animation data", &Animation, TEXT("$Semantic.AnimationData"), TEXT("19997d18812bef6ec99d78ef81331c4f4389868a83cb915cb40f5b4f1c80880c")},
		{"sequence", &Sequence, TEXT("$Semantic.Sequence"), TEXT("d4b9310799a9cffc45570e3e2e1b269021cdaefe55f31136e5785d7858d6b29c")},
		{"texture pixels", &Texture, TEXT("$Semantic.Pixels"), TEXT("217be147485dabd2b5fc64d50411369dfecfe868cc290b0a2c95056fc22edd44")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Actual = Domain(Case.Make(), Case.Path);
		// The message prints the new digest in full, so an intended change of form can be recorded
		// from the test output.
		EXPECT_EQ(Actual, Case.Golden) << Case.Name << " is now " << TCHAR_TO_UTF8(*Actual);
	}
}
