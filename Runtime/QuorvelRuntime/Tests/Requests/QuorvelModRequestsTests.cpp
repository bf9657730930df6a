/*
 * Drives enable and disable requests through the subsystem and checks the Mods' states, their stop
 * order, the completion event and the saved settings. A request is accepted or refused at once,
 * but its work runs later, so the tests pump through AwaitCompletion before they look at results.
 * The fixture's Completions and the static log of the test entries record what happened and in
 * what order. One test calls SetModEnabledNow directly to read its messages, and the last one
 * covers the choice of a package's variant, which needs no world.
 */
#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelStopping.h"
#include "QuorvelCollaboratorFixture.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelSettingsFileFixture.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "Requests/QuorvelRequestMessages.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString Base = TEXT("mod.base");
	const FString Needs = TEXT("mod.needs");
	const FString Optional = TEXT("mod.optional");

	// A game in its safe menu map with three running Mods: Needs requires Base, Optional only
	// lists Base as optional. Each entry logs its events to UQuorvelTestEntry::Log.
	class QuorvelModRequests : public ::testing::Test
	{
	public:
		void SetUp() override
		{
			// The log is static and outlives a test, so it is emptied before and after each one.
			UQuorvelTestEntry::Log.Empty();
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			Menu = Fixture.NewWorld(GameInstance);
			// The setting lives on the class default object, which the whole process shares.
			// Setting it here for each test also replaces what an earlier test left, such as a
			// path it had reset.
			GetMutableDefault<UQuorvelSettings>()->SafeMenuMap = FSoftObjectPath(Menu->GetOutermostPackageName());
			FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestEntry::StaticClass(), FString());
			for (const FString& Id : {Base, Needs, Optional})
			{
				FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Mounted);
				Record.Manifest.EntryClass = UQuorvelTestEntry::StaticClass()->GetPathName();
				Record.Manifest.Version = TEXT("1.0.0");
				Record.Manifest.FormatVersion = 8;
				Record.Manifest.bTranslationOnly = false;
			}
			// The links must be in place before ActivateForWorld below, which starts the Mods.
			FAccess::Registry(*Subsystem).Records[Needs].Manifest.Dependencies.Add(Base, TEXT("^1.0.0"));
			// The range goes into Dependencies even for an optional dependency; the entry in
			// OptionalDependencies is what makes it optional.
			FAccess::Registry(*Subsystem).Records[Optional].Manifest.Dependencies.Add(Base, TEXT("^1.0.0"));
			FAccess::Registry(*Subsystem).Records[Optional].Manifest.OptionalDependencies.Add(Base);
			// A failed assertion in SetUp makes gtest skip the test body, so the tests can rely on
			// active Mods.
			ASSERT_TRUE(Subsystem->ActivateForWorld());
			// One line per event: id, wanted state, success, message. Disabling Base gives
			// "mod.base 0 1 mod.needs, mod.base".
			Subsystem->OnEnableRequestCompletedNative.AddLambda([this](const FString& ModId, bool bEnabled, bool bSucceeded, const FString& Message) {
				Completions.Add(FString::Printf(TEXT("%s %d %d %s"), *ModId, bEnabled, bSucceeded, *Message));
			});
		}

		void TearDown() override { UQuorvelTestEntry::Log.Empty(); }

		EQuorvelState State(const FString& Id) { return FAccess::Registry(*Subsystem).Records[Id].Info.State; }

		// Pumps until an event has arrived and returns false if none comes within the limit. An
		// event still held from an earlier request would end the wait at once, so empty
		// Completions before waiting for another.
		bool AwaitCompletion()
		{
			return FTestPump::PumpUntil([this] { return Completions.Num() > 0; }, 200, 0.0f);
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* Menu = nullptr;
		TArray<FString> Completions;
	};
}

TEST_F(QuorvelModRequests, DisablingARequiredModStopsItsDependentFirstAndSavesTheChoice)
{
	// Drops the events logged while SetUp started the Mods, so that the later comparison sees just
	// the stops.
	UQuorvelTestEntry::Log.Empty();
	ASSERT_TRUE(Subsystem->RequestSetModEnabled(Base, false));
	// The flag is already set when the request returns and stays set until completion, which is
	// why a second request is refused even for a different Mod.
	EXPECT_TRUE(FAccess::Status(*Subsystem).bModChoiceRunning);
	EXPECT_FALSE(Subsystem->RequestSetModEnabled(Optional, false)) << "one request at a time";
	EXPECT_EQ(Subsystem->GetLastError(), QuorvelRequestMessages::Refused);
	ASSERT_TRUE(AwaitCompletion());

	// On success the message lists the changed Mods in the order they changed: Needs before the
	// Base it depends on.
	EXPECT_EQ(Completions, TArray<FString>({Base + TEXT(" 0 1 ") + Needs + TEXT(", ") + Base}));
	EXPECT_FALSE(FAccess::Status(*Subsystem).bModChoiceRunning);
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("stop ") + Needs, TEXT("stop ") + Base})) << "dependent first";
	EXPECT_EQ(State(Base), EQuorvelState::Disabled);
	EXPECT_EQ(State(Needs), EQuorvelState::Disabled);
	EXPECT_EQ(State(Optional), EQuorvelState::Active) << "an optional dependent stays";
	EXPECT_TRUE(FAccess::Registry(*Subsystem).DisabledModIds.Contains(Base) && FAccess::Registry(*Subsystem).DisabledModIds.Contains(Needs));
	EXPECT_FALSE(FAccess::Registry(*Subsystem).Records[Needs].Info.bEnabled);
	// Disabling also unmounts: Base and Needs have left the list and Optional remains.
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>({Optional}));

	// The choices are in the settings file: a fresh read finds them.
	FQuorvelSettingsFile Saved;
	// Loads into a separate settings object, so the ids found below come from the file and not
	// from the subsystem's memory.
	ASSERT_TRUE(Saved.Settings.Load());
	EXPECT_TRUE(Saved.Registry.DisabledModIds.Contains(Base) && Saved.Registry.DisabledModIds.Contains(Needs));
}

TEST_F(QuorvelModRequests, RequestsAreRefusedWithTheirTexts)
{
	struct FCase
	{
		const char* Name;
		// Puts one obstacle in the way of an otherwise valid request.
		TFunction<void(QuorvelModRequests&)> Break;
		FString ModId;
		FString Error;
	};
	const FCase Cases[] = {
		{"session profile", [](QuorvelModRequests& T) { FAccess::SessionProfile(*T.Subsystem).bSessionProfileActive = true; }, Base, QuorvelRequestMessages::ServerControls},
		{"not installed", [](QuorvelModRequests&) {}, TEXT("mod.unknown"), QuorvelRequestMessages::Refused},
		{"pending removal", [](QuorvelModRequests& T) { FAccess::Registry(*T.Subsystem).PendingRemovalModIds.Add(Base); }, Base, QuorvelRequestMessages::Refused},
		{"not ready", [](QuorvelModRequests& T) { FAccess::Startup(*T.Subsystem).Progress.State = EQuorvelReadiness::Mounting; }, Base,
			QuorvelRequestMessages::Refused},
		{"outside the safe menu", [](QuorvelModRequests&) { GetMutableDefault<UQuorvelSettings>()->SafeMenuMap.Reset(); }, Base, QuorvelRequestMessages::Refused},
	};
	for (const FCase& Case : Cases)
	{
		// Both values are read before Break can change them, because the cases share one subsystem
		// and one settings object.
		const FSoftObjectPath SafeMenu = GetMutableDefault<UQuorvelSettings>()->SafeMenuMap;
		const EQuorvelReadiness Readiness = FAccess::Startup(*Subsystem).Progress.State;
		Case.Break(*this);
		EXPECT_FALSE(Subsystem->RequestSetModEnabled(Case.ModId, false)) << Case.Name;
		EXPECT_EQ(Subsystem->GetLastError(), Case.Error) << Case.Name;
		EXPECT_FALSE(FAccess::Status(*Subsystem).bModChoiceRunning) << Case.Name;
		// Everything a case may have changed is put back, whichever case ran. Four of the five
		// cases expect the same text, so a leftover obstacle could make a later case pass for the
		// wrong reason.
		FAccess::SessionProfile(*Subsystem).bSessionProfileActive = false;
		FAccess::Registry(*Subsystem).PendingRemovalModIds.Empty();
		FAccess::Startup(*Subsystem).Progress.State = Readiness;
		GetMutableDefault<UQuorvelSettings>()->SafeMenuMap = SafeMenu;
	}
	// Events arrive while pumping, so a wrongly queued one gets the chance to show up before the
	// count is checked.
	FTestPump::PumpTimes(3, 0.0f);
	EXPECT_EQ(Completions.Num(), 0) << "a refused request sends no event";
	EXPECT_EQ(State(Base), EQuorvelState::Active);
}

TEST_F(QuorvelModRequests, LeavingTheSafeMenuBeforeCompletionChangesNothing)
{
	ASSERT_TRUE(Subsystem->RequestSetModEnabled(Base, false));
	// The request was accepted in the safe menu. With the setting cleared, the current world no
	// longer matches it, so the check made again at completion fails and the event reports no
	// success.
	GetMutableDefault<UQuorvelSettings>()->SafeMenuMap.Reset();
	ASSERT_TRUE(AwaitCompletion());
	EXPECT_EQ(Completions, TArray<FString>({Base + TEXT(" 0 0 ") + QuorvelRequestMessages::LeftSafeMenu}));
	EXPECT_EQ(State(Base), EQuorvelState::Active);
	EXPECT_FALSE(FAccess::Registry(*Subsystem).DisabledModIds.Contains(Base));
}

TEST_F(QuorvelModRequests, EnablingNeedsItsDependencyInRange)
{
	// Needs is disabled along with Base, which gives the Mod to enable below.
	ASSERT_TRUE(Subsystem->RequestSetModEnabled(Base, false));
	ASSERT_TRUE(AwaitCompletion());
	Completions.Empty();
	// 2.0.0 lies outside the ^1.0.0 that Needs asks for.
	FAccess::Registry(*Subsystem).Records[Base].Manifest.Version = TEXT("2.0.0");

	// The choices of the test's own over the subsystem's state, in the safe menu.
	FQuorvelCollaborators Collaborators(*Subsystem);
	FString Message;
	// Runs at once and reports through its return value and Message, so there is nothing to pump
	// or await.
	EXPECT_FALSE(Collaborators.ModChoices.SetModEnabledNow(Needs, EQuorvelModChoice::Enable, Message));
	EXPECT_EQ(Message, QuorvelRequestMessages::IncompatibleDependency + Base);
	EXPECT_EQ(State(Needs), EQuorvelState::Disabled) << "nothing changed";
	EXPECT_FALSE(FAccess::Registry(*Subsystem).Records[Needs].Info.bEnabled);

	// A requested Mod that is not registered gets the missing text with its own id, not the
	// incompatible one.
	EXPECT_FALSE(Collaborators.ModChoices.SetModEnabledNow(TEXT("mod.gone"), EQuorvelModChoice::Enable, Message));
	EXPECT_EQ(Message, QuorvelRequestMessages::MissingDependency + FString(TEXT("mod.gone")));
}

TEST(QuorvelModVariants, OnlyAnInstalledPackagesSourceVariantCanBeChosen)
{
	FQuorvelWorldFixture Fixture;
	UQuorvelSubsystem& Subsystem = FQuorvelWorldFixture::Subsystem(Fixture.NewGameInstance());
	const FGuid Guid(1, 2, 3, 4);
	// SelectVariant takes a Guid while the registry is keyed by text, so the id must be spelled
	// the same way: "mod." and 32 lower-case hex digits, here
	// mod.00000001000000020000000300000004.
	const FString Id = TEXT("mod.") + Guid.ToString(EGuidFormats::Digits).ToLower();
	FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(Subsystem, Id, EQuorvelState::Discovered, false);
	FString Error;
	EXPECT_FALSE(Subsystem.SelectVariant(Guid, true, Error)) << "no package";
	EXPECT_EQ(Error, QuorvelRequestMessages::VariantUnavailable);
	// The recorded path is what marks the Mod as installed from a package; the test writes no file
	// there. From here on the source variant can be chosen, the other one cannot.
	Record.ArchivePath = TEXT("/Mods/Some.umod");
	EXPECT_FALSE(Subsystem.SelectVariant(Guid, false, Error));
	EXPECT_EQ(Error, QuorvelRequestMessages::VariantUnavailable);
	EXPECT_FALSE(Subsystem.SelectVariant(FGuid(), true, Error));
	EXPECT_EQ(Error, QuorvelRequestMessages::VariantUnavailable);
	// The same call would otherwise pass the package check, so the text shows that a session
	// profile blocks the choice by itself.
	FAccess::SessionProfile(Subsystem).bSessionProfileActive = true;
	EXPECT_FALSE(Subsystem.SelectVariant(Guid, true, Error));
	EXPECT_EQ(Error, QuorvelRequestMessages::ServerControls);
	FAccess::SessionProfile(Subsystem).bSessionProfileActive = false;

	FAccess::Startup(Subsystem).bLoadingStarted = true;
	EXPECT_TRUE(Subsystem.SelectVariant(Guid, true, Error)) << ToUtf8(Error);
	EXPECT_EQ(Error, FString());
	// FindRef gives false for a missing id, so true proves that the choice was stored.
	EXPECT_EQ(FAccess::Registry(Subsystem).SelectedVariants.FindRef(Id), true);
}
