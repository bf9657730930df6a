/*
 * Checks what stopping Mods takes down and what it leaves alone, by calling StopMods and
 * StopOneMod on collaborators built over a test subsystem. SetUp makes the game instance first,
 * then takes its subsystem, gives it a world and builds the collaborators, because the later steps
 * need the earlier results. The tests add Active records, put actors or packages under a Mod's
 * namespace, stop by id, and then read the registry, the mounted state, the exposed objects and
 * the garbage collection count.
 */
#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelPakBackend.h"
#include "Lifecycle/QuorvelStopping.h"
#include "QuorvelCollaboratorFixture.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "TestScope.h"

#include "BlueprintClassBuilder.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "HAL/FileManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// A game instance with a current world and Active Mods whose namespaces the test names, and a
	// stopping of the test's over its subsystem's state.
	class QuorvelStopping : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			World = Fixture.NewWorld(GameInstance);
			Collaborators = MakeUnique<FQuorvelCollaborators>(*Subsystem);
		}

		// The held-packages test ends with both of its mounts still found, so without this reset
		// they would carry over into the next test.
		void TearDown() override { QuorvelPakMounts::ResetForTests(); }

		FQuorvelModRecord& Mod(const FString& Id, const FString& PluginName, bool bTranslationOnly = false)
		{
			FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Active);
			Record.Manifest.PluginName = PluginName;
			Record.Manifest.bTranslationOnly = bTranslationOnly;
			Record.Manifest.FormatVersion = 8;
			return Record;
		}

		// An actor of a Blueprint class at AssetPath, spawned in the world.
		AActor* SpawnOf(const FString& AssetPath)
		{
			UClass* Class = FBlueprintClassBuilder(*AssetPath, AActor::StaticClass()).Finish();
			return World->SpawnActor<AActor>(Class);
		}

		TMap<FString, FString> Stop(const TArray<FString>& Ids, bool bExpected)
		{
			TMap<FString, FString> Errors;
			EXPECT_EQ(Collaborators->Stopping.StopMods(Ids, Errors), bExpected);
			return Errors;
		}

		// The Blueprint classes the tests spawn from live at fixed paths under the Mods' namespaces
		// ("/QV_StopA/", "/qv_stopa/", "/QV_StopB/"); they go when the test ends, after the world.
		FTestScope Scope{ETestScope::Packages, TEXT("/QV_Stop")};
		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;
		// Members are destroyed in reverse order of declaration, so this goes before the Fixture
		// whose subsystem it was built over.
		TUniquePtr<FQuorvelCollaborators> Collaborators;
	};

	const FString ModA = TEXT("mod.stopa");
	const FString ModB = TEXT("mod.stopb");
}

TEST_F(QuorvelStopping, StopsEachListedModOnceTakesItsActorsAndTypesAndNamesTheUnknown)
{
	Mod(ModA, TEXT("QV_StopA"));
	Mod(ModB, TEXT("QV_StopB"));
	FQuorvelWorldFixture::RegisterType(*Subsystem, AQuorvelTestModActor::StaticClass(), ModA);
	FQuorvelWorldFixture::RegisterType(*Subsystem, AQuorvelTestOtherModActor::StaticClass(), ModB);
	// The owner is written in upper case while the stop is asked for "mod.stopa", so the entry
	// goes only if owner ids compare ignoring case.
	FAccess::Mounted(*Subsystem).MapOverrideOwners.Add(TEXT("/Game/Maps/Town"), TEXT("MOD.STOPA"));
	FAccess::Mounted(*Subsystem).MapOverrideOwners.Add(TEXT("/Game/Maps/Farm"), ModB);
	// Weak pointers let the test ask about these actors after a garbage collection without keeping
	// them alive.
	const TWeakObjectPtr<AActor> Own(SpawnOf(TEXT("/QV_StopA/Actors/BP_Lamp")));
	const TWeakObjectPtr<AActor> OtherCase(SpawnOf(TEXT("/qv_stopa/Actors/BP_Crate")));
	// Has the same asset name as Own, so its survival shows that the namespace decides and not the
	// name of the Blueprint.
	const TWeakObjectPtr<AActor> OtherMod(SpawnOf(TEXT("/QV_StopB/Actors/BP_Lamp")));
	const TWeakObjectPtr<AActor> Host(World->SpawnActor<AActor>(AActor::StaticClass()));
	// Taken after all the spawning, so that the difference read later belongs to the stop alone.
	const int32 Collections = GetNumGarbageCollections();

	// Three ids make two entries: ModA is listed twice but has one key, with an empty error for
	// its success. The call as a whole still returns false because of the unknown id.
	const TMap<FString, FString> Errors = Stop({ModA, TEXT("mod.unknown"), ModA}, false);
	EXPECT_EQ(Errors.Num(), 2);
	EXPECT_EQ(Errors.FindRef(ModA), FString());
	EXPECT_EQ(Errors.FindRef(TEXT("mod.unknown")), QuorvelStopMessages::NotFound);
	EXPECT_EQ(GetNumGarbageCollections(), Collections + 2);
	EXPECT_FALSE(Own.IsValid() && IsValid(Own.Get()));
	EXPECT_FALSE(OtherCase.IsValid() && IsValid(OtherCase.Get())) << "namespaces compare ignoring case";
	EXPECT_TRUE(OtherMod.IsValid() && IsValid(OtherMod.Get()));
	EXPECT_TRUE(Host.IsValid() && IsValid(Host.Get()));

	const FQuorvelModRecord& A = FAccess::Registry(*Subsystem).Records[ModA];
	EXPECT_EQ(A.Info.State, EQuorvelState::Disabled);
	// The failed lookup of the unknown id must not mark the Mod that stopped cleanly.
	EXPECT_FALSE(A.Info.bRestartRequired);
	EXPECT_EQ(FAccess::Registry(*Subsystem).Records[ModB].Info.State, EQuorvelState::Active);
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>({ModB}));
	EXPECT_EQ(Subsystem->FindType(AQuorvelTestModActor::StaticClass()->GetPathName()), nullptr);
	EXPECT_NE(Subsystem->FindType(AQuorvelTestOtherModActor::StaticClass()->GetPathName()), nullptr);
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MapOverrideOwners.Num(), 1);
	EXPECT_TRUE(FAccess::Mounted(*Subsystem).MapOverrideOwners.Contains(TEXT("/Game/Maps/Farm")));
}

TEST_F(QuorvelStopping, NothingToStopCollectsNothingAndKeepsExposedObjects)
{
	Mod(ModA, TEXT("QV_StopA"));
	// A plain engine actor belongs to no Mod, so when its handle stops resolving later, that is
	// due to the table being emptied and not to the actor being taken.
	AActor* Exposed = World->SpawnActor<AActor>(AActor::StaticClass());
	const FQuorvelObjectHandle Handle = Collaborators->ExposedObjects.Add(Exposed, AActor::StaticClass()->GetPathName(), NAME_None);
	ASSERT_EQ(Collaborators->ExposedObjects.Resolve(Handle, World), Exposed);
	const int32 Collections = GetNumGarbageCollections();

	for (const TArray<FString>& Ids : {TArray<FString>(), TArray<FString>({TEXT("mod.unknown")})})
	{
		// An empty list counts as success and a list with only an unknown id as failure, yet
		// neither may collect garbage or touch the handle.
		Stop(Ids, Ids.IsEmpty());
		EXPECT_EQ(GetNumGarbageCollections(), Collections);
		EXPECT_EQ(Collaborators->ExposedObjects.Resolve(Handle, World), Exposed);
	}
	FString Error;
	EXPECT_FALSE(Collaborators->Stopping.StopOneMod(TEXT("mod.unknown"), Error));
	EXPECT_EQ(Error, QuorvelStopMessages::NotFound);

	EXPECT_TRUE(Collaborators->Stopping.StopOneMod(ModA, Error));
	// Error still held the NotFound text from the call before, so a successful stop has to leave
	// it empty.
	EXPECT_EQ(Error, FString());
	EXPECT_EQ(Collaborators->ExposedObjects.Resolve(Handle, World), nullptr) << "a real stop empties the exposed objects";
}

TEST_F(QuorvelStopping, HeldPackagesKeepAContentModMountedButNotATranslationMod)
{
	struct FCase
	{
		const char* Name;
		bool bTranslationOnly;
		bool bClean;
		FString Error;
	};
	// Both cases hold a package in the same way; only the translation flag differs, and it alone
	// turns the restart error into a clean stop.
	const FCase Cases[] = {
		{"content Mod", false, false, TEXT("QV1306: Mod packages are still referenced; restart the game to switch")},
		{"translation Mod", true, true, FString()},
	};
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		// The number gives each case its own id and namespace, "mod.held1" with "QV_Held1" and
		// then "mod.held2" with "QV_Held2", because the first case's mount is still there when the
		// second begins.
		const FString Id = FString::Printf(TEXT("mod.held%d"), ++Number);
		const FString PluginName = FString::Printf(TEXT("QV_Held%d"), Number);
		FScopedTempDir Content;
		FString Error;
		ASSERT_TRUE(MountModSourceContent(Content.Path(), PluginName, TEXT("rev"), Error)) << ToUtf8(Error);
		UPackage* Held = CreatePackage(*(TEXT("/") + PluginName + TEXT("/Held")));
		// Rooting keeps the package alive through garbage collection, which makes it count as
		// still referenced during the stop.
		Held->AddToRoot();
		FQuorvelModRecord& Record = Mod(Id, PluginName, Case.bTranslationOnly);
		Collaborators->ContentPatches.Named.SlotPatchMods.Remove(Id);
		// Set before the stop so that the translation case can show the flag going from true to
		// false.
		Record.Info.bRestartRequired = true;

		const TMap<FString, FString> Errors = Stop({Id}, Case.bClean);
		EXPECT_EQ(Errors.FindRef(Id), Case.Error) << Case.Name;
		EXPECT_EQ(Record.Info.State, EQuorvelState::Disabled) << Case.Name;
		EXPECT_EQ(Record.Info.bRestartRequired, !Case.bClean) << Case.Name << ": a clean stop clears an earlier flag";
		EXPECT_NE(QuorvelPakMounts::FindModMount(PluginName), nullptr) << Case.Name << ": held, or never unmounted";
		// Undoes the rooting; otherwise the package would stay in memory for the rest of the
		// process.
		Held->RemoveFromRoot();
	}
}
