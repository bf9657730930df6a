/*
 * Pins down which "$Semantic" records a snapshot yields for different kinds of asset, and which
 * record moves when a piece of source data is edited. The edit tests share one pattern: build a
 * small asset, keep its records in a map, change one thing, then compare that map with a fresh
 * capture. Paths and Failure cover the other two questions, the order of the records and the exact
 * error text when a capture is refused. The refusals matter because an asset whose source can't be
 * read must yield an error and no records, not a digest of something incomplete.
 */
#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelAdapterSnapshots.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequenceBase.h"
#include "BehaviorTree/BlackboardData.h"
#include "ControlRigBlueprint.h"
#include "EnvironmentQuery/EnvQuery.h"
#include "Engine/Blueprint.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "InputAction.h"
#include "LevelSequence.h"
#include "Materials/MaterialInterface.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundWave.h"
#include "WidgetBlueprint.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// Returns the record paths in the iteration order of the map. The arrays they are compared
	// with are order-sensitive, so a domain captured earlier or later than expected fails a test
	// just as a missing one does.
	TArray<FString> Paths(UObject* Asset)
	{
		TArray<FString> Out;
		Records(Asset).GenerateKeyArray(Out);
		return Out;
	}

	// Runs a snapshot that must be refused and hands back its error for an exact comparison. The
	// array has to stay empty, so a refused capture can't leave some of its records behind.
	FString Failure(UObject* Asset)
	{
		TArray<FQuorvelAssetFieldInfo> Fields;
		FString Error;
		EXPECT_FALSE(QuorvelAssetAdapters::Snapshot(Asset, EditableRule(), Fields, Error));
		EXPECT_TRUE(Fields.IsEmpty());
		return Error;
	}

	// Every key gets the same bool key type, so keys differ by name and position alone until a
	// test changes one. An empty list of names gives a blackboard without keys.
	UBlackboardData* MakeBlackboard(const TCHAR* Name, TArray<FName> Keys)
	{
		UBlackboardData* Blackboard = MakeAsset<UBlackboardData>(Name);
		for (const FName& Key : Keys)
		{
			FBlackboardEntry& Entry = Blackboard->Keys.AddDefaulted_GetRef();
			Entry.EntryName = Key;
			Entry.KeyType = NewObject<UBlackboardKeyType_Bool>(Blackboard);
		}
		return Blackboard;
	}
}

// Covers freshly made assets with hardly any content, which shows the records that exist even when
// there is nothing to digest. A plain Blueprint has just the adapter record here, while an
// Animation Blueprint has a graph record too.
TEST(QuorvelAssetDomains, EachKindOfAssetCapturesItsDomains)
{
	struct FCase
	{
		const TCHAR* Name;
		UObject* Asset;
		TArray<FString> Expected;
	};
	// The checks after the loop pick rows by position, for example 1 for the blackboard, 5 for the
	// animation and 9 for the texture. Add new rows at the end, or adjust those indices.
	const FCase Cases[] = {
		{TEXT("static mesh"), MakeAsset<UStaticMesh>(TEXT("SM_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs"), TEXT("$Semantic.Geometry")}},
		{TEXT("blackboard"), MakeBlackboard(TEXT("BB_Kinds"), {TEXT("Target"), TEXT("Alert")}),
			{TEXT("$Semantic.Adapter"), TEXT("$Semantic.BlackboardParent"), TEXT("$Semantic.BlackboardKey.Target"), TEXT("$Semantic.BlackboardKey.Alert"),
				TEXT("$Semantic.Graphs")}},
		{TEXT("level sequence"), MakeAsset<ULevelSequence>(TEXT("LS_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Sequence"), TEXT("$Semantic.Graphs")}},
		{TEXT("sound wave"), MakeAsset<USoundWave>(TEXT("SW_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs"), TEXT("$Semantic.Audio")}},
		{TEXT("sound cue"), MakeAsset<USoundCue>(TEXT("SC_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs")}},
		{TEXT("animation"), MakeAsset<UAnimSequence>(TEXT("AS_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs"), TEXT("$Semantic.AnimationData")}},
		{TEXT("Blueprint"), MakeAsset<UBlueprint>(TEXT("BP_Kinds")), {TEXT("$Semantic.Adapter")}},
		{TEXT("Animation Blueprint"), MakeAsset<UAnimBlueprint>(TEXT("ABP_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs")}},
		{TEXT("input action"), MakeAsset<UInputAction>(TEXT("IA_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs")}},
		{TEXT("texture"), MakeAsset<UTexture2D>(TEXT("T_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs"), TEXT("$Semantic.Pixels")}},
		{TEXT("user-defined enum"), MakeAsset<UUserDefinedEnum>(TEXT("E_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs")}},
		{TEXT("user-defined struct"), MakeAsset<UUserDefinedStruct>(TEXT("S_Kinds")), {TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs")}},
	};
	for (const FCase& Case : Cases)
	{
		// Compares order as well as content: the blackboard's key records, for instance, must
		// stand between the parent and the graphs, Target before Alert as in the key list.
		EXPECT_EQ(Paths(Case.Asset), Case.Expected) << TCHAR_TO_UTF8(Case.Name);
	}
	EXPECT_EQ(Records(Cases[1].Asset)[TEXT("$Semantic.Adapter")], TEXT("ai")) << "a blackboard is a data asset, but \"ai\" comes first";
	EXPECT_EQ(Records(Cases[8].Asset)[TEXT("$Semantic.Adapter")], TEXT("input"));
	EXPECT_EQ(Records(Cases[9].Asset)[TEXT("$Semantic.Adapter")], TEXT("material"));
	EXPECT_EQ(Records(Cases[10].Asset)[TEXT("$Semantic.Adapter")], TEXT("blueprint")) << "not a Blueprint, yet the Blueprint adapter's";
	EXPECT_EQ(Records(Cases[11].Asset)[TEXT("$Semantic.Adapter")], TEXT("blueprint"));
	EXPECT_EQ(Records(MakeAsset<UEnvQuery>(TEXT("EQ_Kinds")))[TEXT("$Semantic.Adapter")], TEXT("ai"));
	// An animation without a data model is recorded as the digest of the text "None", so the
	// record exists and changes once a model is added.
	EXPECT_EQ(Records(Cases[5].Asset)[TEXT("$Semantic.AnimationData")], QuorvelAssetAdapters::Sha256Text(TEXT("None")));
	// A wave without samples has the digest of zero bytes, unlike the two "None" digests around
	// it, because audio is hashed as raw bytes and not as text.
	EXPECT_EQ(Records(Cases[3].Asset)[TEXT("$Semantic.Audio")], QuorvelAssetAdapters::Sha256BytesText(nullptr, 0));
	EXPECT_EQ(Records(Cases[2].Asset)[TEXT("$Semantic.Sequence")], QuorvelAssetAdapters::Sha256Text(TEXT("None")));
}

// Covers two sources that are present but incomplete. Both must refuse the whole asset, since a
// partial set of records would hide later edits to the part left out.
TEST(QuorvelAssetDomains, SourcesThatCannotBeReadLockTheAsset)
{
	UControlRigBlueprint* Rig = MakeAsset<UControlRigBlueprint>(TEXT("CR_Locked"));
	// The asset path is expected twice: once after the error code, and once more inside the reason
	// that names the missing Hierarchy.
	EXPECT_EQ(Failure(Rig), TEXT("QV2411: ") + Rig->GetPathName() + TEXT(" :: unsupported Control Rig source schema: ") + Rig->GetPathName() + TEXT(" :: Hierarchy"))
		<< "a rig without its hierarchy";
	UWidgetBlueprint* Widget = MakeAsset<UWidgetBlueprint>(TEXT("WBP_Locked"));
	// A null entry must be reported, not passed over: skipping it would make this list look the
	// same as an empty one.
	Widget->Animations.Add(nullptr);
	EXPECT_EQ(Failure(Widget), TEXT("QV2411: ") + Widget->GetPathName() + TEXT(" :: missing Widget animation declaration"));
}

TEST(QuorvelAssetDomains, BlackboardKeysAreDeclarationsInKeyOrder)
{
	UBlackboardData* Parent = MakeBlackboard(TEXT("BB_Parent"), {});
	UBlackboardData* Blackboard = MakeBlackboard(TEXT("BB_Child"), {TEXT("Target"), TEXT("Alert")});
	// The parent has no keys of its own, so the child's records can differ from those of a
	// parentless blackboard just in the parent path.
	Blackboard->Parent = Parent;
	const TMap<FString, FString> Before = Records(Blackboard);
	EXPECT_EQ(Before[TEXT("$Semantic.BlackboardParent")], Parent->GetPathName());
	// The value is the key's index, the path of its key type class and its sync flag, joined by
	// bars. Target is first in the list and gets 0, Alert gets 1, so moving a key changes its
	// record even if nothing else about it does.
	EXPECT_EQ(Before[TEXT("$Semantic.BlackboardKey.Target")], TEXT("0|/Script/AIModule.BlackboardKeyType_Bool|false"));
	EXPECT_EQ(Before[TEXT("$Semantic.BlackboardKey.Alert")], TEXT("1|/Script/AIModule.BlackboardKeyType_Bool|false"));

	// Sets the flag on Alert alone, so the records of Target and of the parent must stay as they
	// were.
	Blackboard->Keys[1].bInstanceSynced = true;
	EXPECT_EQ(Changed(Before, Records(Blackboard)), TArray<FString>{TEXT("$Semantic.BlackboardKey.Alert")}) << "a key's sync flag is its declaration";

	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FBlackboardEntry&)> Break;
		// The name the error must show, which isn't always the name the key started with.
		const TCHAR* Key;
	};
	// Each change is applied to the second key, Alert. Renamed to Target, it collides with the
	// first key and is reported as Target; without a name it is reported as None; without a key
	// type it keeps its name and is reported as Alert.
	const FCase Cases[] = {
		{TEXT("repeated name"), [](FBlackboardEntry& Entry) { Entry.EntryName = TEXT("Target"); }, TEXT("Target")},
		{TEXT("no name"), [](FBlackboardEntry& Entry) { Entry.EntryName = NAME_None; }, TEXT("None")},
		{TEXT("no key type"), [](FBlackboardEntry& Entry) { Entry.KeyType = nullptr; }, TEXT("Alert")},
	};
	for (const FCase& Case : Cases)
	{
		// A new blackboard for each case keeps one broken key from adding to the next, so the
		// error can come from that case's change alone.
		UBlackboardData* Broken = MakeBlackboard(TEXT("BB_Broken"), {TEXT("Target"), TEXT("Alert")});
		Case.Break(Broken->Keys[1]);
		EXPECT_EQ(Failure(Broken), TEXT("QV2411: ") + Broken->GetPathName() + TEXT(" :: invalid or duplicate Blackboard key: ") + Case.Key)
			<< TCHAR_TO_UTF8(Case.Name);
	}
}

// Each block makes its own asset and expects exactly one changed path, which proves both that the
// edit is noticed and that it doesn't spill into other domains.
TEST(QuorvelAssetDomains, OneEditChangesExactlyItsDomain)
{
	// Static mesh: two LODs; a vertex of LOD 1 and the order of the LODs are geometry.
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Edit"));
	// The source models have to exist before a mesh description can be made for LOD 0 and LOD 1.
	Mesh->SetNumSourceModels(2);
	Mesh->CreateMeshDescription(0)->VertexPositions = {FVector(0.0, 0.0, 0.0), FVector(1.0, 0.0, 0.0)};
	Mesh->CreateMeshDescription(1)->VertexPositions = {FVector(0.0, 0.0, 0.0)};
	TMap<FString, FString> Before = Records(Mesh);
	// A move this small disappears in text with six decimals, so the test fails if the geometry
	// digest is built from rounded coordinates.
	Mesh->GetMeshDescription(1)->VertexPositions[0].Z = 1e-7;
	EXPECT_EQ(Changed(Before, Records(Mesh)), TArray<FString>{TEXT("$Semantic.Geometry")});
	// Takes a new baseline, because the moved vertex already changed the geometry record. Against
	// the old one, the next check would pass even if the swap went unnoticed.
	Before = Records(Mesh);
	// Afterwards LOD 0 has one vertex and LOD 1 has two. The vertices as a whole are the same, so
	// the digest must depend on which LOD holds them.
	Mesh->SwapSourceModels(0, 1);
	EXPECT_EQ(Changed(Before, Records(Mesh)), TArray<FString>{TEXT("$Semantic.Geometry")}) << "swapping LODs";

	// Level sequence: a section is source; the movie scene's signature is not.
	ULevelSequence* Sequence = MakeAsset<ULevelSequence>(TEXT("LS_Edit"));
	Sequence->MovieScene = NewObject<UMovieScene>(Sequence, TEXT("Scene"));
	UMovieSceneTrack* Track = NewObject<UMovieSceneTrack>(Sequence->MovieScene, TEXT("Track"));
	Sequence->MovieScene->Tracks.Add(Track);
	Track->Sections.Add(NewObject<UMovieSceneSection>(Track, TEXT("Section")));
	Before = Records(Sequence);
	// Marks both the scene and the track, so a signature on either level that got into the record
	// would show up.
	Sequence->MovieScene->MarkAsChanged();
	Track->MarkAsChanged();
	EXPECT_TRUE(Changed(Before, Records(Sequence)).IsEmpty()) << "signatures are derived";
	// The baseline from before the two marks still serves, as the check above has shown that they
	// changed no record.
	Track->Sections[0]->EndFrame = 120;
	EXPECT_EQ(Changed(Before, Records(Sequence)), TArray<FString>{TEXT("$Semantic.Sequence")});

	// Sound wave: one sample.
	USoundWave* Wave = MakeAsset<USoundWave>(TEXT("SW_Edit"));
	Wave->RawData.SetBytes({1, 2, 3, 4});
	Before = Records(Wave);
	// Ties the record to the digest of precisely these four bytes, with no length or header mixed
	// in.
	EXPECT_EQ(Before[TEXT("$Semantic.Audio")], QuorvelAssetAdapters::Sha256BytesText((const uint8[]){1, 2, 3, 4}, 4));
	// The payload keeps its length and differs in the last byte, so a record based on size alone
	// would miss it.
	Wave->RawData.SetBytes({1, 2, 3, 5});
	EXPECT_EQ(Changed(Before, Records(Wave)), TArray<FString>{TEXT("$Semantic.Audio")});
	// Reading the samples must leave the bulk data unlocked, otherwise the next access to the
	// payload would run into a lock the capture still holds.
	EXPECT_FALSE(Wave->RawData.IsLocked());
	Wave->Duration = 9.0f;
	Before = Records(Wave);
	EXPECT_EQ(Changed(Before, Records(Wave)), TArray<FString>());

	// Material: a constant's value, which no pin shows, is graph source; derived identifiers are not.
	UMaterial* Material = MakeAsset<UMaterial>(TEXT("M_Edit"));
	UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Constant"));
	Constant->Material = Material;
	Material->Expressions.Add(Constant);
	// Connects the constant to the material, so the later edit changes the value of a node in use
	// and no link.
	Material->BaseColor = Constant;
	Before = Records(Material);
	// Both identifiers are changed together and the result compared once, so either of them
	// getting into a record makes the check fail.
	Material->LightingGuid = FGuid(1, 2, 3, 4);
	Material->StateId = FGuid(5, 6, 7, 8);
	EXPECT_TRUE(Changed(Before, Records(Material)).IsEmpty());
	Constant->R = 0.5f;
	EXPECT_EQ(Changed(Before, Records(Material)), TArray<FString>{TEXT("$Semantic.Graphs")});

	// Animation: a key moved by 1e-7.
	UAnimSequence* Animation = MakeAsset<UAnimSequence>(TEXT("AS_Edit"));
	Animation->DataModel = NewObject<UAnimDataModel>(Animation, TEXT("Model"));
	// The reference points into the track array. It stays valid for the edit further down because
	// no other track is added in between.
	FBoneAnimationTrack& Bone = Animation->DataModel->BoneAnimationTracks.AddDefaulted_GetRef();
	Bone.Name = TEXT("root");
	Bone.InternalTrackData.PosKeys = {FVector(1.0, 0.0, 0.0)};
	Before = Records(Animation);
	Bone.InternalTrackData.PosKeys[0].X += 1e-7;
	EXPECT_EQ(Changed(Before, Records(Animation)), TArray<FString>{TEXT("$Semantic.AnimationData")});
}

// A payload that can't be loaded must not pass for an empty one: a wave without samples has a
// valid record, the digest of zero bytes, and the two would look alike.
TEST(QuorvelAssetDomains, UnreadableAudioLocksTheWave)
{
	USoundWave* Wave = MakeAsset<USoundWave>(TEXT("SW_Unreadable"));
	Wave->RawData.SetBytes({7});
	Wave->RawData.SetPayloadAvailable(false);
	EXPECT_EQ(Failure(Wave), TEXT("QV2411: ") + Wave->GetPathName() + TEXT(" :: cannot read audio source samples"));
}

// A reimport counts as a change of source domains just for the texture and the sound wave here.
// The static mesh and the sound cue have to be declined, although a mesh does have a geometry
// record.
TEST(QuorvelAssetDomains, ReimportReplacesPixelsOfTexturesAndAudioOfWavesOnly)
{
	struct FCase
	{
		UObject* Asset;
		bool bClaimed;
		TArray<FString> Expected;
	};
	const FCase Cases[] = {
		{MakeAsset<UTexture2D>(TEXT("T_Reimport")), true, {TEXT("$Semantic.Pixels")}},
		{MakeAsset<USoundWave>(TEXT("SW_Reimport")), true, {TEXT("$Semantic.Audio")}},
		{MakeAsset<UStaticMesh>(TEXT("SM_Reimport")), false, {}},
		{MakeAsset<USoundCue>(TEXT("SC_Reimport")), false, {}},
	};
	for (const FCase& Case : Cases)
	{
		// The stale entry proves that the output is replaced and not appended to, and that it is
		// emptied even when the asset is declined.
		TArray<FString> Domains = {TEXT("stale")};
		EXPECT_EQ(QuorvelAssetAdapters::ReimportDomains(Case.Asset, Domains), Case.bClaimed) << TCHAR_TO_UTF8(*Case.Asset->GetName());
		EXPECT_EQ(Domains, Case.Expected) << TCHAR_TO_UTF8(*Case.Asset->GetName());
	}
}

TEST(QuorvelAssetDomains, SkeletalGeometryIsTheImportedDataOfEachLod)
{
	USkeletalMesh* Mesh = MakeAsset<USkeletalMesh>(TEXT("SK_Geometry"));
	FSkeletalMeshImportData Lod0;
	Lod0.Points = {FVector(0.0, 0.0, 0.0), FVector(1.0, 0.0, 0.0), FVector(0.0, 1.0, 0.0)};
	FSkeletalMeshImportData Morph;
	Morph.Points = {FVector(0.0, 0.0, 0.5)};
	Lod0.MorphTargets = {Morph};
	Lod0.MorphTargetNames = {TEXT("Smile")};
	// Holds indices into the three points above, kept as a set, so their order carries no meaning.
	Lod0.MorphTargetModifiedPoints = {TSet<uint32>{0, 2, 1}};
	FSkeletalMeshImportData Lod1;
	Lod1.Points = {FVector(0.0, 0.0, 0.0)};
	Mesh->SetLODImportedData(0, Lod0);
	Mesh->SetLODImportedData(1, Lod1);
	const TMap<FString, FString> Before = Records(Mesh);
	EXPECT_EQ(Paths(Mesh), (TArray<FString>{TEXT("$Semantic.Adapter"), TEXT("$Semantic.Graphs"), TEXT("$Semantic.Geometry"), TEXT("$Semantic.ReferenceSkeleton")}));

	// The same three indices, inserted in another order. A set may then iterate differently, so
	// the digest stays equal only if the indices are put into a fixed order first.
	Lod0.MorphTargetModifiedPoints = {TSet<uint32>{2, 1, 0}};
	Lod0.Materials.AddDefaulted();
	Mesh->SetLODImportedData(0, Lod0);
	EXPECT_TRUE(Changed(Before, Records(Mesh)).IsEmpty()) << "set order and material slots are not geometry";

	// Still compared with the first baseline, which holds because the check above found no change.
	// The edit is in the second LOD, so a digest of LOD 0 alone would fail here.
	Lod1.Points[0].Y = 1e-7;
	Mesh->SetLODImportedData(1, Lod1);
	EXPECT_EQ(Changed(Before, Records(Mesh)), TArray<FString>{TEXT("$Semantic.Geometry")}) << "a vertex of LOD 1";
}
