/*
 * Drives the start-up and Mod activation of a game-instance subsystem and checks its state, error
 * texts, log lines and broadcasts. Tests use either a bare subsystem, on which they call
 * Initialize and Deinitialize themselves, or one owned by a real game instance with worlds.
 * FAccess reaches the subsystem's inner parts, so a test can set a state directly instead of
 * running a whole start-up. The settings object, the command line, the global engine and the world
 * gate are process-wide, so the fixture prepares them before a test and puts them back or clears
 * them after it.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelRuntimeModule.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "Subsystems/SubsystemCollection.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "TestScope.h"

#include <gtest/gtest.h>

#include <functional>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Counts published progress by its log line. The prefix fits whatever state is reported, and
	// the count covers what was logged since the capture began, so a capture has to be opened
	// before the action under test.
	int32 CountPublishes(const FLogCaptureDevice& Log)
	{
		int32 Count = 0;
		for (const FString& Message : Log.GetMessages())
		{
			Count += Message.StartsWith(TEXT("Startup state="), ESearchCase::CaseSensitive) ? 1 : 0;
		}
		return Count;
	}

	// A fresh engine with game instances and worlds made on demand; the project folders, the settings
	// this area reads and the command line are put back afterwards.
	class QuorvelSubsystem : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FPaths::SetProjectDir(Temp.Path() + TEXT("/Game/"));
			FPaths::SetProjectSavedDir(Temp.Path() + TEXT("/Game/Saved/"));
			// This is the class default object shared by the whole process, so a value a test
			// leaves in it would reach later tests.
			Settings = GetMutableDefault<UQuorvelSettings>();
			// Taken before the resets below. The values go in by position, and three of them have
			// the same type, so the order must match FSavedSettings: swapped paths would still
			// compile.
			Saved = {Settings->ContractAsset, Settings->StartupLoadingMap, Settings->SafeMenuMap, Settings->bDiscoverOnStartup};
			Settings->ContractAsset.Reset();
			Settings->StartupLoadingMap.Reset();
			Settings->SafeMenuMap.Reset();
			// With discovery off and no Contract named, a game instance comes up without start-up
			// work in flight; a test that wants more sets it before creating the subsystem.
			Settings->bDiscoverOnStartup = false;
			FCommandLine::Set(TEXT(""));
			UEngine::CreateGlobalEngine();
		}

		void TearDown() override
		{
			// Shuts down the newest instance first. NewGameInstance rooted them, so they have to
			// leave the root set before they are marked as garbage.
			for (int32 Index = GameInstances.Num() - 1; Index >= 0; --Index)
			{
				GameInstances[Index]->Shutdown();
				GameInstances[Index]->RemoveFromRoot();
				GameInstances[Index]->MarkAsGarbage();
			}
			for (const TWeakObjectPtr<UWorld>& World : Worlds)
			{
				// The pointers are weak because a world may be gone by now, for example after the
				// collection at the end of each case in the map settings test.
				if (UWorld* Live = World.Get())
				{
					Live->DestroyWorld(false);
				}
			}
			for (UQuorvelSubsystem* Subsystem : BareSubsystems)
			{
				// Skips a subsystem that is already torn down, or whose flag a test set by hand,
				// so Deinitialize does not run on it here.
				if (!FAccess::Status(*Subsystem).bDeinitializing)
				{
					Subsystem->Deinitialize();
				}
				Subsystem->RemoveFromRoot();
			}
			// Done whether or not a test bound the gate, so that no binding carries over to the
			// next test's worlds.
			FWorldDelegates::WorldBeginPlayGate.Unbind();
			UEngine::DestroyGlobalEngine();
			FCommandLine::Set(TEXT(""));
			Settings->ContractAsset = Saved.ContractAsset;
			Settings->StartupLoadingMap = Saved.StartupLoadingMap;
			Settings->SafeMenuMap = Saved.SafeMenuMap;
			Settings->bDiscoverOnStartup = Saved.bDiscoverOnStartup;
		}

		// A subsystem outside any game instance; Initialize is the caller's.
		UQuorvelSubsystem* NewBareSubsystem()
		{
			UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
			// No game instance refers to this object, and BareSubsystems holds a raw pointer the
			// collector does not see, so the root set keeps it alive until TearDown.
			Subsystem->AddToRoot();
			BareSubsystems.Add(Subsystem);
			return Subsystem;
		}

		UGameInstance* NewGameInstance()
		{
			UGameInstance* GameInstance = NewObject<UGameInstance>(GetTransientPackage());
			GameInstance->AddToRoot();
			GameInstances.Add(GameInstance);
			// This also creates and initializes the instance's subsystems, so settings and command
			// line that Initialize reads must be in place before NewGameInstance is called.
			GameInstance->InitializeStandalone();
			return GameInstance;
		}

		// A world in its own package "/Game/Maps/<Name>", ready to begin play; with a game instance it
		// becomes that instance's current world.
		UWorld* NewWorld(EWorldType::Type WorldType, const FString& PackageName, UGameInstance* GameInstance = nullptr)
		{
			// The last part of the package name becomes the world's name: "/Game/Maps/Arena" holds
			// the world "Arena", which a map setting names as "/Game/Maps/Arena.Arena".
			UPackage* Package = CreatePackage(*PackageName);
			UWorld* World = UWorld::CreateWorld(WorldType, false, FName(*FPaths::GetBaseFilename(PackageName)), Package);
			Worlds.Add(World);
			// The instance is linked before the world is initialized and given its game mode.
			// BeginPlay is left to the test, since several tests are about whether it may happen.
			World->SetGameInstance(GameInstance);
			World->InitWorld();
			World->SetGameMode(World->URL);
			World->InitializeActorsForPlay(World->URL);
			if (GameInstance)
			{
				// A further world made with the same instance takes over as the current one; this
				// is how a test changes maps.
				GameInstance->GetWorldContext()->SetCurrentWorld(World);
			}
			return World;
		}

		// A package name used by no other world of the process.
		static FString UniqueMap(const TCHAR* Name)
		{
			// Shared by all names and not reset between tests: a first call with "Loading" and a
			// second with "Arena" give Loading1 and Arena2. An earlier world that is not yet
			// collected therefore cannot clash with a new one.
			static int32 Counter = 0;
			return FString::Printf(TEXT("/Game/Maps/%s%d"), Name, ++Counter);
		}

		// Writes the id as map key, in the manifest and in the info, so that the three agree. The
		// reference points into the map and may dangle once another record is added, so finish
		// with it before the next call.
		static FQuorvelModRecord& AddRecord(UQuorvelSubsystem& Subsystem, const FString& Id, EQuorvelState State)
		{
			FQuorvelModRecord& Record = FAccess::Registry(Subsystem).Records.Add(Id);
			Record.Manifest.Id = Id;
			Record.Info.Id = Id;
			Record.Info.State = State;
			return Record;
		}

		struct FSavedSettings
		{
			FSoftObjectPath ContractAsset;
			FSoftObjectPath StartupLoadingMap;
			FSoftObjectPath SafeMenuMap;
			bool bDiscoverOnStartup = false;
		};

		FScopedTempDir Temp;
		// Constructed before SetUp changes the folders and destroyed after TearDown. Being
		// declared after Temp, it is destroyed first, so the paths point elsewhere again before
		// Temp goes.
		FScopedPathOverrides PreviousFolders;
		UQuorvelSettings* Settings = nullptr;
		FSavedSettings Saved;
		TArray<UGameInstance*> GameInstances;
		TArray<TWeakObjectPtr<UWorld>> Worlds;
		TArray<UQuorvelSubsystem*> BareSubsystems;
	};
}

// A session profile on the command line takes precedence over bDiscoverOnStartup and leaves the
// subsystem Idle, while a switch with an empty value counts as no profile. Without a profile and
// with discovery off, the state becomes Ready at once, yet no listener is called and nothing is
// published.
TEST_F(QuorvelSubsystem, InitializeSettlesReadinessWithoutEvents)
{
	struct FCase
	{
		const char* Name;
		bool bDiscoverOnStartup;
		const TCHAR* CommandLine;
		EQuorvelReadiness Expected;
	};
	const FCase Cases[] = {
		{"no discovery on start-up", false, TEXT(""), EQuorvelReadiness::Ready},
		{"session profile, discovery on", true, TEXT("Game -QuorvelSessionProfile=C:/Saved/Profile.json"), EQuorvelReadiness::Idle},
		{"session profile, discovery off", false, TEXT("-QuorvelSessionProfile=abc"), EQuorvelReadiness::Idle},
		{"session switch without a value", false, TEXT("-QuorvelSessionProfile="), EQuorvelReadiness::Ready},
	};
	for (const FCase& Case : Cases)
	{
		Settings->bDiscoverOnStartup = Case.bDiscoverOnStartup;
		FCommandLine::Set(Case.CommandLine);
		UQuorvelSubsystem* Subsystem = NewBareSubsystem();
		int32 ReadyCount = 0;
		int32 ChangedCount = 0;
		// Bound before Initialize, so a broadcast made from inside it would be counted.
		Subsystem->OnReadyNative.AddLambda([&ReadyCount]() { ++ReadyCount; });
		Subsystem->OnChangedNative.AddLambda([&ChangedCount]() { ++ChangedCount; });
		FScopedLogCapture Log;
		FSubsystemCollection<UGameInstanceSubsystem> Collection;
		Subsystem->Initialize(Collection);

		EXPECT_EQ(Subsystem->GetStartupProgress().State, Case.Expected) << Case.Name;
		EXPECT_EQ(Subsystem->IsReady(), Case.Expected == EQuorvelReadiness::Ready) << Case.Name;
		EXPECT_EQ(ReadyCount, 0) << Case.Name;
		EXPECT_EQ(ChangedCount, 0) << Case.Name;
		EXPECT_EQ(CountPublishes(Log), 0) << Case.Name;
	}
}

TEST_F(QuorvelSubsystem, InitializeTakesOnlyAContractFromTheSettings)
{
	FTestScope Scope(ETestScope::Packages, TEXT("/Game/QuorvelSubsystemTest/"));
	UPackage* Package = CreatePackage(TEXT("/Game/QuorvelSubsystemTest/Contract"));
	// Made in memory under the path the last case puts into the settings, so no asset file is
	// needed to resolve it.
	UQuorvelContract* Contract = NewObject<UQuorvelContract>(Package, TEXT("Contract"));
	FQuorvelTypeInfo Type;
	Type.ClassPath = FSoftClassPath(TEXT("/Script/Engine.Actor"));
	Contract->Types.Add(Type);
	// Its path resolves to a real object, so that case can be refused by the class check alone.
	UObject* NotAContract = NewObject<UQuorvelSettings>(Package, TEXT("NotAContract"));

	struct FCase
	{
		const char* Name;
		const TCHAR* Asset;
		bool bHasContract;
	};
	const FCase Cases[] = {
		{"no asset named", TEXT(""), false},
		{"asset missing", TEXT("/Game/QuorvelSubsystemTest/Missing.Missing"), false},
		{"asset of another class", TEXT("/Game/QuorvelSubsystemTest/Contract.NotAContract"), false},
		{"a Contract", TEXT("/Game/QuorvelSubsystemTest/Contract.Contract"), true},
	};
	for (const FCase& Case : Cases)
	{
		Settings->ContractAsset = FSoftObjectPath(Case.Asset);
		UQuorvelSubsystem* Subsystem = NewBareSubsystem();
		FSubsystemCollection<UGameInstanceSubsystem> Collection;
		{
			FScopedLogCapture Log;
			Subsystem->Initialize(Collection);
		}

		EXPECT_EQ(Subsystem->HasContract(), Case.bHasContract) << Case.Name;
		EXPECT_EQ(Subsystem->GetContract(), Case.bHasContract ? Contract : nullptr) << Case.Name;
		// An empty path, a missing asset and an asset of another class end in the same text.
		// Discovery reports the same code with different words, so the later tests can tell which
		// step set the error.
		EXPECT_EQ(ToUtf8(Subsystem->GetLastError()),
			Case.bHasContract ? "" : "QV1400: no host contract; compile one in Tools > Quorvel before loading mods")
			<< Case.Name;
		// The Contract's own type is public right after Initialize, with no Mod mounted.
		EXPECT_EQ(Subsystem->GetPublicTypes().Num(), Case.bHasContract ? 1 : 0) << Case.Name;
	}
	(void)NotAContract;
}

// Walks through eight states, including Cancelled: cancelling once more publishes once more. Ready
// is the exception, where state and log stay as they were although the preparation's flag is
// raised there too.
TEST_F(QuorvelSubsystem, CancelStartupCancelsAnyStateButReadyWithOnePublish)
{
	const EQuorvelReadiness States[] = {EQuorvelReadiness::Idle, EQuorvelReadiness::Discovering, EQuorvelReadiness::Preparing,
		EQuorvelReadiness::Mounting, EQuorvelReadiness::Applying, EQuorvelReadiness::Ready, EQuorvelReadiness::Failed,
		EQuorvelReadiness::Cancelled};
	for (const EQuorvelReadiness State : States)
	{
		UQuorvelSubsystem* Subsystem = NewBareSubsystem();
		FAccess::Startup(*Subsystem).Progress.State = State;
		// No task runs behind this state. The test keeps its own reference, so it can read the
		// flag whatever the subsystem does with its copy.
		const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
		FAccess::Startup(*Subsystem).Preparation = Preparation;
		FScopedLogCapture Log;

		Subsystem->CancelStartup();

		const bool bReady = State == EQuorvelReadiness::Ready;
		const int32 StateNumber = static_cast<int32>(State);
		EXPECT_EQ(Subsystem->GetStartupProgress().State, bReady ? EQuorvelReadiness::Ready : EQuorvelReadiness::Cancelled) << StateNumber;
		EXPECT_EQ(CountPublishes(Log), bReady ? 0 : 1) << StateNumber;
		if (!bReady)
		{
			// The log prints the state as its number. 7 is Cancelled, whichever state the loop
			// started from, and 0/0 stands because no work was counted.
			EXPECT_TRUE(Log.ContainsMessage(TEXT("Startup state=7 completed=0/0 "))) << StateNumber;
		}
		// Outside teardown the task's state stays held, so the driver can wait for the task to finish.
		EXPECT_TRUE(Preparation->bCancelled.load()) << StateNumber;
		EXPECT_EQ(FAccess::Startup(*Subsystem).Preparation, Preparation) << StateNumber;
	}
}

// Failed is a state from which the next test retries successfully into a new discovery, so the
// refusal here comes from the preparation or the teardown flag alone. A refused retry must leave
// error, state and log untouched.
TEST_F(QuorvelSubsystem, RetryStartupRefusesWhilePreparingOrTearingDown)
{
	struct FCase
	{
		const char* Name;
		bool bPreparation;
		bool bDeinitializing;
	};
	const FCase Cases[] = {
		{"preparation in flight", true, false},
		{"teardown began", false, true},
	};
	for (const FCase& Case : Cases)
	{
		UQuorvelSubsystem* Subsystem = NewBareSubsystem();
		FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Failed;
		FAccess::Status(*Subsystem).LastError = TEXT("QV1400: no compiled host contract");
		if (Case.bPreparation)
		{
			FAccess::Startup(*Subsystem).Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
		}
		FAccess::Status(*Subsystem).bDeinitializing = Case.bDeinitializing;
		FScopedLogCapture Log;

		EXPECT_FALSE(Subsystem->RetryStartup()) << Case.Name;
		EXPECT_EQ(ToUtf8(Subsystem->GetLastError()), "QV1400: no compiled host contract") << Case.Name;
		EXPECT_EQ(Subsystem->GetStartupProgress().State, EQuorvelReadiness::Failed) << Case.Name;
		EXPECT_EQ(CountPublishes(Log), 0) << Case.Name;
	}
}

TEST_F(QuorvelSubsystem, RetryStartupDiscoversAgainFromAStoppedStartup)
{
	const EQuorvelReadiness States[] = {EQuorvelReadiness::Failed, EQuorvelReadiness::Cancelled, EQuorvelReadiness::Idle};
	for (const EQuorvelReadiness State : States)
	{
		UQuorvelSubsystem* Subsystem = NewBareSubsystem();
		FAccess::Startup(*Subsystem).Progress.State = State;
		// An error with another code than discovery reports, so the check below shows that the
		// text was replaced and not left over.
		FAccess::Status(*Subsystem).LastError = TEXT("QV1523: another game instance runs a different Mod set");
		FScopedLogCapture Log;

		// Without a Contract the new discovery fails at once, with the discovery's own reason.
		EXPECT_FALSE(Subsystem->RetryStartup()) << static_cast<int32>(State);

		EXPECT_EQ(ToUtf8(Subsystem->GetLastError()), "QV1400: no compiled host contract") << static_cast<int32>(State);
		// State 1 is Discovering: the retry really entered a new discovery before it failed.
		EXPECT_TRUE(Log.ContainsMessage(TEXT("Startup state=1 completed=0/0 "))) << static_cast<int32>(State);
		EXPECT_EQ(Subsystem->GetStartupProgress().State, EQuorvelReadiness::Failed) << static_cast<int32>(State);
	}
}

TEST_F(QuorvelSubsystem, NothingIsBroadcastOnceTeardownBegan)
{
	UQuorvelSubsystem* Subsystem = NewBareSubsystem();
	UWorld* World = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), NewGameInstance());
	int32 ChangedCount = 0;
	Subsystem->OnChangedNative.AddLambda([&ChangedCount]() { ++ChangedCount; });
	FScopedLogCapture Log;
	// Ending the activated world notifies the listeners; a failed session preparation publishes
	// the progress.
	auto NotifyAndPublish = [Subsystem, World]()
	{
		// World and state are set anew on each call, because the first call uses them up.
		// Otherwise the second call could stay silent for lack of anything to report and not
		// because of the teardown flag.
		FAccess::WorldScopes(*Subsystem).ActivatedWorld = World;
		FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Idle;
		Subsystem->DeactivateForWorld(World);
		Subsystem->ReportSessionPreparationFailure(TEXT("QV2023: session preparation failed"));
	};

	NotifyAndPublish();
	// Proves first that both signals work outside teardown; without this the unchanged counts at
	// the end would mean nothing.
	ASSERT_EQ(ChangedCount, 1);
	ASSERT_EQ(CountPublishes(Log), 1);

	FAccess::Status(*Subsystem).bDeinitializing = true;
	NotifyAndPublish();
	// From a state other than Ready this would publish once, as the cancel test shows, so the flag
	// has to silence it too.
	Subsystem->CancelStartup();
	EXPECT_EQ(ChangedCount, 1);
	EXPECT_EQ(CountPublishes(Log), 1);
}

// Fills the parts that teardown has to release, namely the task, ticker, Contract, record, public
// type and listeners, and then checks that each is gone. The state still moves to Cancelled, but
// without a publish or a broadcast.
TEST_F(QuorvelSubsystem, DeinitializeStopsTheStartupAndEmptiesTheRegistry)
{
	UQuorvelSubsystem* Subsystem = NewBareSubsystem();
	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Preparing;
	FAccess::Status(*Subsystem).Contract = NewObject<UQuorvelContract>();
	AddRecord(*Subsystem, TEXT("mod.00000000000000000000000000000001"), EQuorvelState::Mounted);
	FAccess::Mounted(*Subsystem).PublicTypes.AddDefaulted();
	const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
	FAccess::Startup(*Subsystem).Preparation = Preparation;
	int32 TickerCalls = 0;
	// An interval of zero and a return value of true would make this run on each tick for as long
	// as it stays registered.
	FAccess::Startup(*Subsystem).TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSubsystemTest"), 0.0f,
		[&TickerCalls](float)
		{
			++TickerCalls;
			return true;
		});
	int32 Broadcasts = 0;
	Subsystem->OnChangedNative.AddLambda([&Broadcasts]() { ++Broadcasts; });
	Subsystem->OnReadyNative.AddLambda([&Broadcasts]() { ++Broadcasts; });
	FScopedLogCapture Log;

	Subsystem->Deinitialize();
	// Ticks after the teardown, so a ticker that was left registered would raise TickerCalls.
	FTSTicker::GetCoreTicker().Tick(0.05f);

	EXPECT_EQ(TickerCalls, 0);
	EXPECT_FALSE(FAccess::Startup(*Subsystem).TickerHandle.IsValid());
	EXPECT_TRUE(Preparation->bCancelled.load());
	// CancelStartup outside teardown keeps this reference, whereas Deinitialize drops it. The
	// local pointer keeps the object alive for the check of its flag.
	EXPECT_FALSE(FAccess::Startup(*Subsystem).Preparation.IsValid());
	EXPECT_EQ(Subsystem->GetStartupProgress().State, EQuorvelReadiness::Cancelled);
	EXPECT_EQ(CountPublishes(Log), 0);
	EXPECT_EQ(Broadcasts, 0);
	EXPECT_FALSE(Subsystem->OnChangedNative.IsBound());
	EXPECT_FALSE(Subsystem->OnReadyNative.IsBound());
	EXPECT_EQ(FAccess::Registry(*Subsystem).Records.Num(), 0);
	EXPECT_EQ(Subsystem->GetPublicTypes().Num(), 0);
	EXPECT_FALSE(Subsystem->HasContract());
	// The object itself is still rooted, so a late call can reach it and has to be refused.
	EXPECT_FALSE(Subsystem->RetryStartup());
}

// NewWorld makes the world current in the instance's context, and GetWorld has to find it from
// there. A subsystem without an instance, and the class default object, must answer null instead
// of failing.
TEST_F(QuorvelSubsystem, GetWorldIsTheGameInstanceWorld)
{
	UGameInstance* GameInstance = NewGameInstance();
	UWorld* World = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
	UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_NE(Subsystem, nullptr);

	EXPECT_EQ(Subsystem->GetWorld(), World);
	EXPECT_EQ(NewBareSubsystem()->GetWorld(), nullptr);
	EXPECT_EQ(GetDefault<UQuorvelSubsystem>()->GetWorld(), nullptr);
}

TEST_F(QuorvelSubsystem, MapSettingsMatchIgnoringCaseAndThePlayInEditorPrefix)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Setting;
		const TCHAR* WorldPackage;
		bool bMatches;
	};
	// The whole package path counts, not the map's name alone: "/Game/Maps/Loading" and
	// "/Game/Other/Loading" differ. "UEDPIE_2_Loading" equals "Loading" once the play-in-editor
	// prefix is taken off.
	const FCase Cases[] = {
		{"same map", TEXT("/Game/Maps/Loading.Loading"), TEXT("/Game/Maps/Loading"), true},
		{"other letter case", TEXT("/Game/maps/LOADING.LOADING"), TEXT("/Game/Maps/Loading"), true},
		{"play-in-editor copy", TEXT("/Game/Maps/Loading.Loading"), TEXT("/Game/Maps/UEDPIE_2_Loading"), true},
		{"other map", TEXT("/Game/Maps/Loading.Loading"), TEXT("/Game/Maps/Arena"), false},
		{"same name in another folder", TEXT("/Game/Maps/Loading.Loading"), TEXT("/Game/Other/Loading"), false},
		{"empty setting", TEXT(""), TEXT("/Game/Maps/Loading"), false},
	};
	for (const FCase& Case : Cases)
	{
		UGameInstance* GameInstance = NewGameInstance();
		// These names are fixed because the name itself is under test, so UniqueMap cannot be used
		// and the loop has to clear its worlds at the end.
		UWorld* World = NewWorld(EWorldType::Game, Case.WorldPackage, GameInstance);
		UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		// Set after the subsystem was initialized, so the settings must be read at the time of the
		// question. The same path goes into both settings, which lets one table test the loading
		// map and the safe menu.
		Settings->StartupLoadingMap = FSoftObjectPath(Case.Setting);
		Settings->SafeMenuMap = FSoftObjectPath(Case.Setting);

		EXPECT_EQ(Subsystem->IsStartupLoadingWorld(World), Case.bMatches) << Case.Name;
		EXPECT_FALSE(Subsystem->IsStartupLoadingWorld(nullptr)) << Case.Name;
		// A discovery in the safe menu starts over (and fails without a Contract); elsewhere the
		// game keeps running and only the Mods' metadata is read again.
		FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Ready;
		Subsystem->DiscoverMods();
		EXPECT_EQ(Subsystem->GetStartupProgress().State, Case.bMatches ? EQuorvelReadiness::Failed : EQuorvelReadiness::Ready) << Case.Name;

		// The worlds of this case go before the next one reuses their names.
		GameInstance->Shutdown();
		CollectGarbage();
	}
}

TEST_F(QuorvelSubsystem, CanBeginWorldHoldsGameplayWorldsUntilReady)
{
	const FString LoadingMap = UniqueMap(TEXT("Loading"));
	// A map setting names package and object: for the package "/Game/Maps/Loading1" this builds
	// "/Game/Maps/Loading1.Loading1".
	Settings->StartupLoadingMap = FSoftObjectPath(LoadingMap + TEXT(".") + FPaths::GetBaseFilename(LoadingMap));
	UQuorvelSubsystem* Subsystem = NewBareSubsystem();
	UWorld* Loading = NewWorld(EWorldType::Game, LoadingMap);
	UWorld* First = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")));
	UWorld* Second = NewWorld(EWorldType::PIE, UniqueMap(TEXT("Arena")));

	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Preparing;
	// A null world and the loading map may begin before Ready, and neither is remembered as
	// waiting.
	EXPECT_TRUE(Subsystem->CanBeginWorld(nullptr));
	EXPECT_TRUE(Subsystem->CanBeginWorld(Loading));
	EXPECT_FALSE(FAccess::Startup(*Subsystem).PendingWorld.IsValid());
	EXPECT_EQ(Subsystem->GetStartupProgress().State, EQuorvelReadiness::Preparing);

	// A refusal also records the world as pending. There is one such place, so the second refused
	// world replaces the first.
	EXPECT_FALSE(Subsystem->CanBeginWorld(First));
	EXPECT_EQ(FAccess::Startup(*Subsystem).PendingWorld.Get(), First);
	EXPECT_FALSE(Subsystem->CanBeginWorld(Second));
	EXPECT_EQ(FAccess::Startup(*Subsystem).PendingWorld.Get(), Second);

	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Ready;
	// Emptied by hand so that the last check shows that a world allowed to begin is not recorded.
	FAccess::Startup(*Subsystem).PendingWorld.Reset();
	EXPECT_TRUE(Subsystem->CanBeginWorld(First));
	EXPECT_FALSE(FAccess::Startup(*Subsystem).PendingWorld.IsValid());
}

TEST_F(QuorvelSubsystem, TheGateHoldsTheGameWorldAndLetsTheLoadingAndEditorWorldsBegin)
{
	const FString LoadingMap = UniqueMap(TEXT("Loading"));
	Settings->StartupLoadingMap = FSoftObjectPath(LoadingMap + TEXT(".") + FPaths::GetBaseFilename(LoadingMap));
	// Here the worlds ask through the real gate function instead of the test calling
	// CanBeginWorld; TearDown unbinds it.
	FWorldDelegates::WorldBeginPlayGate.BindStatic(&FQuorvelRuntimeModule::CanWorldBeginPlay);
	UGameInstance* GameInstance = NewGameInstance();
	UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Preparing;

	UWorld* Held = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
	Held->BeginPlay();
	EXPECT_FALSE(Held->HasBegunPlay());
	EXPECT_EQ(FAccess::Startup(*Subsystem).PendingWorld.Get(), Held);

	// Becomes the instance's current world, yet the world held earlier must stay the pending one.
	UWorld* Loading = NewWorld(EWorldType::Game, LoadingMap, GameInstance);
	Loading->BeginPlay();
	EXPECT_TRUE(Loading->HasBegunPlay());
	EXPECT_EQ(FAccess::Startup(*Subsystem).PendingWorld.Get(), Held);
	EXPECT_EQ(Subsystem->GetStartupProgress().State, EQuorvelReadiness::Preparing);

	// Belongs to the same instance, which is still Preparing, so it is the Editor type that lets
	// it begin.
	UWorld* Editor = NewWorld(EWorldType::Editor, UniqueMap(TEXT("Editing")), GameInstance);
	Editor->BeginPlay();
	EXPECT_TRUE(Editor->HasBegunPlay());

	// Once Ready, beginning the held world again goes through.
	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Ready;
	Held->BeginPlay();
	EXPECT_TRUE(Held->HasBegunPlay());
}

TEST_F(QuorvelSubsystem, ActivateForWorldRefusesWithoutAReadyWorld)
{
	struct FCase
	{
		const char* Name;
		EQuorvelReadiness State;
		bool bWorld;
		bool bDeinitializing;
	};
	// Each row breaks one condition and leaves the others fulfilled, and the three refusals share
	// one error text.
	const FCase Cases[] = {
		{"not ready", EQuorvelReadiness::Applying, true, false},
		{"no world", EQuorvelReadiness::Ready, false, false},
		{"teardown began", EQuorvelReadiness::Ready, true, true},
	};
	for (const FCase& Case : Cases)
	{
		UGameInstance* GameInstance = NewGameInstance();
		if (Case.bWorld)
		{
			NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
		}
		UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		FAccess::Startup(*Subsystem).Progress.State = Case.State;
		// A translation-only Mod without dependencies would become Active if the call went
		// through, as the next test shows, so its unchanged Mounted state proves that nothing was
		// started.
		AddRecord(*Subsystem, TEXT("mod.translation"), EQuorvelState::Mounted).Manifest.bTranslationOnly = true;
		FAccess::Mounted(*Subsystem).MountedModIds.Add(TEXT("mod.translation"));
		FAccess::Status(*Subsystem).bDeinitializing = Case.bDeinitializing;

		EXPECT_FALSE(Subsystem->ActivateForWorld()) << Case.Name;
		EXPECT_EQ(ToUtf8(Subsystem->GetLastError()), "QV1600: no active game world") << Case.Name;
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.translation")].Info.State, EQuorvelState::Mounted) << Case.Name;
		EXPECT_FALSE(FAccess::WorldScopes(*Subsystem).ActivatedWorld.IsValid()) << Case.Name;
		// The flag was set by hand; it is cleared so that the instance's shutdown in TearDown
		// begins from the normal state.
		FAccess::Status(*Subsystem).bDeinitializing = false;
	}
}

// Runs one activation over Mods that cover the dependency rules. A dependency that is Active, or
// an optional one that is absent or disabled, lets a Mod start; a failed one stops it, even when
// it is optional. Failures do not stop the pass, so the other Mods still start.
TEST_F(QuorvelSubsystem, ActivateForWorldStartsTranslationModsWhoseDependenciesRun)
{
	UGameInstance* GameInstance = NewGameInstance();
	UWorld* World = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
	UQuorvelSubsystem& Subsystem = *GameInstance->GetSubsystem<UQuorvelSubsystem>();
	FAccess::Startup(Subsystem).Progress.State = EQuorvelReadiness::Ready;
	// MountedModIds keeps the order of these calls, and dependencies are added before the Mods
	// that name them.
	auto AddMounted = [&Subsystem](const TCHAR* Id, bool bTranslationOnly, EQuorvelState State = EQuorvelState::Mounted) -> FQuorvelManifest&
	{
		FQuorvelModRecord& Record = AddRecord(Subsystem, Id, State);
		Record.Manifest.bTranslationOnly = bTranslationOnly;
		FAccess::Mounted(Subsystem).MountedModIds.Add(Id);
		return Record.Manifest;
	};
	AddMounted(TEXT("mod.base"), true);
	AddMounted(TEXT("mod.failed"), false, EQuorvelState::Failed);
	// Has a record but is not in the mounted list, unlike mod.absent, which has neither.
	AddRecord(Subsystem, TEXT("mod.disabled"), EQuorvelState::Disabled).Info.bEnabled = false;
	AddMounted(TEXT("mod.chain"), true).Dependencies.Add(TEXT("mod.base"), TEXT("1.0.0"));
	FQuorvelManifest& Optional = AddMounted(TEXT("mod.optional"), true);
	Optional.Dependencies.Add(TEXT("mod.absent"), TEXT("1.0.0"));
	Optional.Dependencies.Add(TEXT("mod.disabled"), TEXT("1.0.0"));
	Optional.OptionalDependencies.Add(TEXT("mod.absent"));
	Optional.OptionalDependencies.Add(TEXT("mod.disabled"));
	AddMounted(TEXT("mod.broken"), true).Dependencies.Add(TEXT("mod.failed"), TEXT("1.0.0"));
	// Optional does not help here: the dependency is installed and enabled but failed, so this Mod
	// is expected to fail with it.
	FQuorvelManifest& OptionalFailed = AddMounted(TEXT("mod.optionalfailed"), true);
	OptionalFailed.Dependencies.Add(TEXT("mod.failed"), TEXT("1.0.0"));
	OptionalFailed.OptionalDependencies.Add(TEXT("mod.failed"));
	AddMounted(TEXT("mod.entry"), false).EntryClass = TEXT("/QV_Entry/Entry.Entry_C");
	AddMounted(TEXT("mod.entrybroken"), false).Dependencies.Add(TEXT("mod.failed"), TEXT("1.0.0"));
	FQuorvelTypeInfo Type;
	// Written in capitals while the Mod's id is in small letters, so dropping a failed Mod's types
	// has to ignore letter case.
	Type.SourceModId = TEXT("MOD.ENTRYBROKEN");
	FAccess::Mounted(Subsystem).PublicTypes.Add(Type);
	Type.SourceModId = TEXT("mod.entry");
	FAccess::Mounted(Subsystem).PublicTypes.Add(Type);
	FAccess::Status(Subsystem).LastError.Empty();
	int32 ChangedCount = 0;
	Subsystem.OnChangedNative.AddLambda([&ChangedCount]() { ++ChangedCount; });

	// False because some Mods failed, although others became Active.
	EXPECT_FALSE(Subsystem.ActivateForWorld());

	struct FExpected
	{
		const TCHAR* Id;
		EQuorvelState State;
		const char* Error;
	};
	// mod.failed was Failed before the call and keeps its empty error, so activation does not
	// write over an earlier failure.
	const FExpected Expected[] = {
		{TEXT("mod.base"), EQuorvelState::Active, ""},
		{TEXT("mod.failed"), EQuorvelState::Failed, ""},
		{TEXT("mod.chain"), EQuorvelState::Active, ""},
		{TEXT("mod.optional"), EQuorvelState::Active, ""},
		{TEXT("mod.broken"), EQuorvelState::Failed, "QV1602: dependency activation failed"},
		{TEXT("mod.optionalfailed"), EQuorvelState::Failed, "QV1602: dependency activation failed"},
		// An entry class missing from the verified catalog fails its Mod with the resolution's text.
		{TEXT("mod.entry"), EQuorvelState::Failed, "QV1700: class not in the verified catalog"},
		{TEXT("mod.entrybroken"), EQuorvelState::Failed, "QV1602: dependency activation failed"},
	};
	for (const FExpected& Mod : Expected)
	{
		const FQuorvelInfo& Info = FAccess::Registry(Subsystem).Records[Mod.Id].Info;
		EXPECT_EQ(Info.State, Mod.State) << ToUtf8(Mod.Id);
		EXPECT_EQ(ToUtf8(Info.Error), Mod.Error) << ToUtf8(Mod.Id);
	}
	// Only Mods with an entry report their activation failure as the subsystem's error and lose their types.
	EXPECT_EQ(ToUtf8(Subsystem.GetLastError()), "QV1602: dependency activation failed");
	// Both types are gone, one for each failed Mod with an entry. mod.entrybroken comes after
	// mod.entry in the mounted order, so its QV1602 is the last error and not the QV1700.
	EXPECT_TRUE(Subsystem.GetPublicTypes().IsEmpty());
	// The world counts as activated in spite of the false result, and listeners hear of the whole
	// pass once.
	EXPECT_EQ(FAccess::WorldScopes(Subsystem).ActivatedWorld.Get(), World);
	EXPECT_EQ(ChangedCount, 1);
}

// A repeated call in the same world succeeds without changing anything. In a new world the Mod is
// already Active from the first one; this has to count as success while the activated world moves
// on.
TEST_F(QuorvelSubsystem, ActivateForWorldTwiceOrInANewWorldKeepsModsActiveOnce)
{
	UGameInstance* GameInstance = NewGameInstance();
	UWorld* First = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
	UQuorvelSubsystem& Subsystem = *GameInstance->GetSubsystem<UQuorvelSubsystem>();
	FAccess::Startup(Subsystem).Progress.State = EQuorvelReadiness::Ready;
	AddRecord(Subsystem, TEXT("mod.translation"), EQuorvelState::Mounted).Manifest.bTranslationOnly = true;
	FAccess::Mounted(Subsystem).MountedModIds.Add(TEXT("mod.translation"));

	EXPECT_TRUE(Subsystem.ActivateForWorld());
	EXPECT_TRUE(Subsystem.ActivateForWorld());
	EXPECT_EQ(FAccess::WorldScopes(Subsystem).ActivatedWorld.Get(), First);

	UWorld* Second = NewWorld(EWorldType::Game, UniqueMap(TEXT("Arena")), GameInstance);
	EXPECT_TRUE(Subsystem.ActivateForWorld());
	EXPECT_EQ(FAccess::WorldScopes(Subsystem).ActivatedWorld.Get(), Second);
	EXPECT_EQ(FAccess::Registry(Subsystem).Records[TEXT("mod.translation")].Info.State, EQuorvelState::Active);
	EXPECT_EQ(FAccess::Mounted(Subsystem).MountedModIds.Num(), 1);
}

TEST_F(QuorvelSubsystem, GetInstalledModsListsThePlayersOrderFirstThenTheRestById)
{
	UQuorvelSubsystem* Subsystem = NewBareSubsystem();
	EXPECT_EQ(Subsystem->GetInstalledMods().Num(), 0) << "no Mods and no refused packages";
	for (const TCHAR* Id : {TEXT("mod.c"), TEXT("mod.d"), TEXT("mod.A"), TEXT("mod.b")})
	{
		AddRecord(*Subsystem, Id, EQuorvelState::Mounted);
	}
	// A refused package has no record and sits in a list of its own, so it has to be merged into
	// the sorted result.
	FQuorvelInfo& Refused = FAccess::Registry(*Subsystem).RejectedPackages.AddDefaulted_GetRef();
	Refused.Id = TEXT("mod.bb");
	Refused.FileName = TEXT("Broken.umod");
	Refused.State = EQuorvelState::Failed;
	Refused.Error = TEXT("QV1104: payload SHA-256 mismatch: content.pak");
	// "MOD.D" has to match the record "mod.d", and the result shows the record's spelling. Mods
	// outside this list follow by id: mod.A, mod.bb, mod.c.
	FAccess::Registry(*Subsystem).UserOrder = {TEXT("MOD.D"), TEXT("mod.b")};

	TArray<FString> Order;
	for (const FQuorvelInfo& Mod : Subsystem->GetInstalledMods())
	{
		Order.Add(Mod.Id);
	}
	EXPECT_EQ(Order, (TArray<FString>{TEXT("mod.d"), TEXT("mod.b"), TEXT("mod.A"), TEXT("mod.bb"), TEXT("mod.c")}));
	const TArray<FQuorvelInfo> Installed = Subsystem->GetInstalledMods();
	EXPECT_EQ(Installed[3].Error, Refused.Error) << "a refused package keeps its state and text";
	EXPECT_EQ(Installed[3].State, EQuorvelState::Failed);
}

// A row needs at least two Mods that are enabled, loaded and override the same package. SM_Crate
// is named by four Mods, but one is disabled and one merely Validated, which leaves mod.first and
// mod.second; "/Game/Only/Mine" has one Mod and gives no row.
TEST_F(QuorvelSubsystem, GetModConflictsGivesSharedOverridesToTheFirstLoadedModBeforeThePassRows)
{
	UQuorvelSubsystem* Subsystem = NewBareSubsystem();
	EXPECT_EQ(Subsystem->GetModConflicts().Num(), 0) << "no Mods";
	struct FCase
	{
		const TCHAR* Id;
		EQuorvelState State;
		bool bEnabled;
		TArray<FString> Overrides;
	};
	const FCase Cases[] = {
		{TEXT("mod.first"), EQuorvelState::Active, true, {TEXT("/Game/Props/SM_Crate"), TEXT("/Game/Only/Mine")}},
		{TEXT("mod.disabled"), EQuorvelState::Mounted, false, {TEXT("/Game/Props/SM_Crate")}},
		{TEXT("mod.validated"), EQuorvelState::Validated, true, {TEXT("/Game/Props/SM_Crate")}},
		{TEXT("mod.second"), EQuorvelState::Mounted, true, {TEXT("/game/props/sm_crate"), TEXT("/Game/Maps/Arena")}},
		{TEXT("mod.third"), EQuorvelState::Active, true, {TEXT("/Game/Maps/Arena")}},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelModRecord& Record = AddRecord(*Subsystem, Case.Id, Case.State);
		Record.Info.bEnabled = Case.bEnabled;
		Record.Manifest.OverridePackages = Case.Overrides;
		// The disabled and the validated Mod are listed here too, so they must be left out by flag
		// and state. The order of this list decides the winner: mod.second comes before mod.third
		// and wins Arena.
		FAccess::Mounted(*Subsystem).MountedModIds.Add(Case.Id);
	}
	// A pass's row follows the override rows.
	FQuorvelConflictInfo& Slot = FAccess::SlotConflicts(*Subsystem).AddDefaulted_GetRef();
	Slot.PackagePath = TEXT("/Game/Characters/Rig/SK_Hero.SK_Hero::Fire");
	Slot.ModIds = {TEXT("mod.first"), TEXT("mod.second")};
	Slot.WinningModId = TEXT("mod.first");

	const TArray<FQuorvelConflictInfo> Rows = Subsystem->GetModConflicts();
	ASSERT_EQ(Rows.Num(), 3);
	// The path keeps the spelling of the first Mod, although mod.second wrote it in small letters.
	EXPECT_EQ(Rows[0].PackagePath, TEXT("/Game/Props/SM_Crate")) << "letter case aside, one row; disabled and unmounted Mods add nothing";
	EXPECT_EQ(Rows[0].ModIds, (TArray<FString>{TEXT("mod.first"), TEXT("mod.second")}));
	EXPECT_EQ(Rows[0].WinningModId, TEXT("mod.first"));
	EXPECT_EQ(Rows[0].Description, QuorvelConflictTexts::AssetOverride);
	EXPECT_EQ(Rows[1].PackagePath, TEXT("/Game/Maps/Arena"));
	EXPECT_EQ(Rows[1].ModIds, (TArray<FString>{TEXT("mod.second"), TEXT("mod.third")}));
	EXPECT_EQ(Rows[1].WinningModId, TEXT("mod.second"));
	EXPECT_EQ(Rows[2].PackagePath, Slot.PackagePath);
	EXPECT_EQ(Subsystem->GetModConflicts().Num(), 3) << "computed on each call, changing nothing";
}
