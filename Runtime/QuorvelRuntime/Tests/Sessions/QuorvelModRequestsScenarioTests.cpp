/*
 * Plays through a player's Mod requests in a headless game that sits in its safe menu map. The
 * fixture writes two signed packages, starts a game instance, and records two streams: the
 * completion line of each request and the lines the Mods' Blueprints print when they start or
 * stop. The tests send a request, pump the engine until it completes, then compare both streams
 * with the registry states and the list of mounted Mods. Steps within a test build on the state
 * the previous step left, so their order cannot be changed freely.
 */
#include "QuorvelGameInstance.h"
#include "QuorvelSubsystem.h"

#include "QuorvelFixtureBlueprints.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelSettingsFileFixture.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "Requests/QuorvelRequestMessages.h"
#include "Sessions/QuorvelSessionProfileMessages.h"
#include "World/QuorvelWorldMessages.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Mod IDs are UTF-8 std::string in the fixtures, while the registry is keyed by FString. The
	// conversion buffer lives only for the expression, so the text is copied into a new string.
	FString IdOf(const FQuorvelFixtureMod& Mod)
	{
		return FString(UTF8_TO_TCHAR(Mod.Id().c_str()));
	}

	// A headless game on the Mod game instance in its safe menu map, over a Mods folder of two
	// signed fixture Mods (Second requires First) whose entries and Mod actors are Blueprints in
	// their content.pak. The player's requests go through the real packages: disabling unmounts
	// them, enabling prepares and mounts them again.
	class QuorvelModRequestsScenario : public ::testing::Test
	{
	protected:
		// Prepares everything but starts nothing; a test calls StartInMenu itself. The packages
		// and the menu setting have to exist by then.
		void SetUp() override
		{
			Folder = std::make_unique<FQuorvelModFolderFixture>();
			// Mods of their own: a Mod's loaded Blueprint assets outlive a test's unmounting.
			static uint32 NextNumber = 0x4000;
			// The counter is static, so with both tests in one process the first takes 0x4000 to
			// 0x4002 and the second continues at 0x4003.
			First = FQuorvelFixtureMod(NextNumber++, "Requests First");
			Second = FQuorvelFixtureMod(NextNumber++, "Requests Second");
			// Created but not written to the folder, so the game starts without knowing it; the
			// import step writes it later.
			Outsider = FQuorvelFixtureMod(NextNumber++, "Requests Outsider");
			// Has to come before the packages are written, or the written Second would not require
			// First.
			Second.DependsOn(First);
			Folder->Write(First);
			Folder->Write(Second);

			// Gives worlds initialised during the test the game mode under test. TearDown removes
			// the handler so that it does not reach worlds of other tests.
			InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
				[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelGameModeBase::StaticClass(); });
			for (const TCHAR* Name : {TEXT("RequestsMenu"), TEXT("RequestsGame")})
			{
				// The maps exist as in-memory packages under unique names. Rooting keeps them
				// alive through the garbage collections the tests run.
				MapPackages.Add(CreatePackage(*Maps.Add_GetRef(FQuorvelWorldFixture::UniqueMap(Name))));
				MapPackages.Last()->AddToRoot();
			}
			// A soft object path needs package and object name: a package "/A/Menu" becomes
			// "/A/Menu.Menu".
			GetMutableDefault<UQuorvelSettings>()->SafeMenuMap = FSoftObjectPath(Maps[0] + TEXT(".") + FPaths::GetBaseFilename(Maps[0]));
			Capture = std::make_unique<FScopedLogCapture>();
		}

		// The game instance shuts down before the collection so that its objects can be freed, and
		// the package folder is removed last. GameInstance is null when a test stopped before
		// StartInMenu.
		void TearDown() override
		{
			Capture.reset();
			FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
			if (GameInstance)
			{
				GameInstance->Shutdown();
			}
			CollectGarbage();
			for (UPackage* Package : MapPackages)
			{
				Package->RemoveFromRoot();
			}
			Folder.reset();
		}

		// An ASSERT in here returns from this helper alone, not from the test, so callers have to
		// check HasFatalFailure before they go on.
		void StartInMenu()
		{
			GameInstance = World.NewGameInstance(UQuorvelGameInstance::StaticClass());
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			// Bound before the game starts, so no completion is missed. A line reads ID, enabled,
			// succeeded, message, for example "x 0 1 y" for a disable request that succeeded.
			Subsystem->OnEnableRequestCompletedNative.AddLambda([this](const FString& ModId, bool bEnabled, bool bSucceeded, const FString& Message) {
				Completions.Add(FString::Printf(TEXT("%s %d %d %s"), *ModId, bEnabled, bSucceeded, *Message));
			});
			// The engine takes the first map from the command line, so this has to be set before
			// StartGameInstance.
			FCommandLine::Set(*Maps[0]);
			GameInstance->StartGameInstance();
			ASSERT_TRUE(FTestPump::PumpUntil([this] { return CurrentMap() == Maps[0] && GameInstance->GetWorld()->HasBegunPlay(); }, 40, 0.05f))
				<< "the menu never began; " << ToUtf8(Subsystem->GetLastError());
		}

		// Returns an empty string while there is no current world, so the function can be polled
		// during startup.
		FString CurrentMap() const
		{
			const UWorld* Current = GameInstance->GetWorld();
			return Current ? Current->GetOutermostPackageName() : FString();
		}

		// Sends the request and pumps until it completes; its completion line, or "" when none came.
		FString Request(const FQuorvelFixtureMod& Mod, bool bEnabled, TFunction<void()> Meanwhile = nullptr)
		{
			// Cleared first, so that the entry returned below belongs to this request and not to
			// an earlier one.
			Completions.Empty();
			EXPECT_TRUE(Subsystem->RequestSetModEnabled(IdOf(Mod), bEnabled)) << ToUtf8(Subsystem->GetLastError());
			// Runs after the request was accepted and before the first pump here, which lets a
			// test change the conditions while the request is still under way.
			if (Meanwhile)
			{
				Meanwhile();
			}
			return FTestPump::PumpUntil([this] { return Completions.Num() > 0; }, 400, 0.0f) ? Completions[0] : FString();
		}

		// FindChecked stops the run if the Mod is not in the registry, so this is for Mods that
		// have already been found.
		EQuorvelState State(const FQuorvelFixtureMod& Mod) const { return FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(Mod)).Info.State; }

		// The lines the Mods' Blueprints printed since the last call.
		std::vector<std::string> TakePrinted()
		{
			std::vector<std::string> Lines;
			const TArray<FString> Messages = Capture->GetMessages(FName(TEXT("LogBlueprintUserMessages")));
			for (int32 Index = PrintedSeen; Index < Messages.Num(); ++Index)
			{
				int32 End = INDEX_NONE;
				// Cuts off a leading "[name] " by skipping the bracket and the space after it: in
				// "[BP_X] start m" the bracket is at index 5 and the text begins at 7. A line
				// without a bracket is kept whole.
				Lines.push_back(ToUtf8(Messages[Index].FindChar(TEXT(']'), End) ? Messages[Index].Mid(End + 2) : Messages[Index]));
			}
			PrintedSeen = Messages.Num();
			return Lines;
		}

		// Live objects (class defaults aside) anywhere under the two Mods' namespaces.
		int32 CountLiveUnderMods() const
		{
			int32 Count = 0;
			for (TObjectIterator<UObject> It; It; ++It)
			{
				// Looks at the package of the class and at that of the object itself. The first
				// finds instances that live in the game world, the second finds assets and classes
				// inside the Mod's own packages.
				const FString Package = It->GetClass()->GetOutermost()->GetName();
				const bool bOfMods = Package.StartsWith(First.ContentRoot()) || Package.StartsWith(Second.ContentRoot())
					|| It->GetOutermost()->GetName().StartsWith(First.ContentRoot()) || It->GetOutermost()->GetName().StartsWith(Second.ContentRoot());
				Count += bOfMods && !It->HasAnyFlags(RF_ClassDefaultObject) && IsValid(*It) ? 1 : 0;
			}
			return Count;
		}

		// FindObject does not load anything, so the result is null when the Mod's class is not in
		// memory. The world check passes over actors left from another world.
		AActor* ModActor(const FQuorvelFixtureMod& Mod) const
		{
			UClass* Class = FindObject<UClass>(nullptr, *QuorvelFixtureBlueprints::ClassPath(Mod.Namespace(), TEXT("BP_ModActor")));
			for (TObjectIterator<AActor> It; It && Class; ++It)
			{
				if (It->GetClass() == Class && IsValid(*It) && It->GetWorld() == GameInstance->GetWorld())
				{
					return *It;
				}
			}
			return nullptr;
		}

		// Builds the expected text in the same form Join gives to the printed lines, such as "stop
		// b; stop a; ", so that one string comparison covers content, order and number of lines.
		std::string Events(std::initializer_list<std::pair<const char*, const FQuorvelFixtureMod*>> List) const
		{
			std::string Text;
			for (const auto& [Verb, Mod] : List)
			{
				Text += std::string(Verb) + " " + Mod->Id() + "; ";
			}
			return Text;
		}

		static std::string Join(const std::vector<std::string>& Lines)
		{
			std::string Text;
			for (const std::string& Line : Lines)
			{
				Text += Line + "; ";
			}
			return Text;
		}

		FQuorvelWorldFixture World;
		std::unique_ptr<FQuorvelModFolderFixture> Folder;
		std::unique_ptr<FScopedLogCapture> Capture;
		FQuorvelFixtureMod First;
		FQuorvelFixtureMod Second;
		FQuorvelFixtureMod Outsider;
		FDelegateHandle InitHandle;
		TArray<FString> Maps;
		TArray<UPackage*> MapPackages;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		TArray<FString> Completions;
		// How many captured log messages earlier calls of TakePrinted have already consumed; the
		// capture itself is never cleared.
		int32 PrintedSeen = 0;
	};
}

TEST_F(QuorvelModRequestsScenario, ThePlayerDisablesEnablesImportsAndMeetsTheSessionRulesInTheMenu)
{
	StartInMenu();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(State(First), EQuorvelState::Active) << ToUtf8(FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(First)).Info.Error);
	ASSERT_EQ(State(Second), EQuorvelState::Active);
	// Throws away the start lines from startup, so the next check sees what the disable request
	// prints and nothing older.
	TakePrinted();
	// Weak pointers let the test see the actors go away without being what keeps them alive.
	const TWeakObjectPtr<AActor> FirstActor(ModActor(First));
	const TWeakObjectPtr<AActor> SecondActor(ModActor(Second));
	ASSERT_TRUE(FirstActor.IsValid() && SecondActor.IsValid()) << "the entries spawned their Mod actors";

	// Disabling the Mod another requires is one request stopping both, the dependent first.
	EXPECT_EQ(ToUtf8(Request(First, false)), First.Id() + " 0 1 " + Second.Id() + ", " + First.Id());
	EXPECT_EQ(Join(TakePrinted()), Events({{"stop", &Second}, {"stop", &First}}));
	EXPECT_TRUE(!FirstActor.IsValid() || FirstActor->IsActorBeingDestroyed());
	EXPECT_TRUE(!SecondActor.IsValid() || SecondActor->IsActorBeingDestroyed());
	EXPECT_EQ(State(First), EQuorvelState::Disabled);
	EXPECT_EQ(State(Second), EQuorvelState::Disabled);
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>()) << "both unmounted";
	// Unmounting does not free objects at once, so a collection has to run before the count can be
	// expected to be zero.
	CollectGarbage();
	EXPECT_EQ(CountLiveUnderMods(), 0) << "nothing of the Mods outlives a collection";
	// A separate object loads the settings from disk, so the check covers what was written and not
	// what the running subsystem remembers.
	FQuorvelSettingsFile Saved;
	ASSERT_TRUE(Saved.Settings.Load());
	EXPECT_TRUE(Saved.Registry.DisabledModIds.Contains(IdOf(First)) && Saved.Registry.DisabledModIds.Contains(IdOf(Second))) << "the choice was saved";

	// Enabling the dependent again prepares, mounts and starts both from their packages.
	EXPECT_EQ(ToUtf8(Request(Second, true)), Second.Id() + " 1 1 " + First.Id() + ", " + Second.Id());
	EXPECT_EQ(Join(TakePrinted()), Events({{"start", &First}, {"start", &Second}}));
	EXPECT_EQ(State(First), EQuorvelState::Active);
	EXPECT_EQ(State(Second), EQuorvelState::Active);
	// The order is checked too: the dependency is mounted before the Mod that requires it.
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>({IdOf(First), IdOf(Second)}));
	EXPECT_NE(ModActor(Second), nullptr);

	// Leaving the menu while a request verifies: it completes with nothing changed.
	ASSERT_EQ(ToUtf8(Request(Second, false, [] { GetMutableDefault<UQuorvelSettings>()->SafeMenuMap.Reset(); })),
		Second.Id() + " 0 0 " + ToUtf8(QuorvelRequestMessages::LeftSafeMenu));
	EXPECT_EQ(State(Second), EQuorvelState::Active);
	EXPECT_TRUE(TakePrinted().empty());
	// The later steps need the menu to count as safe again, so the setting cleared during the
	// request is put back.
	GetMutableDefault<UQuorvelSettings>()->SafeMenuMap = FSoftObjectPath(Maps[0] + TEXT(".") + FPaths::GetBaseFilename(Maps[0]));

	// A package from outside the Mods folder lands there under its Mod's name; while another
	// operation holds the folder's lock, an import is refused and leaves nothing.
	FScopedTempDir Outside;
	const FString Offered = Outside.Path() / TEXT("download.umod");
	// Move takes the destination first. The package is written into the Mods folder and moved
	// straight out, so it can be offered as a file from elsewhere.
	ASSERT_TRUE(IFileManager::Get().Move(*Offered, *Folder->Write(Outsider)));
	const FString Lock = Folder->ModsDir() / QuorvelImportMessages::LockFileName;
	// An empty file of this name is enough to stand for another operation that holds the folder.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(), *Lock));
	FString ModId;
	FString Error;
	EXPECT_FALSE(Subsystem->ImportMod(Offered, ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::Locked);
	EXPECT_FALSE(FPaths::FileExists(Folder->ModsDir() / TEXT("Requests Outsider.umod")));
	// While the lock file is there the import is refused, so it has to go before the second try.
	IFileManager::Get().Delete(*Lock);
	ASSERT_TRUE(Subsystem->ImportMod(Offered, ModId, Error)) << ToUtf8(Error);
	EXPECT_EQ(ModId, IdOf(Outsider));
	EXPECT_TRUE(FPaths::FileExists(Folder->ModsDir() / TEXT("Requests Outsider.umod")));
	EXPECT_TRUE(FPaths::FileExists(Offered)) << "the player's file stays where it was";
	// ImportMod returns before the new Mod runs. Waiting for both conditions makes sure that
	// startup reports ready and no preparation is still pending when the states are read.
	ASSERT_TRUE(FTestPump::PumpUntil([this] { return Subsystem->GetStartupProgress().State == EQuorvelReadiness::Ready && !FAccess::Startup(*Subsystem).Preparation; }, 400, 0.05f))
		<< ToUtf8(Subsystem->GetLastError());
	EXPECT_EQ(State(Outsider), EQuorvelState::Active) << "the imported Mod runs: " << ToUtf8(FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(Outsider)).Info.Error);
	EXPECT_EQ(State(First), EQuorvelState::Active) << "the running Mods kept running";

	// A server's other Mod set cannot replace mounted Mods in place.
	FQuorvelPreparedSessionMod Prepared;
	ASSERT_TRUE(UQuorvelSubsystem::PrepareNetworkArchive(Folder->ModsDir() / FString(UTF8_TO_TCHAR(First.FileName().c_str())), int64(64) << 20, {}, Prepared, Error))
		<< ToUtf8(Error);
	const FString SetId = FString::ChrN(64, TEXT('a'));
	bool bRestart = false;
	EXPECT_FALSE(Subsystem->ApplyPreparedSessionProfile(SetId, {Prepared}, bRestart, Error));
	EXPECT_EQ(Error, QuorvelSessionProfileMessages::LoadedPackages);
	// The refusal comes with a request to restart, as the mounted packages cannot be exchanged in
	// the running game.
	EXPECT_TRUE(bRestart);

	// A listen server with a connected player keeps its Mod set.
	FURL Url;
	UNetDriver* Driver = GameInstance->GetWorld()->Listen(Url);
	ASSERT_NE(Driver, nullptr);
	// A bare connection object in the driver's list is enough for the subsystem to see a connected
	// player; no real client takes part.
	Driver->ClientConnections.Add(NewObject<UNetConnection>(Driver));
	EXPECT_FALSE(Subsystem->ApplyPreparedSessionProfile(SetId, {Prepared}, bRestart, Error));
	EXPECT_EQ(ToUtf8(Error), "QV2034: move connected players into session recovery before changing the server Mod set");
	EXPECT_FALSE(Subsystem->RequestSetModEnabled(IdOf(Second), false));
	// Error still holds the text of the refused profile, so this checks that a player's request is
	// turned down for the same reason.
	EXPECT_EQ(Subsystem->GetLastError(), Error);
	// The placeholder connection is taken out before the world is torn down, so shutdown does not
	// have to deal with it.
	Driver->ClientConnections.Empty();
	EXPECT_EQ(State(First), EQuorvelState::Active) << "nothing changed";
	EXPECT_EQ(State(Second), EQuorvelState::Active);
}

// Both Mods are brought into a state where they are failed yet still mounted. Enabling them from
// there must neither mount nor start anything twice.
TEST_F(QuorvelModRequestsScenario, AModThatFailedAfterMountingIsMountedAndStartedOnceWhenEnabledAgain)
{
	StartInMenu();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(State(First), EQuorvelState::Active);
	UWorld* Menu = GameInstance->GetWorld();
	// The running Mods have to stop first, so that the activation below starts afresh and picks up
	// the changed entry class.
	Subsystem->DeactivateForWorld(Menu);
	TakePrinted();

	// The next activation fails after mounting: First's entry is abstract (QV1601), and Second,
	// which needs First, fails with it. Both stay mounted.
	FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestAbstractEntry::StaticClass(), FString());
	// Changes the manifest in memory alone. The package on disk keeps its real entry class, which
	// is why enabling the Mod again can succeed.
	FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(First)).Manifest.EntryClass = UQuorvelTestAbstractEntry::StaticClass()->GetPathName();
	EXPECT_FALSE(Subsystem->ActivateForWorld());
	ASSERT_EQ(State(First), EQuorvelState::Failed);
	EXPECT_EQ(FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(First)).Info.Error, QuorvelWorldMessages::InvalidEntryBase);
	ASSERT_EQ(State(Second), EQuorvelState::Failed);
	EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>({IdOf(First), IdOf(Second)}));
	EXPECT_TRUE(TakePrinted().empty()) << "nothing started";

	// Enabling it again loads both from their packages, whose entry is the real one: each is
	// mounted, listed and started once, and stops once when the world ends.
	for (int32 Attempt = 1; Attempt <= 2; ++Attempt)
	{
		EXPECT_EQ(ToUtf8(Request(Second, true)), Second.Id() + " 1 1 " + First.Id() + ", " + Second.Id()) << "attempt " << Attempt;
		// An exact comparison: a Mod that started twice would print an extra line and fail here.
		EXPECT_EQ(Join(TakePrinted()), Events({{"start", &First}, {"start", &Second}})) << "attempt " << Attempt;
		EXPECT_EQ(FAccess::Mounted(*Subsystem).MountedModIds, TArray<FString>({IdOf(First), IdOf(Second)})) << "attempt " << Attempt;
		EXPECT_EQ(State(First), EQuorvelState::Active) << "attempt " << Attempt;
		// Ends the Mods' run in the menu world without leaving it. The stop lines come in the
		// reverse of the start order.
		Subsystem->DeactivateForWorld(Menu);
		EXPECT_EQ(Join(TakePrinted()), Events({{"stop", &Second}, {"stop", &First}})) << "attempt " << Attempt;
		if (Attempt == 1)
		{
			// Failed once more after mounting, for the second attempt.
			FAccess::Registry(*Subsystem).Records.FindChecked(IdOf(First)).Manifest.EntryClass = UQuorvelTestAbstractEntry::StaticClass()->GetPathName();
			// Fails on the abstract entry once more, without printing a start line, so the second
			// round begins from the same state as the first.
			EXPECT_FALSE(Subsystem->ActivateForWorld());
			EXPECT_TRUE(TakePrinted().empty());
		}
	}
}
