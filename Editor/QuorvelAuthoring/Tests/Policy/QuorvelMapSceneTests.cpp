/*
 * Checks the text that describes a map's scene and the field records a snapshot derives from it.
 * The scene text gives each actor a line, sorted so that the level's actor order has no effect,
 * and DescribeDifference points to the first place where two such texts part. Snapshot stores this
 * text as the baseline of one scene record and adds separate records for actor, component and
 * world settings values. The later tests show which of these a granted map opens, and how
 * read-only numbers get a second, exact record.
 */
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelFiles.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	class QuorvelMapSceneSnapshot : public FQuorvelProtectionFixture
	{
	};

	// Returns null when no path matches. The result points into Info.Fields, so it must not be
	// used once Info is filled again.
	const FQuorvelAssetFieldInfo* FindField(const FQuorvelAssetInfo& Info, const FString& Path)
	{
		return Info.Fields.FindByPredicate([&](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(Path, ESearchCase::IgnoreCase); });
	}
}

TEST(QuorvelMapSceneText, DescribesTheFirstDifferenceWithItsLineAndField)
{
	// The texts differ in the case of one letter. The parts up to the double bar take 21 + 21 + 11
	// = 53 characters and Tags=(" another 7, so the A sits at index 60, counted from 0.
	const FString Expected = TEXT("PersistentLevel.Door|/Script/Engine.Actor|root=none||Tags=(\"A\")\nPersistentLevel.Lamp|x|");
	const FString Current = TEXT("PersistentLevel.Door|/Script/Engine.Actor|root=none||Tags=(\"a\")\nPersistentLevel.Lamp|x|");
	const FString Detail = QuorvelMapScene::DescribeDifference(Expected, Current);
	EXPECT_TRUE(Detail.StartsWith(TEXT("firstTcharDifference=60 expected{sha256Utf8=") + QuorvelFiles::Sha256Text(Expected))) << TCHAR_TO_UTF8(*Detail);
	EXPECT_TRUE(Detail.Contains(TEXT("actorHint=PersistentLevel.Door fieldHint=Tags slice=")));

	struct FCase
	{
		const char* Name;
		int32 Index;
		const TCHAR* Text;
		const TCHAR* Expected;
	};
	// An index past the end still gets hints from the last line: in A|b=1 the actor is A and the
	// field b. Without a bar before the index the place counts as identity or transform, and
	// without a bar on the line the actor is unparsed. The slice writes a newline as two
	// characters, while tchars counts the original text, so abc, newline, def is 7.
	const FCase Cases[] = {
		{"beyond the end", 99, TEXT("A|b=1"), TEXT("tchars=5 actorHint=A fieldHint=b slice=A|b=1")},
		{"no bar before the index", 1, TEXT("Actor|x"), TEXT("tchars=7 actorHint=Actor fieldHint=<identity-or-transform> slice=Actor|x")},
		{"no bar on the line", 3, TEXT("abc\ndef"), TEXT("tchars=7 actorHint=<unparsed> fieldHint=<identity-or-transform> slice=abc\\ndef")},
		{"empty text", 0, TEXT(""), TEXT("tchars=0 actorHint=<unparsed> fieldHint=<identity-or-transform> slice=")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text = QuorvelMapScene::DescribeTextPosition(Case.Index, Case.Text);
		EXPECT_EQ(Text, TEXT("sha256Utf8=") + QuorvelFiles::Sha256Text(Case.Text) + TEXT(" ") + Case.Expected) << Case.Name;
	}
	// When one text is the start of the other, the difference lies at the shorter length, here 3.
	// The 23 characters include the space after the number, so 30 would not pass as 3.
	EXPECT_EQ(QuorvelMapScene::DescribeDifference(TEXT("abc"), TEXT("abcd")).Left(23), TEXT("firstTcharDifference=3 "));
}

TEST_F(QuorvelMapSceneSnapshot, SceneTextNamesEachActorRootAndValueInSortedLines)
{
	UWorld* World = MakeMap(TEXT("/Game/Maps/SceneText"));
	// A plain AActor spawns without a root component, which gives the root=none case.
	AActor* Bare = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform());
	AStaticMeshActor* Mesh = Cast<AStaticMeshActor>(PlaceActor(World));
	ASSERT_NE(Mesh, nullptr);
	// A yaw of 270 lies outside the normalized range, so it shows whether the stored rotation is
	// written or one that was converted on the way.
	Mesh->GetRootComponent()->SetRelativeRotation(FRotator(0.0, 270.0, 0.0));
	const FString Text = QuorvelMapScene::BuildSceneText(World);

	const FString BarePrefix = QuorvelMapScene::ActorLinePrefix(Bare, World);
	EXPECT_TRUE(BarePrefix.StartsWith(TEXT("PersistentLevel.")));
	EXPECT_TRUE(Text.Contains(BarePrefix + TEXT("root=none|")));
	const FString RootIdentity = TEXT("world:") + Mesh->GetRootComponent()->GetPathName(World);
	// Values carry their length in front, as in 4:none or 0: for an empty one, so a bar inside a
	// path cannot be taken for a separator.
	EXPECT_TRUE(Text.Contains(FString::Printf(TEXT("root=present|rootIdentity=%d:%s|rootClass="), RootIdentity.Len(), *RootIdentity))) << TCHAR_TO_UTF8(*Text);
	EXPECT_TRUE(Text.Contains(TEXT("|parentIdentity=4:none|parentClass=0:|socket=4:None|absolute=0,0,0|")));
	// The lengths nest. Each axis of the location takes 6 + 7 = 13 characters, three make 39, and
	// the rotation takes 17 + 16 + 17 = 50. With their prefixes the parts are 42 + 53 + 42 = 137,
	// so any change in how a number is printed also changes the outer lengths.
	EXPECT_TRUE(Text.Contains(TEXT("|relative=137:39:4:X[0]5:3:0.04:Y[0]5:3:0.04:Z[0]5:3:0.050:6:Yaw[0]7:5:270.07:Roll[0]5:3:0.08:Pitch[0]5:3:0.039:4:X[0]5:3:1.0")))
		<< "the relative location, rotation and scale as stored, each number exactly: " << Utf8(Text);
	EXPECT_TRUE(QuorvelMapScene::BuildSceneTextV2(World).Contains(TEXT("|relative=83:0.000000,0.000000,0.000000|0.000000,-89.999997,")))
		<< "the older text's yaw of 270 went through a quaternion";
	EXPECT_FALSE(Text.EndsWith(TEXT("\n")));

	// Lines do not depend on the level's actor order.
	ULevel* Level = World->PersistentLevel;
	const int32 First = Level->Actors.Find(Bare);
	const int32 Second = Level->Actors.Find(Mesh);
	Level->Actors.Swap(First, Second);
	EXPECT_EQ(QuorvelMapScene::BuildSceneText(World), Text);
	// The legacy text puts the transform straight after the prefix, and an actor without a root
	// gets the identity transform there.
	EXPECT_TRUE(QuorvelMapScene::BuildLegacySceneText(World).Contains(BarePrefix + FTransform::Identity.ToString() + TEXT("|")));
}

TEST_F(QuorvelMapSceneSnapshot, GrantedScenesOpenTransformsAndWorldSettingsOnlyThroughTheirFieldRule)
{
	UWorld* World = MakeMap(TEXT("/Game/Maps/SceneFields"));
	AStaticMeshActor* Mesh = Cast<AStaticMeshActor>(PlaceActor(World));
	ASSERT_NE(Mesh, nullptr);
	AWorldSettings* Settings = World->GetWorldSettings();
	ASSERT_NE(Settings, nullptr);
	const FString SettingsKey = MapActorPrefix + MapActorKey(Settings, World) + TEXT(".");

	FQuorvelAssetRule Rule;
	Rule.bPublic = true;
	Rule.bEditable = true;
	// The one field rule names a world setting. The mesh gets none, so what is open on it below
	// follows from the map's grant alone.
	Rule.Fields.AddDefaulted_GetRef().Path = SettingsKey + TEXT("DefaultGameMode");
	FQuorvelAssetInfo Info;
	Snapshot(World, Rule, Info);

	const FQuorvelAssetFieldInfo* Scene = FindField(Info, MapScenePath);
	ASSERT_NE(Scene, nullptr);
	EXPECT_EQ(Scene->Signature, QuorvelMapScene::SignatureV3);
	EXPECT_EQ(Scene->BaselineValue, QuorvelMapScene::BuildSceneText(World));
	EXPECT_TRUE(Scene->bEditable);

	const FString MeshKey = MapActorPrefix + MapActorKey(Mesh, World) + TEXT(".");
	// A component's values sit below its actor's key, under Objects and the component's name.
	const FString ComponentKey = MeshKey + TEXT("Objects.") + Mesh->GetStaticMeshComponent()->GetName() + TEXT(".");
	const FQuorvelAssetFieldInfo* Location = FindField(Info, ComponentKey + TEXT("RelativeLocation"));
	const FQuorvelAssetFieldInfo* Shadow = FindField(Info, ComponentKey + TEXT("CastShadow"));
	const FQuorvelAssetFieldInfo* Tags = FindField(Info, MeshKey + TEXT("Tags"));
	const FQuorvelAssetFieldInfo* GameMode = FindField(Info, SettingsKey + TEXT("DefaultGameMode"));
	const FQuorvelAssetFieldInfo* Gravity = FindField(Info, SettingsKey + TEXT("bGlobalGravitySet"));
	// Checked together first, because the lines below dereference all five.
	ASSERT_TRUE(Location && Shadow && Tags && GameMode && Gravity);
	EXPECT_TRUE(Location->bEditable);
	EXPECT_EQ(Location->OwnerClass, Mesh->GetStaticMeshComponent()->GetClass()->GetPathName());
	EXPECT_EQ(Location->MemberName, FName(TEXT("RelativeLocation")));
	// CastShadow is on the same component as the editable location, so the grant opens the
	// transform and not the component as a whole.
	EXPECT_FALSE(Shadow->bEditable);
	EXPECT_FALSE(Tags->bEditable);
	EXPECT_TRUE(Tags->bPublic);
	EXPECT_TRUE(GameMode->bEditable);
	// Another world setting without a field rule stays closed although the map is editable.
	EXPECT_FALSE(Gravity->bEditable);
	EXPECT_TRUE(Info.MapPackages.Contains(TEXT("/Game/Maps/SceneFields")));

	EXPECT_EQ(FindField(Info, ExactValuePrefix + ComponentKey + TEXT("RelativeLocation")), nullptr) << "an editable record is never compared exactly";

	Rule.bEditable = false;
	Mesh->GetRootComponent()->SetRelativeLocation(FVector(100.0, 0.0, 0.0));
	// Replacing Info ends the use of the pointers found above, so the records are looked up afresh
	// from here on.
	Info = FQuorvelAssetInfo();
	Snapshot(World, Rule, Info);
	EXPECT_FALSE(FindField(Info, SettingsKey + TEXT("DefaultGameMode"))->bEditable) << "a field rule opens nothing in a read-only map";
	EXPECT_FALSE(FindField(Info, ComponentKey + TEXT("RelativeLocation"))->bEditable);
	// Each read-only record of a math structure's numbers is followed by its exact companion.
	const int32 At = Info.Fields.IndexOfByPredicate([&](const FQuorvelAssetFieldInfo& Field) { return Field.Path == ComponentKey + TEXT("RelativeLocation"); });
	// The companion is found by position, directly after its record, so the order of the fields
	// matters and not merely their presence.
	ASSERT_TRUE(Info.Fields.IsValidIndex(At + 1));
	const FQuorvelAssetFieldInfo& Companion = Info.Fields[At + 1];
	EXPECT_EQ(Companion.Path, ExactValuePrefix + ComponentKey + TEXT("RelativeLocation"));
	EXPECT_EQ(Companion.Signature, ExactValueSignature);
	EXPECT_EQ(Companion.BaselineValue.Len(), 64);
	EXPECT_TRUE(Companion.bPublic);
	EXPECT_FALSE(Companion.bEditable);
	EXPECT_EQ(FindField(Info, ExactValuePrefix + MeshKey + TEXT("Tags")), nullptr) << "names print exactly";
	// The move is too small for the printed value: 100.0000004 is still 100.000000 at six
	// decimals. The normal baseline therefore stays equal, and only the exact companion reveals
	// the change.
	Mesh->GetRootComponent()->SetRelativeLocation(FVector(100.0 + 4e-7, 0.0, 0.0));
	// A second Info is used because Companion still refers into the first one.
	FQuorvelAssetInfo Moved;
	Snapshot(World, Rule, Moved);
	EXPECT_EQ(FindField(Moved, ComponentKey + TEXT("RelativeLocation"))->BaselineValue, FindField(Info, ComponentKey + TEXT("RelativeLocation"))->BaselineValue);
	EXPECT_NE(FindField(Moved, Companion.Path)->BaselineValue, Companion.BaselineValue);
}
