/*
 * Checks how a map is compared with a published record of itself, and fixes the refusal texts that
 * a rejected change must produce. A fixture builds a map with one mesh actor, captures it, and
 * each of its tests then edits the live world and asks for the verdict again. The order of
 * publish, edit and validate matters, because the captured state is what later edits are judged
 * against. World, record and last error are shared inside a test, so a change is usually undone
 * and validated once more before the next one. A separate test compares body instances directly,
 * without a map.
 */
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelPolicyTestTypes.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/Level.h"
#include "Engine/LevelStreaming.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Materials/MaterialInterface.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "PhysicsEngine/BodyInstance.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "WorldPartition/WorldPartition.h"
#include "WorldPartition/WorldPartitionHandle.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
	using namespace QuorvelAssetPolicy;

	// A host map with one placed mesh actor, published with its fresh snapshot.
	class QuorvelMapSceneValidation : public FQuorvelProtectionFixture
	{
	protected:
		// Captures the world as it stands now, so edits made before the call become the expected
		// state and only later ones can count as changes. bEditable grants the scene as a whole,
		// while GrantedFields adds single record paths, such as one built by SettingsField.
		void Publish(bool bEditable, const TArray<FString>& GrantedFields = {})
		{
			FQuorvelAssetRule Rule;
			Rule.bPublic = true;
			Rule.bEditable = bEditable;
			for (const FString& Path : GrantedFields)
			{
				Rule.Fields.AddDefaulted_GetRef().Path = Path;
			}
			Snapshot(World, Rule, Record);
		}

		// The reference points into Record.Fields, so it holds only until that array is refilled
		// or resized. A record without a scene entry stops the run at the check instead of
		// returning something unusable.
		FQuorvelAssetFieldInfo& SceneRecord()
		{
			FQuorvelAssetFieldInfo* Scene = Record.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == MapScenePath; });
			check(Scene != nullptr);
			return *Scene;
		}

		// Clears Error first, so that a text left by an earlier refusal cannot satisfy the next
		// assertion. Inside the fixture this method hides the policy's function of the same name,
		// which is why tests that want the whole policy check write QuorvelAssetPolicy::Validate.
		bool Validate()
		{
			Error.Reset();
			return ValidateMapScene(World, Record, *Contract, Error);
		}

		// Without a name the engine picks a unique one, so a test that expects a certain path in
		// an error either passes a name or asks the actor for its path.
		AStaticMeshActor* PlaceMesh(const TCHAR* Name = nullptr)
		{
			FActorSpawnParameters Parameters;
			if (Name != nullptr)
			{
				Parameters.Name = FName(Name);
			}
			return World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), Parameters);
		}

		// Published for instantiation only: every member listed is read-only.
		void OpenMeshActorClass()
		{
			// ActorGuid and ActorLabel are protected here even though a placed actor gets its own;
			// the basic-shapes test sets both on a new actor and still expects it to pass.
			PublishInstantiable(AStaticMeshActor::StaticClass(), {TEXT("Tags"), TEXT("InitialLifeSpan"), TEXT("RootComponent"), TEXT("ActorGuid"), TEXT("ActorLabel")});
		}

		// Gives the record path of one world settings member. The same string serves as a grant
		// for Publish and as the expected part of a refusal. It reads the settings actor when
		// called, so call it while the world still has one.
		FString SettingsField(const TCHAR* Member) const
		{
			return MapActorPrefix + MapActorKey(World->GetWorldSettings(), World) + TEXT(".") + Member;
		}

		// The name Door_2 is part of expected hints such as actorHint=PersistentLevel.Door_2, so
		// renaming the actor breaks those assertions. Nothing is published here: each test must
		// fill Record before its first Validate.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			World = MakeMap(TEXT("/Game/Maps/Checked"));
			Existing = PlaceMesh(TEXT("Door_2"));
		}

		// The helpers read this at each call, so a test may point it at another map before
		// publishing, as the partitioned one does. Existing then still belongs to the first map.
		UWorld* World = nullptr;
		// Some tests take this actor out of the level and put the same object back, to make it
		// absent from a baseline and then new to it.
		AStaticMeshActor* Existing = nullptr;
		// The expected state, held by value: editing it changes what the Validate helper compares
		// with, and nothing in the contract.
		FQuorvelAssetInfo Record;
		// The Validate helper resets this itself; tests that call the policy's check directly
		// reset it beforehand.
		FString Error;
	};
}

TEST_F(QuorvelMapSceneValidation, ReadOnlyScenesRefuseMovesAndNameTheFirstDifference)
{
	Publish(false);
	ASSERT_TRUE(Validate()) << Utf8(Error);
	Existing->GetRootComponent()->SetRelativeLocation(FVector(5.0, 0.0, 0.0));
	ASSERT_FALSE(Validate());
	// The prefix ends before the position of the difference, which depends on the whole scene
	// text. The hint naming the actor and field is checked separately.
	const FString Expected = FString(SceneReadOnly) + Record.ObjectPath + TEXT(" [sourceWorld=") + World->GetPathName() + TEXT(" worldType=2 firstTcharDifference=");
	EXPECT_TRUE(Error.StartsWith(Expected, ESearchCase::CaseSensitive)) << Utf8(Error);
	EXPECT_TRUE(Error.Contains(TEXT("actorHint=PersistentLevel.Door_2 fieldHint=relative"))) << Utf8(Error);

	// The actor is still moved at this point, yet the expected error speaks only of the signature:
	// an unknown signature is refused before any content is compared.
	SceneRecord().Signature = TEXT("QuorvelMapScene.v9");
	EXPECT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(UnsupportedSceneSignature) + TEXT("QuorvelMapScene.v9 :: ") + Record.ObjectPath));
}

// A read-only scene compares its numbers exactly: a move that six decimals hide is refused, of the
// root by the scene text and of any other component by its records' exact companions, whether the
// check takes its own snapshot or the policy's check hands it one.
TEST_F(QuorvelMapSceneValidation, ReadOnlyScenesRefuseMovesThatSixDecimalsHide)
{
	USceneComponent* Root = Existing->GetRootComponent();
	USceneComponent* Lamp = NewObject<USceneComponent>(Existing, TEXT("Lamp"));
	Lamp->SetupAttachment(Root);
	Existing->AddInstanceComponent(Lamp);
	const FVector Location(100.0, -50.0, 25.0);
	const FRotator Rotation(10.0, 20.0, 30.0);
	const FVector Scale(1.0);
	// Sets all three parts each time, so a case differs from the baseline in exactly the one part
	// it changes.
	auto Place = [&](USceneComponent* Component, const FVector& NewLocation, const FRotator& NewRotation, const FVector& NewScale) {
		Component->SetRelativeLocation(NewLocation);
		Component->SetRelativeRotation(NewRotation);
		Component->SetRelativeScale3D(NewScale);
	};
	// What six decimals show of the scene: the records' texts.
	auto RoundedTexts = [&] {
		FQuorvelAssetInfo Rounded;
		SnapshotMapScene(World, FQuorvelAssetRule(), Rounded, ESceneText::Omit);
		FString Text;
		for (const FQuorvelAssetFieldInfo& Field : Rounded.Fields)
		{
			// Exact values are left blank and only their paths kept, since their digits would
			// reveal the move. Two equal texts therefore show that the rounded values alone cannot
			// tell the scenes apart.
			Text += TEXT("\n") + Field.Path + TEXT("=") + (IsExactValuePath(Field.Path) ? FString() : Field.BaselineValue);
		}
		return Text;
	};
	Place(Root, Location, Rotation, Scale);
	Place(Lamp, Location, Rotation, Scale);
	// The published record is copied into Record, so the helper and the policy's own check are
	// judged against the same capture.
	Record = PublishSnapshot(World, false);
	const FString Rounded = RoundedTexts();
	ASSERT_TRUE(Validate()) << Utf8(Error);
	ASSERT_TRUE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Utf8(Error);

	// One float step from 1.0 and 4e-7 both print as their neighbours do with six decimals.
	const double Step = std::nextafter(1.0f, 2.0f);
	const FString SceneRefusal = FString(SceneReadOnly) + Record.ObjectPath + TEXT(" [sourceWorld=");
	// GetPathName stops at the actor and yields just Lamp, so the prefix ends in ".Objects.Lamp."
	// and each case adds the member's name.
	const FString LampRecords = FString(ProtectedSceneFieldChanged) + MapActorPrefix + MapActorKey(Existing, World) + TEXT(".Objects.") + Lamp->GetPathName(Existing) + TEXT(".");
	struct FCase
	{
		const char* Name;
		USceneComponent* Component;
		FVector Location;
		FRotator Rotation;
		FVector Scale;
		FString Expected;
	};
	// Every step is below half a unit of the sixth decimal. 100.0 + 4e-7 is 100.0000004 and prints
	// as 100.000000; one float step above 1.0 is about 1.00000012 and prints as 1.000000. The
	// cases for the root expect the refusal of the whole scene text, those for Lamp the path of a
	// single record.
	const FCase Cases[] = {
		{"root location by 4e-7", Root, Location + FVector(4e-7, 0.0, 0.0), Rotation, Scale, SceneRefusal},
		{"root rotation by 4e-7", Root, Location, Rotation + FRotator(0.0, 0.0, 4e-7), Scale, SceneRefusal},
		{"root scale by one float step", Root, Location, Rotation, FVector(1.0, Step, 1.0), SceneRefusal},
		{"component location by 4e-7", Lamp, Location + FVector(0.0, 0.0, -4e-7), Rotation, Scale, LampRecords + TEXT("RelativeLocation [expected{")},
		{"component rotation by 4e-7", Lamp, Location, Rotation + FRotator(4e-7, 0.0, 0.0), Scale, LampRecords + TEXT("RelativeRotation [expected{")},
		{"component scale by one float step", Lamp, Location, Rotation, FVector(Step, 1.0, 1.0), LampRecords + TEXT("RelativeScale3D [expected{")},
	};
	for (const FCase& Case : Cases)
	{
		Place(Case.Component, Case.Location, Case.Rotation, Case.Scale);
		// A change visible in six decimals would prove nothing about the exact comparison, so the
		// test stops here if a case is too coarse.
		ASSERT_EQ(Utf8(RoundedTexts()), Utf8(Rounded)) << Case.Name << ": six decimals hide the move";
		EXPECT_FALSE(Validate()) << Case.Name;
		EXPECT_TRUE(Error.StartsWith(Case.Expected, ESearchCase::CaseSensitive)) << Case.Name << ": " << Utf8(Error);
		Error.Reset();
		EXPECT_FALSE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Case.Name;
		EXPECT_TRUE(Error.StartsWith(Case.Expected, ESearchCase::CaseSensitive)) << Case.Name << " through the policy's check: " << Utf8(Error);

		// Sets the original values again instead of subtracting the step, because an exact
		// comparison would also catch a rounding remainder left by adding and subtracting.
		Place(Case.Component, Location, Rotation, Scale);
		EXPECT_TRUE(Validate()) << Case.Name << " undone: " << Utf8(Error);
		Error.Reset();
		EXPECT_TRUE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Case.Name << " undone: " << Utf8(Error);
	}
}

// A baseline published by an older version is compared with a text of its own version and has no
// exact companions: it still passes while the scene is unchanged, keeps its six decimals (a move
// they hide passes, as it did when it was published) and refuses a move they show.
TEST_F(QuorvelMapSceneValidation, OlderSceneVersionsCompareAsTheyWerePublished)
{
	USceneComponent* Root = Existing->GetRootComponent();
	const FVector Location(100.0, 0.0, 0.0);
	struct FVersion
	{
		// Signature and builder belong together: the signature decides how the check reads the
		// baseline, so a text built in another version's form would not match.
		const TCHAR* Signature;
		FString (*Text)(UWorld*);
	};
	const FVersion Versions[] = {
		{QuorvelMapScene::SignatureV2, &QuorvelMapScene::BuildSceneTextV2},
		{QuorvelMapScene::SignatureV1, &QuorvelMapScene::BuildLegacySceneText},
	};
	for (const FVersion& Version : Versions)
	{
		// The previous round ends with the actor at X = 105, so it goes back to 100 before the
		// next capture.
		Root->SetRelativeLocation(Location);
		// Starts the round without the record of the version tested before.
		Contract->AssetPolicies.Reset();
		FQuorvelAssetInfo& Published = PublishSnapshot(World, false);
		// The edits go through a reference, so the published record itself takes the older form.
		// Removal comes before the search below because it shifts the array's elements and would
		// leave a pointer found earlier on the wrong one. The copy into Record comes last, so both
		// checks see the finished baseline.
		Published.Fields.RemoveAll([](const FQuorvelAssetFieldInfo& Field) { return IsExactValuePath(Field.Path); });
		FQuorvelAssetFieldInfo* Scene = Published.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == MapScenePath; });
		ASSERT_NE(Scene, nullptr);
		Scene->Signature = Version.Signature;
		Scene->BaselineValue = Version.Text(World);
		Record = Published;
		const std::string Name = Utf8(Version.Signature);

		EXPECT_TRUE(Validate()) << Name << ": " << Utf8(Error);
		Error.Reset();
		EXPECT_TRUE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Name << ": " << Utf8(Error);
		// X becomes 100.0000004, which six decimals still write as 100.000000, so both checks
		// pass. The later move to 105.0 changes the text and is refused through the scene text.
		Root->SetRelativeLocation(Location + FVector(4e-7, 0.0, 0.0));
		EXPECT_TRUE(Validate()) << Name << ": " << Utf8(Error);
		Error.Reset();
		EXPECT_TRUE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Name << ": " << Utf8(Error);
		Root->SetRelativeLocation(Location + FVector(5.0, 0.0, 0.0));
		EXPECT_FALSE(Validate()) << Name;
		EXPECT_TRUE(Error.StartsWith(FString(SceneReadOnly) + Record.ObjectPath + TEXT(" [sourceWorld="), ESearchCase::CaseSensitive)) << Name << ": " << Utf8(Error);
		Error.Reset();
		EXPECT_FALSE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << Name;
		EXPECT_TRUE(Error.StartsWith(FString(SceneReadOnly) + Record.ObjectPath + TEXT(" [sourceWorld="), ESearchCase::CaseSensitive)) << Name << ": " << Utf8(Error);
	}
}

// The policy's own check takes the snapshot it compares, without the scene identity text where the
// scene is granted: a read-only scene still compares that text, and a granted one takes a move.
TEST_F(QuorvelMapSceneValidation, ThePolicyCheckComparesTheSceneTextOnlyOfAReadOnlyScene)
{
	for (const bool bGranted : {false, true})
	{
		// Undoes the move of the first round. Otherwise the second round would publish the actor
		// at X = 5, the move below would change nothing, and the granted case would pass without
		// testing anything.
		Existing->GetRootComponent()->SetRelativeLocation(FVector::ZeroVector);
		Contract->AssetPolicies.Reset();
		const FQuorvelAssetInfo& Published = PublishSnapshot(World, bGranted);
		Error.Reset();
		EXPECT_TRUE(QuorvelAssetPolicy::Validate(World, *Contract, Error)) << "granted " << bGranted << ": " << Utf8(Error);
		Existing->GetRootComponent()->SetRelativeLocation(FVector(5.0, 0.0, 0.0));
		Error.Reset();
		// The flag is also the expected verdict: the same move of 5 units fails with false and
		// passes with true.
		EXPECT_EQ(QuorvelAssetPolicy::Validate(World, *Contract, Error), bGranted) << "granted " << bGranted << ": " << Utf8(Error);
		if (!bGranted)
		{
			EXPECT_TRUE(Error.StartsWith(FString(SceneReadOnly) + Published.ObjectPath + TEXT(" [sourceWorld="), ESearchCase::CaseSensitive)) << Utf8(Error);
			EXPECT_TRUE(Error.Contains(TEXT("actorHint=PersistentLevel.Door_2 fieldHint=relative"))) << Utf8(Error);
		}
	}
}

TEST_F(QuorvelMapSceneValidation, GrantedScenesTakeMovesAndDeletionsAndJudgeNewActors)
{
	Publish(true);
	Existing->GetRootComponent()->SetRelativeLocation(FVector(5.0, 0.0, 0.0));
	Existing->GetRootComponent()->SetRelativeScale3D(FVector(2.0, 2.0, 2.0));
	EXPECT_TRUE(Validate()) << Utf8(Error);
	// For the check, an actor missing from the level is a deletion, which a granted scene accepts
	// although the baseline still lists it.
	World->PersistentLevel->RemoveActor(Existing);
	EXPECT_TRUE(Validate()) << Utf8(Error);

	// Spawned after Publish, so the baseline does not know it and it is judged by its class. The
	// class is not open yet and is named in the refusal; once OpenMeshActorClass has run, the same
	// actor passes without a new capture.
	AStaticMeshActor* Placed = PlaceMesh();
	ASSERT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(ClassNotInstantiable) + Placed->GetPathName() + TEXT(" :: ") + AStaticMeshActor::StaticClass()->GetPathName()));
	OpenMeshActorClass();
	EXPECT_TRUE(Validate()) << Utf8(Error);

	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		TFunction<void()> Undo;
		FString Expected;
	};
	UStaticMeshComponent* Mesh = Placed->GetStaticMeshComponent();
	const FString MeshPath = Mesh->GetPathName();
	// Each case breaks one protected member and expects its exact path: actor members follow the
	// actor's path, component members the component's, and nested ones are dotted as in
	// BodyInstance.CollisionEnabled. Undo must restore the template's value, since the loop
	// validates again and the next case expects only its own refusal. The lambdas capture by
	// reference, so Placed and Mesh must stay in scope until the loop ends.
	const FCase Cases[] = {
		{"tags", [&] { Placed->Tags.Add(FName(TEXT("Boss"))); }, [&] { Placed->Tags.Reset(); }, FString(NewActorProtectedMember) + Placed->GetPathName() + TEXT(" :: Tags")},
		{"shadow", [&] { Mesh->CastShadow = false; }, [&] { Mesh->CastShadow = true; }, FString(NewActorProtectedComponentMember) + MeshPath + TEXT(" :: CastShadow")},
		{"collision", [&] { Mesh->BodyInstance.CollisionEnabled = 0; }, [&] { Mesh->BodyInstance.CollisionEnabled = 3; },
			FString(NewActorProtectedComponentMember) + MeshPath + TEXT(" :: BodyInstance.CollisionEnabled")},
	};
	for (const FCase& Case : Cases)
	{
		Case.Change();
		EXPECT_FALSE(Validate()) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name;
		Case.Undo();
		EXPECT_TRUE(Validate()) << Case.Name << ": " << Utf8(Error);
	}
}

// In a granted scene a host actor keeps exactly its components: one added to it is outside its
// template, and one destroyed takes its protected values with it unless its records are granted.
TEST_F(QuorvelMapSceneValidation, GrantedScenesKeepEachHostActorsComponents)
{
	// Added before Publish, so it counts as one of the host actor's components; Extra comes after
	// it and does not.
	UStaticMeshComponent* Lamp = NewObject<UStaticMeshComponent>(Existing, TEXT("Lamp"));
	Existing->AddInstanceComponent(Lamp);
	Publish(true);
	ASSERT_TRUE(Validate()) << Utf8(Error);

	UStaticMeshComponent* Extra = NewObject<UStaticMeshComponent>(Existing, TEXT("Extra"));
	Existing->AddInstanceComponent(Extra);
	EXPECT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(ComponentOutsideTemplate) + Extra->GetPathName()));
	Extra->DestroyComponent();
	EXPECT_TRUE(Validate()) << Utf8(Error);

	// Built while Lamp still exists inside the actor, because the path is read from the component
	// itself.
	const FString LampRecords = MapActorPrefix + MapActorKey(Existing, World) + TEXT(".Objects.") + Lamp->GetPathName(Existing) + TEXT(".");
	Lamp->DestroyComponent();
	EXPECT_FALSE(Validate());
	EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + LampRecords, ESearchCase::CaseSensitive)) << Utf8(Error);
	// A component that is gone shows up as a current side with empty value, owner class and
	// signature and the member name None, while the expected side keeps what was published.
	EXPECT_TRUE(Error.Contains(TEXT("} current{value= ownerClass= memberName=None signature=}]"), ESearchCase::CaseSensitive)) << Utf8(Error);
	for (FQuorvelAssetFieldInfo& Field : Record.Fields)
	{
		// Grants the records of Lamp alone and leaves grants that other fields already have. With
		// every record of the component editable, its disappearance changes nothing protected.
		Field.bEditable = Field.bEditable || Field.Path.StartsWith(LampRecords);
	}
	EXPECT_TRUE(Validate()) << "a record that grants the component lets it go: " << Utf8(Error);
}

TEST_F(QuorvelMapSceneValidation, AnActorNamedLikeASubLevelLineIsStillNew)
{
	Publish(true);
	// A sub-level line holds "PersistentLevel.Door_2|<class>|" inside it, not at its start.
	FQuorvelAssetFieldInfo& Scene = SceneRecord();
	World->PersistentLevel->RemoveActor(Existing);
	// The baseline now holds one line, in which this actor's own prefix follows "/Game/Sub.Sub:".
	// Looking for the prefix anywhere in the text would take Door_2 for a known actor; the refusal
	// below shows that it must begin a line.
	Scene.BaselineValue = TEXT("/Game/Sub.Sub:") + QuorvelMapScene::ActorLinePrefix(Existing, World) + TEXT("root=none|");
	World->PersistentLevel->AddActor(Existing);
	EXPECT_FALSE(Validate());
	EXPECT_TRUE(Error.StartsWith(ClassNotInstantiable, ESearchCase::CaseSensitive)) << Utf8(Error);
}

TEST_F(QuorvelMapSceneValidation, SubLevelActorsTakePartWhileTheSceneIsCheckedAndANamesakeIsNew)
{
	UWorld* Sub = MakeMap(TEXT("/Game/Maps/Checked_Sub"));
	FActorSpawnParameters Parameters;
	Parameters.Name = TEXT("Door_2");
	AStaticMeshActor* SubDoor = Sub->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(), Parameters);
	ULevelStreaming* Streaming = NewObject<ULevelStreaming>(World);
	Streaming->SetWorldAssetByPackageName(TEXT("/Game/Maps/Checked_Sub"));
	World->AddStreamingLevel(Streaming);
	// With the persistent Door_2 taken out, the capture knows that name only from the sub-level.
	World->PersistentLevel->RemoveActor(Existing);
	Publish(false);
	// A sub-level actor is listed under its full object path, unlike an actor of the persistent
	// level, whose hint starts with PersistentLevel. That is what keeps two actors called Door_2
	// apart.
	const FString SubLine = SubDoor->GetPathName() + TEXT("|") + AStaticMeshActor::StaticClass()->GetPathName() + TEXT("|root=present|");
	EXPECT_TRUE(SceneRecord().BaselineValue.StartsWith(SubLine, ESearchCase::CaseSensitive)) << Utf8(SceneRecord().BaselineValue);
	EXPECT_TRUE(Record.Fields.ContainsByPredicate([&](const FQuorvelAssetFieldInfo& Field) { return Field.Path == MapActorPrefix + SubDoor->GetPathName() + TEXT(".Tags"); }));
	EXPECT_EQ(World->GetLevels(), TArray<ULevel*>{World->PersistentLevel}) << "the capture takes out the sub-level it brought in";
	EXPECT_TRUE(Validate()) << Utf8(Error);
	SubDoor->GetRootComponent()->SetRelativeLocation(FVector(5.0, 0.0, 0.0));
	ASSERT_FALSE(Validate());
	EXPECT_TRUE(Error.Contains(TEXT("actorHint=") + SubDoor->GetPathName() + TEXT(" fieldHint=relative"))) << Utf8(Error);
	// Back to the captured position, so that the next capture does not include the move.
	SubDoor->GetRootComponent()->SetRelativeLocation(FVector::ZeroVector);

	// The persistent level's actor of the sub-level actor's name and class is not in the baseline.
	Publish(true);
	World->PersistentLevel->AddActor(Existing);
	EXPECT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(ClassNotInstantiable) + Existing->GetPathName() + TEXT(" :: ") + AStaticMeshActor::StaticClass()->GetPathName()));

	// A sub-level the world held before the check stays in it.
	World->FlushLevelStreaming();
	// The namesake is still in the level, so the verdict stays a refusal. What counts here is the
	// level list afterwards: the check removes a sub-level only if it brought it in itself.
	EXPECT_FALSE(Validate());
	EXPECT_EQ(World->GetLevels(), (TArray<ULevel*>{World->PersistentLevel, Sub->PersistentLevel}));
}

TEST_F(QuorvelMapSceneValidation, WorldSettingsChangeOnlyThroughTheirGrant)
{
	AWorldSettings* Settings = World->GetWorldSettings();
	ASSERT_NE(Settings, nullptr);
	Publish(true);
	// The scene is granted as a whole, but that does not reach the members of the world settings,
	// so this assignment is refused.
	Settings->DefaultGameMode = AGameModeBase::StaticClass();
	ASSERT_FALSE(Validate());
	EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + SettingsField(TEXT("DefaultGameMode")) + TEXT(" [expected{value= ownerClass="), ESearchCase::CaseSensitive))
		<< Utf8(Error);

	// Cleared before the second capture, so the baseline again has no game mode and the same
	// assignment is a real change, this time covered by its grant.
	Settings->DefaultGameMode = nullptr;
	Publish(true, {SettingsField(TEXT("DefaultGameMode"))});
	Settings->DefaultGameMode = AGameModeBase::StaticClass();
	EXPECT_TRUE(Validate()) << Utf8(Error);
	// DefaultGameMode still differs from the baseline and is accepted; the refusal names only this
	// second member, so a grant does not spread to its neighbours.
	Settings->bGlobalGravitySet = true;
	EXPECT_FALSE(Validate());
	EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + SettingsField(TEXT("bGlobalGravitySet")), ESearchCase::CaseSensitive)) << Utf8(Error);

	// Takes the actor out of the level and clears the level's own pointer to it. A granted scene
	// accepts the deletion of a mesh actor, but missing world settings get a refusal of their own.
	World->PersistentLevel->RemoveActor(Settings);
	World->PersistentLevel->SetWorldSettings(nullptr);
	EXPECT_FALSE(Validate());
	EXPECT_TRUE(Error.StartsWith(WorldSettingsReplaced, ESearchCase::CaseSensitive)) << Utf8(Error);
}

TEST(QuorvelBodyInstance, TemplateValuesAndEngineDerivedVelocitiesPass)
{
	FBodyInstance Template;
	FBodyInstance Actual;
	FString Name;
	EXPECT_TRUE(CompareBodyInstance(Actual, Template, nullptr, Name));

	// Without overrides the editor shows the project's velocities; they are not changes.
	Actual.MaxAngularVelocity = Template.GetMaxAngularVelocityInRadians() * 57.295776f;
	Actual.MaxDepenetrationVelocity = UPhysicsSettings::Get()->MaxDepenetrationVelocity;
	EXPECT_TRUE(CompareBodyInstance(Actual, Template, nullptr, Name)) << Utf8(Name);
	// With the override on, the velocity is no longer excused as a project value. Flag and
	// velocity both differ from the template now, and the flag is the name reported.
	Actual.bOverrideMaxAngularVelocity = true;
	Actual.MaxAngularVelocity = 10.0f;
	EXPECT_FALSE(CompareBodyInstance(Actual, Template, nullptr, Name));
	EXPECT_EQ(Utf8(Name), "bOverrideMaxAngularVelocity");

	// With the mesh's own collision the expected profile is the mesh's.
	FBodyInstance FromMesh;
	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	Mesh->CreateBodySetup();
	// Mesh body and FromMesh both hold 1, so the comparison passes when the mesh is given. With
	// nullptr the template's own value is expected instead, and the same body is refused at
	// CollisionEnabled.
	Mesh->GetBodySetup()->DefaultInstance.CollisionEnabled = 1;
	FromMesh.CollisionEnabled = 1;
	EXPECT_TRUE(CompareBodyInstance(FromMesh, Template, Mesh, Name)) << Utf8(Name);
	EXPECT_FALSE(CompareBodyInstance(FromMesh, Template, nullptr, Name));
	EXPECT_EQ(Utf8(Name), "CollisionEnabled");
}

namespace
{
	// Engine content stays for the process, so an earlier test may have made it already.
	template <typename T>
	T* EngineAsset(const TCHAR* PackageName, const TCHAR* Name)
	{
		// CreatePackage returns a package that already has this name, so a second call finds the
		// object the first one made. RF_Standalone keeps that object through garbage collection
		// even when nothing refers to it.
		UPackage* Package = CreatePackage(PackageName);
		T* Existing = FindObject<T>(Package, Name);
		return Existing != nullptr ? Existing : NewObject<T>(Package, Name, RF_Public | RF_Standalone);
	}
}

TEST_F(QuorvelMapSceneValidation, BasicShapesPlaceWhileTheirActorKeepsItsTemplate)
{
	// The editor's basic-shape sphere: the engine's mesh with the basic-shape material.
	UStaticMesh* Sphere = EngineAsset<UStaticMesh>(TEXT("/Engine/BasicShapes/Sphere"), TEXT("Sphere"));
	UMaterial* Material = EngineAsset<UMaterial>(TEXT("/Engine/BasicShapes/BasicShapeMaterial"), TEXT("BasicShapeMaterial"));
	// The mesh's folder has to be an allowed root; the same placement is refused at StaticMesh
	// further down, once the roots are emptied.
	Contract->AllowedAssetRoots.Add(TEXT("/Engine/BasicShapes/"));
	OpenMeshActorClass();
	Publish(false);
	// Placed as the editor places it: with an identity and a label of its own.
	AStaticMeshActor* Placed = PlaceMesh();
	Placed->SetActorGuid(FGuid(0x5E0u, 1u, 2u, 3u));
	Placed->SetActorLabel(TEXT("Sphere"));
	UStaticMeshComponent* Mesh = Placed->GetStaticMeshComponent();
	Mesh->SetStaticMesh(Sphere);
	Mesh->OverrideMaterials = {Material};
	ASSERT_FALSE(Validate()) << "a read-only scene takes no new actor";
	EXPECT_TRUE(Error.StartsWith(FString(SceneReadOnly) + Record.ObjectPath, ESearchCase::CaseSensitive)) << Utf8(Error);

	// Taken out during the capture and put back after it, so the actor is missing from the
	// baseline and is judged as new. Captured in place, it would count as a host actor instead.
	World->PersistentLevel->RemoveActor(Placed);
	Publish(true);
	World->PersistentLevel->AddActor(Placed);
	ASSERT_TRUE(Validate()) << Utf8(Error);
	// Mesh is the actor's root, so these calls move, turn and scale the whole actor, which a new
	// actor is free to do.
	Mesh->SetRelativeLocation(FVector(10.0, 20.0, 0.0));
	Mesh->SetRelativeRotation(FRotator(0.0, 45.0, 0.0));
	Mesh->SetRelativeScale3D(FVector(3.0, 3.0, 3.0));
	EXPECT_TRUE(Validate()) << Utf8(Error);

	// Only the published basic-shape material goes with a basic-shape mesh.
	UMaterial* Other = EngineAsset<UMaterial>(TEXT("/Engine/BasicShapes/Other"), TEXT("Other"));
	// Other lies under the same allowed root as the right material and is still refused, so an
	// allowed folder is not enough for an override material.
	Mesh->OverrideMaterials = {Other};
	EXPECT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(NewActorProtectedComponentMember) + Mesh->GetPathName() + TEXT(" :: OverrideMaterials")));
	Mesh->OverrideMaterials = {Material};
	Contract->AllowedAssetRoots.Reset();
	EXPECT_FALSE(Validate()) << "a mesh the scene may not use";
	EXPECT_EQ(Utf8(Error), Utf8(FString(NewActorProtectedComponentMember) + Mesh->GetPathName() + TEXT(" :: StaticMesh")));
	Contract->AllowedAssetRoots.Add(TEXT("/Engine/BasicShapes/"));

	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		TFunction<void()> Undo;
		FString Expected;
	};
	// A component made inside the actor is the actor's own from then on.
	UActorComponent* Added = nullptr;
	// Added is filled by the last case's Change and read by its Undo through the same reference,
	// so Change has to run first.
	const FCase Cases[] = {
		{"life span", [&] { Placed->InitialLifeSpan = 5.0f; }, [&] { Placed->InitialLifeSpan = 0.0f; },
			FString(NewActorProtectedMember) + Placed->GetPathName() + TEXT(" :: InitialLifeSpan")},
		{"a new root", [&] { Placed->SetRootComponent(NewObject<USceneComponent>(Placed, TEXT("NewRoot"))); },
			[&] {
				// The new root must be dropped while it is still the root: after
				// SetRootComponent(Mesh), GetRootComponent would return Mesh and the wrong
				// component would be removed.
				Placed->RemoveOwnedComponent(Placed->GetRootComponent());
				Placed->SetRootComponent(Mesh);
			},
			FString(NewActorProtectedMember) + Placed->GetPathName() + TEXT(" :: RootComponent")},
		{"an added component", [&] { Added = NewObject<UStaticMeshComponent>(Placed, TEXT("Box")); }, [&] { Placed->RemoveOwnedComponent(Added); },
			FString(ComponentOutsideTemplate) + Placed->GetPathName() + TEXT(".Box")},
	};
	for (const FCase& Case : Cases)
	{
		Case.Change();
		EXPECT_FALSE(Validate()) << Case.Name;
		EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name;
		Case.Undo();
		EXPECT_TRUE(Validate()) << Case.Name << ": " << Utf8(Error);
	}
}

// A host Blueprint actor placed unchanged in a granted scene is its class's template: the root its
// construction script makes is class-defined, so the protected RootComponent member holds, and the
// component keeps its node template's values. Changing one of them is refused.
TEST_F(QuorvelMapSceneValidation, APlacedHostBlueprintActorKeepsItsConstructionScriptTemplates)
{
	UBlueprint* Lantern = MakeBlueprint(TEXT("/Game/Maps/BP_Lantern"), AActor::StaticClass());
	Lantern->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Lantern);
	USCS_Node* Body = Lantern->SimpleConstructionScript->CreateNode(UStaticMeshComponent::StaticClass(), FName(TEXT("Body")));
	UStaticMeshComponent* BodyTemplate = NewObject<UStaticMeshComponent>(Lantern, FName(TEXT("Body_Template")));
	// Differs from the component class's own default, so the check can pass only by taking its
	// expected value from the node template.
	BodyTemplate->CastShadow = false;
	Body->ComponentTemplate = BodyTemplate;
	Lantern->SimpleConstructionScript->AddNode(Body);
	// Collection is skipped during compilation because the test holds these objects through plain
	// pointers, which do not keep them alive.
	FKismetEditorUtilities::CompileBlueprint(Lantern, EBlueprintCompileOptions::SkipGarbageCollection, nullptr);
	ASSERT_EQ(Lantern->Status, BS_UpToDate);
	PublishInstantiable(Lantern->GeneratedClass, {TEXT("RootComponent")});
	Publish(true);

	// The cast picks the overload that takes a transform; a bare nullptr would fit more than one
	// SpawnActor.
	AActor* Placed = World->SpawnActor(Lantern->GeneratedClass, static_cast<const FTransform*>(nullptr));
	ASSERT_NE(Placed, nullptr);
	UStaticMeshComponent* Made = Cast<UStaticMeshComponent>(Placed->GetRootComponent());
	ASSERT_NE(Made, nullptr);
	EXPECT_TRUE(IsClassDefinedComponent(Made, Placed));
	EXPECT_TRUE(Validate()) << Utf8(Error);

	// True is the default of the component class, yet it is refused here because the node template
	// says false.
	Made->CastShadow = true;
	EXPECT_FALSE(Validate());
	EXPECT_EQ(Utf8(Error), Utf8(FString(NewActorProtectedComponentMember) + Made->GetPathName() + TEXT(" :: CastShadow")));
	Made->CastShadow = false;
	EXPECT_TRUE(Validate()) << Utf8(Error);
}

TEST_F(QuorvelMapSceneValidation, AProtectedStringChangedOnlyInCaseIsAChange)
{
	AQuorvelPolicyTestSign* Sign = World->SpawnActor<AQuorvelPolicyTestSign>(AQuorvelPolicyTestSign::StaticClass(), FTransform());
	Sign->Caption = TEXT("Exit");
	const FString Field = MapActorPrefix + MapActorKey(Sign, World) + TEXT(".Caption");
	for (const bool bGranted : {false, true})
	{
		// The first round leaves the caption as EXIT, so it is reset before the next capture;
		// otherwise the change below would be none.
		Sign->Caption = TEXT("Exit");
		Publish(bGranted);
		Sign->Caption = TEXT("EXIT");
		EXPECT_FALSE(Validate()) << "granted " << bGranted;
		// FString's == ignores case and would call Exit and EXIT equal, so the expected refusal,
		// compared as Utf8, shows both spellings. Granting the scene makes no difference to this
		// member.
		EXPECT_EQ(Utf8(Error), Utf8(FString(ProtectedSceneFieldChanged) + Field + TEXT(" [expected{value=\"Exit\" ownerClass=") + AQuorvelPolicyTestSign::StaticClass()->GetPathName()
								   + TEXT(" memberName=Caption signature=FString} current{value=\"EXIT\" ownerClass=") + AQuorvelPolicyTestSign::StaticClass()->GetPathName()
								   + TEXT(" memberName=Caption signature=FString}]")))
			<< "granted " << bGranted;
	}
}

TEST_F(QuorvelMapSceneValidation, AnActorInAPackageOfItsOwnIsJudgedThroughItsWorld)
{
	// A World Partition map whose actor "Gate" is saved in its own package and not in memory.
	World = MakeMap(TEXT("/Game/Maps/CheckedPartitioned"));
	UWorldPartition* Partition = UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
	AStaticMeshActor* Gate = PlaceMesh(TEXT("Gate"));
	ASSERT_TRUE(Gate->IsPackageExternal());
	// The map and the actor are saved separately, and both must be on disk before the partition is
	// initialized and can load the actor on demand.
	for (UPackage* Package : {World->GetOutermost(), Gate->GetExternalPackage()})
	{
		ASSERT_TRUE(UPackage::SavePackage(Package, nullptr, RF_NoFlags, *FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension())));
	}
	Partition->Initialize(World, FTransform::Identity);
	ASSERT_EQ(Partition->GetActorDescCount(), 1);
	const FWorldPartitionHandle Handle(Partition, Gate->GetActorGuid());
	// Taking and releasing one reference leaves the actor unloaded, the state the test starts
	// from. From here on it is reached through Handle, not through the Gate pointer.
	Handle->IncHardRefCount();
	Handle->DecHardRefCount();
	ASSERT_FALSE(Handle->IsLoaded());
	auto MoveGate = [&Handle](double X)
	{
		// The reference is kept on purpose: without it the actor could unload and lose its unsaved
		// move. Every call adds one that the end of the test has to release.
		Handle->IncHardRefCount();
		Handle->GetActor()->GetRootComponent()->SetRelativeLocation(FVector(X, 0.0, 0.0));
	};

	Publish(false);
	EXPECT_FALSE(Handle->IsLoaded()) << "the snapshot released the actor it loaded";
	ASSERT_TRUE(Validate()) << Utf8(Error);
	MoveGate(5.0);
	ASSERT_FALSE(Validate());
	EXPECT_TRUE(Error.Contains(TEXT("actorHint=PersistentLevel.Gate fieldHint=relative"))) << Utf8(Error);

	// Returns the actor to its saved position before the granted capture, so that the move to 7
	// afterwards is a change against it.
	MoveGate(0.0);
	Record = FQuorvelAssetInfo();
	Publish(true);
	MoveGate(7.0);
	EXPECT_TRUE(Validate()) << Utf8(Error);
	// One release for each of the three MoveGate calls, with 5, 0 and 7. The actor must then be
	// unloaded, which shows that the checks in between kept no reference of their own.
	for (int32 Reference = 0; Reference < 3; ++Reference)
	{
		Handle->DecHardRefCount();
	}
	EXPECT_FALSE(Handle->IsLoaded());
	Partition->Uninitialize();
}
