/*
 * Runs the switch to a server's mod set and back through a whole subsystem with a game instance
 * and a world. Each test builds FProfiles, whose mounted records are made from the same Prepared
 * data that is later passed to Apply, so the running set matches exactly until a test changes
 * something. The outcomes checked are a switch in place, a refusal that changes nothing, a refusal
 * that asks for a new process, and a failure after the switch that RestoreLocalProfile has to
 * undo. The output flag and the error text are checked together with the subsystem's state,
 * because callers act on both.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelRuntimeModule.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "Sessions/QuorvelSessionProfileMessages.h"

#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/EngineVersion.h"
#include "Misc/FileHelper.h"
#include "Misc/TestPump.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace Messages = QuorvelSessionProfileMessages;
using Access = FQuorvelSubsystemTestAccess;

namespace
{
	// A Ready Mod subsystem with a Contract of the sample game and the Mods "alpha" and "beta"
	// mounted from signed session exports, and "local" installed and enabled beside them.
	struct FProfiles
	{
		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Mods = nullptr;

		FProfiles()
		{
			GameInstance = Fixture.NewGameInstance();
			Mods = &FQuorvelWorldFixture::Subsystem(GameInstance);
			UQuorvelContract& Contract = FQuorvelWorldFixture::GiveContract(*Mods);
			Contract.FormatVersion = 1;
			Contract.GameId = TEXT("sample-game");
			// Read from the running build with the same expression as in Prepared, so contract and
			// manifests agree on any engine version.
			Contract.EngineVersion = FEngineVersion::Current().ToString(EVersionComponent::Branch);
			Contract.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
			Fixture.NewWorld(GameInstance);
			for (const TCHAR* Id : {TEXT("alpha"), TEXT("beta")})
			{
				FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Mods, Id, EQuorvelState::Active);
				Record.Manifest = Prepared(Id).Manifest;
				// Manifest, digest and path must equal what RunningSet returns; with another
				// digest the mounted package would count as a different one.
				Record.ArchiveSha256 = Prepared(Id).PackageSha256;
				Record.ArchivePath = Prepared(Id).PackagePath;
			}
			// "local" stays out of the mounted list; the tests count on exactly two mounted ids.
			FQuorvelWorldFixture::AddMod(*Mods, TEXT("local"), EQuorvelState::Discovered, false);
		}

		// Builds the same result for the same id on every call, which lets tests compare records
		// and sets made at different times.
		FQuorvelPreparedSessionMod Prepared(const FString& Id) const
		{
			FQuorvelPreparedSessionMod Mod;
			Mod.Manifest.Id = Id;
			// "alpha" gives (5, 'a', 7, 7) and "beta" (4, 'b', 7, 7), so the two never share a
			// GUID by accident.
			Mod.Manifest.Guid = FGuid(Id.Len(), Id[0], 7, 7);
			Mod.Manifest.Version = TEXT("1.0.0");
			Mod.Manifest.FormatVersion = 10;
			Mod.Manifest.GameId = TEXT("sample-game");
			Mod.Manifest.EngineVersion = FEngineVersion::Current().ToString(EVersionComponent::Branch);
			Mod.Manifest.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
			Mod.Manifest.ReplicationDigest = FString::ChrN(64, TEXT('d'));
			Mod.PackagePath = TEXT("/Mods/") + Id + TEXT(".umod");
			// The digest repeats the first letter of the id: 64 times 'a' for "alpha", 64 times
			// 'b' for "beta".
			Mod.PackageSha256 = FString::ChrN(64, Id[0]);
			return Mod;
		}

		TArray<FQuorvelPreparedSessionMod> RunningSet() const { return {Prepared(TEXT("alpha")), Prepared(TEXT("beta"))}; }

		bool Apply(const FString& SetId, const TArray<FQuorvelPreparedSessionMod>& Set, bool& bRestart, FString& Error) const
		{
			return Mods->ApplyPreparedSessionProfile(SetId, Set, bRestart, Error);
		}
	};

	// 64 characters is the accepted length; 63 and 65 are refused in the first test.
	const FString SetId = FString::ChrN(64, TEXT('5'));
}

TEST(QuorvelSessionProfiles, RefusesBadArgumentsAndDuplicateOrOldModsWithoutChanges)
{
	FProfiles Profiles;
	// This is the class default object, shared by the whole process, so the old limit is saved
	// here and written back at the end. The loop uses only EXPECT checks, which do not leave the
	// test early.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const int32 MaxMods = Settings->MaxMods;
	Settings->MaxMods = 1;
	struct FCase
	{
		const char* Name;
		FString SetId;
		TFunction<void(TArray<FQuorvelPreparedSessionMod>&)> Change;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"set id of 63", FString::ChrN(63, TEXT('5')), nullptr, Messages::Busy},
		{"set id of 65", FString::ChrN(65, TEXT('5')), nullptr, Messages::Busy},
		{"more Mods than MaxMods", SetId, [](TArray<FQuorvelPreparedSessionMod>& Set) { Set.Add(Set[0]); }, Messages::Busy},
		{"same GUID twice", SetId, [&Profiles](TArray<FQuorvelPreparedSessionMod>& Set) {
			 Set = {Profiles.Prepared(TEXT("alpha")), Profiles.Prepared(TEXT("beta"))};
			 Set[1].Manifest.Guid = Set[0].Manifest.Guid;
		 }, Messages::BadMod},
		{"format 8", SetId, [](TArray<FQuorvelPreparedSessionMod>& Set) { Set[0].Manifest.FormatVersion = 8; }, Messages::BadMod},
	};
	for (const FCase& Case : Cases)
	{
		// The limit is checked before the GUIDs: two copies of one mod under a limit of 1 report
		// Busy. The GUID case holds two mods, so it needs a higher limit to reach BadMod.
		Settings->MaxMods = FString(Case.Name) == TEXT("same GUID twice") ? 512 : 1;
		TArray<FQuorvelPreparedSessionMod> Set = {Profiles.Prepared(TEXT("alpha"))};
		if (Case.Change)
		{
			Case.Change(Set);
		}
		// Starts as true, so the check for false proves that a refusal writes the flag too.
		bool bRestart = true;
		FString Error;
		EXPECT_FALSE(Profiles.Apply(Case.SetId, Set, bRestart, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		EXPECT_FALSE(bRestart) << Case.Name;
		EXPECT_FALSE(Profiles.Mods->IsSessionProfileActive()) << Case.Name;
		EXPECT_EQ(Access::Mounted(*Profiles.Mods).MountedModIds.Num(), 2) << Case.Name;
	}
	Settings->MaxMods = MaxMods;
}

TEST(QuorvelSessionProfiles, TheRunningSetSwitchesInPlaceAndComesBackUnchanged)
{
	FProfiles Profiles;
	bool bRestart = true;
	FString Error;
	// Ids, digests and order equal what is mounted, so the switch needs no remount and no restart.
	ASSERT_TRUE(Profiles.Apply(SetId, Profiles.RunningSet(), bRestart, Error)) << ToUtf8(Error);
	EXPECT_FALSE(bRestart);
	EXPECT_TRUE(Profiles.Mods->IsSessionProfileActive());
	EXPECT_EQ(Profiles.Mods->GetEffectiveSessionId(), SetId);
	EXPECT_EQ(Access::Mounted(*Profiles.Mods).MountedModIds, TArray<FString>({TEXT("alpha"), TEXT("beta")}));
	// A mod outside the server's set stays listed but is switched off. The reference points into
	// the registry's map, so it is read before the profile changes again.
	const FQuorvelModRecord& Local = Access::Registry(*Profiles.Mods).Records[TEXT("local")];
	EXPECT_EQ(Local.Info.State, EQuorvelState::Disabled);
	EXPECT_FALSE(Local.Info.bEnabled);
	EXPECT_TRUE(Profiles.Mods->IsReady());

	// Another set needs a new process while Mods are mounted.
	TArray<FQuorvelPreparedSessionMod> Other = {Profiles.Prepared(TEXT("alpha"))};
	// "alpha" alone differs from the mounted "alpha" and "beta". The refusal leaves the first
	// session profile in effect, which the restore below relies on.
	EXPECT_FALSE(Profiles.Apply(FString::ChrN(64, TEXT('6')), Other, bRestart, Error));
	EXPECT_TRUE(bRestart);
	EXPECT_EQ(Error, Messages::LoadedPackages);

	ASSERT_TRUE(Profiles.Mods->RestoreLocalProfile(bRestart, Error)) << ToUtf8(Error);
	EXPECT_FALSE(bRestart);
	EXPECT_FALSE(Profiles.Mods->IsSessionProfileActive());
	EXPECT_TRUE(Profiles.Mods->GetEffectiveSessionId().IsEmpty());
	EXPECT_TRUE(Access::Registry(*Profiles.Mods).Records[TEXT("local")].Info.bEnabled);
	EXPECT_EQ(Access::Mounted(*Profiles.Mods).MountedModIds, TArray<FString>({TEXT("alpha"), TEXT("beta")}));
	// With no session profile in effect there is nothing to restore.
	EXPECT_TRUE(Profiles.Mods->RestoreLocalProfile(bRestart, Error));
}

TEST(QuorvelSessionProfiles, ChangedServerModsMustBeReleasedBeforeLeaving)
{
	FProfiles Profiles;
	bool bRestart = false;
	FString Error;
	ASSERT_TRUE(Profiles.Apply(SetId, Profiles.RunningSet(), bRestart, Error)) << ToUtf8(Error);
	// "beta" is still mounted but no longer has the digest that was put aside, so its mount cannot
	// pass for the player's own.
	Access::Registry(*Profiles.Mods).Records[TEXT("beta")].ArchiveSha256 = FString::ChrN(64, TEXT('f'));
	EXPECT_FALSE(Profiles.Mods->RestoreLocalProfile(bRestart, Error));
	EXPECT_TRUE(bRestart);
	EXPECT_EQ(Error, Messages::MustRelease);
	EXPECT_TRUE(Profiles.Mods->IsSessionProfileActive());
}

TEST(QuorvelSessionProfiles, LeavingARefusedSetGivesBackAUsableGame)
{
	// Nothing mounted, "local" installed from a package: the server's set replaces the registry,
	// and is refused because its order puts "beta" before the "alpha" it needs.
	struct FCase
	{
		const char* Name;
		bool bPackageDeleted;
	};
	for (const FCase& Case : {FCase{"folder as read", false}, FCase{"package deleted meanwhile", true}})
	{
		FProfiles Profiles;
		UQuorvelSubsystem& Mods = *Profiles.Mods;
		// Held across Apply and RestoreLocalProfile, so both have to change this registry object
		// in place.
		FQuorvelModRegistry& Registry = Access::Registry(Mods);
		Registry.Records.Remove(TEXT("alpha"));
		Registry.Records.Remove(TEXT("beta"));
		// With mods still mounted, Apply would stop at LoadedPackages and never get as far as the
		// order check.
		Access::Mounted(Mods).MountedModIds.Empty();
		const FString Package = Mods.GetModsDirectory() / TEXT("Local.umod");
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("package"), *Package)) << Case.Name;
		FQuorvelModRecord& Local = Registry.Records[TEXT("local")];
		Local.ArchivePath = Package;
		Local.Info.FileName = TEXT("Local.umod");
		// These values serve as marks: when "Mods ready" and 1 completed mod return after the
		// restore, the progress put aside was given back, not just the Ready state.
		FQuorvelStartupProgress& Progress = Access::Startup(Mods).Progress;
		Progress.Message = TEXT("Mods ready");
		Progress.CompletedMods = Progress.TotalMods = 1;
		int32 ReadyEvents = 0;
		// Added after the setup, so it counts only what Apply and the restore cause.
		Mods.OnReadyNative.AddLambda([&ReadyEvents] { ++ReadyEvents; });

		TArray<FQuorvelPreparedSessionMod> Set = {Profiles.Prepared(TEXT("beta")), Profiles.Prepared(TEXT("alpha"))};
		// The version is satisfied, since "alpha" is 1.0.0; only its place after "beta" is wrong.
		Set[0].Manifest.Dependencies.Add(TEXT("alpha"), TEXT(">=1.0.0"));
		bool bRestart = true;
		FString Error;
		EXPECT_FALSE(Profiles.Apply(SetId, Set, bRestart, Error)) << Case.Name;
		EXPECT_EQ(Error, Messages::OrderDiffers) << Case.Name;
		EXPECT_EQ(Mods.GetStartupProgress().State, EQuorvelReadiness::Failed) << Case.Name;
		EXPECT_EQ(Mods.GetStartupProgress().Message, Messages::OrderDiffers) << Case.Name << ": the failure reads as one";
		// The next map waits at the runtime's world gate.
		FWorldDelegates::WorldBeginPlayGate.BindStatic(&FQuorvelRuntimeModule::CanWorldBeginPlay);
		UWorld* Next = Profiles.Fixture.NewWorld(Profiles.GameInstance);
		// BeginPlay is called just this once. If the world has begun play after the restore, the
		// runtime must have released it.
		Next->BeginPlay();
		EXPECT_FALSE(Next->HasBegunPlay()) << Case.Name;

		if (Case.bPackageDeleted)
		{
			// Deleted between putting aside and restoring, so the stored record names a file that
			// is gone.
			IFileManager::Get().Delete(*Package);
		}
		ASSERT_TRUE(Mods.RestoreLocalProfile(bRestart, Error)) << Case.Name << ": " << ToUtf8(Error);
		EXPECT_FALSE(bRestart) << Case.Name;
		EXPECT_FALSE(Mods.IsSessionProfileActive()) << Case.Name;
		if (Case.bPackageDeleted)
		{
			EXPECT_FALSE(Registry.Records.Contains(TEXT("local"))) << Case.Name << ": the stale record goes with a fresh discovery";
			EXPECT_EQ(Mods.GetStartupProgress().State, EQuorvelReadiness::Preparing) << Case.Name;
			// RestoreLocalProfile has returned true while discovery is still running, so its
			// success does not yet mean ready.
			EXPECT_TRUE(FTestPump::PumpUntil([&Mods] { return Mods.IsReady(); }, 100, 0.05f)) << Case.Name;
		}
		else
		{
			EXPECT_TRUE(Registry.Records.Contains(TEXT("local"))) << Case.Name;
			EXPECT_EQ(Mods.GetStartupProgress().Message, TEXT("Mods ready")) << Case.Name;
			EXPECT_EQ(Mods.GetStartupProgress().CompletedMods, 1) << Case.Name;
		}
		EXPECT_TRUE(Mods.IsReady()) << Case.Name;
		EXPECT_EQ(ReadyEvents, 1) << Case.Name;
		EXPECT_TRUE(Next->HasBegunPlay()) << Case.Name << ": the held map begins play";
		// The gate is static and would go on holding the worlds of later cases and tests.
		FWorldDelegates::WorldBeginPlayGate.Unbind();
	}
}

TEST(QuorvelSessionProfiles, AServerWithConnectedPlayersKeepsItsSet)
{
	FProfiles Profiles;
	UWorld* World = Profiles.GameInstance->GetWorld();
	FURL Url = World->URL;
	UNetDriver* Driver = World->Listen(Url);
	UNetConnection* Connection = NewObject<UNetConnection>(Driver);
	// A bare connection object in the driver's list is enough to count as a connected player.
	Driver->ClientConnections.Add(Connection);
	// Nothing is mounted, so the refusal can only come from the connected player and not from
	// loaded packages.
	Access::Mounted(*Profiles.Mods).MountedModIds.Empty();
	bool bRestart = false;
	FString Error;
	EXPECT_FALSE(Profiles.Apply(SetId, {Profiles.Prepared(TEXT("alpha"))}, bRestart, Error));
	EXPECT_EQ(Error, TEXT("QV2034: move connected players into session recovery before changing the server Mod set"));
	EXPECT_FALSE(Profiles.Mods->IsSessionProfileActive());
	Driver->ClientConnections.Empty();
}

TEST(QuorvelSessionProfiles, EffectiveSourcesNeedCompleteSessionMetadata)
{
	FProfiles Profiles;
	TArray<FQuorvelSessionSource> Sources;
	FString Error;
	ASSERT_TRUE(Profiles.Mods->GetEffectiveSessionSources(Sources, Error)) << ToUtf8(Error);
	// Sources follow the mount order, "alpha" then "beta"; "local" is not mounted and gives none.
	ASSERT_EQ(Sources.Num(), 2);
	EXPECT_EQ(Sources[1].Manifest.Id, TEXT("beta"));
	EXPECT_EQ(Sources[1].PackageSha256, FString::ChrN(64, TEXT('b')));

	Access::Registry(*Profiles.Mods).Records[TEXT("beta")].Manifest.ReplicationDigest.Empty();
	EXPECT_FALSE(Profiles.Mods->GetEffectiveSessionSources(Sources, Error));
	EXPECT_EQ(Error, FString(Messages::Incomplete) + TEXT("beta"));
	// The array was refilled from the start and stopped at "beta", leaving only "alpha". After a
	// failure its content is partial and must not be used.
	EXPECT_EQ(Sources.Num(), 1);

	// "beta" still lacks its digest, yet NotReady is expected: readiness is checked before the
	// metadata.
	Access::Status(*Profiles.Mods).bModChoiceRunning = true;
	EXPECT_FALSE(Profiles.Mods->GetEffectiveSessionSources(Sources, Error));
	EXPECT_EQ(Error, Messages::NotReady);
	Access::Status(*Profiles.Mods).bModChoiceRunning = false;
}
