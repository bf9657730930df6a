#include "QuorvelGameInstance.h"
#include "QuorvelSubsystem.h"

#include "QuorvelAsyncOperations.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelResolveTypeAsync.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelFixtureBlueprints.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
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
	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// A headless game on the Mod game instance over a Mods folder of two signed fixture Mods
	// (Second requires First) whose entries and Mod actors are Blueprints in their content.pak: the
	// game discovers, prepares and mounts them while a loading map shows, then plays its maps.
	class QuorvelModContentScenario : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// After the world fixture, whose settings the folder's replace until the folder ends.
			Folder = std::make_unique<FQuorvelModFolderFixture>();
			// Mods of their own per test: a Mod's loaded Blueprint assets outlive its unmounting, so
			// the numbers stay clear of every fixed number other tests of the process use.
			static uint32 NextNumber = 0x3000;
			First = FQuorvelFixtureMod(NextNumber++, "Scenario First");
			Second = FQuorvelFixtureMod(NextNumber++, "Scenario Second");
			Second.DependsOn(First);
			Folder->Write(First);
			Folder->Write(Second);

			InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
				[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelTestTravelGameMode::StaticClass(); });
			for (const TCHAR* Name : {TEXT("Loading"), TEXT("First"), TEXT("Second")})
			{
				// Rooted: the scenario collects garbage between its maps.
				MapPackages.Add(CreatePackage(*Maps.Add_GetRef(FQuorvelWorldFixture::UniqueMap(Name))));
				MapPackages.Last()->AddToRoot();
			}
			GetMutableDefault<UQuorvelSettings>()->StartupLoadingMap = FSoftObjectPath(Maps[0] + TEXT(".") + FPaths::GetBaseFilename(Maps[0]));
			Capture = std::make_unique<FScopedLogCapture>();
		}

		void TearDown() override
		{
			Capture.reset();
			AQuorvelTestTravelGameMode::TravelActors.Empty();
			FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
			// The world fixture ends the game instance; it must end while the Mods are still mounted.
			if (GameInstance && !bShutDown)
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

		// Starts the game on the first game map and pumps until that map plays.
		void StartGame()
		{
			GameInstance = World.NewGameInstance(UQuorvelGameInstance::StaticClass());
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			FCommandLine::Set(*Maps[1]);
			GameInstance->StartGameInstance();
			ASSERT_TRUE(FTestPump::PumpUntil([this] { return CurrentMap() == Maps[1] && GameInstance->GetWorld()->HasBegunPlay(); }, 40, 0.05f))
				<< "the game map never began; " << ToUtf8(Subsystem->GetLastError());
		}

		FString CurrentMap() const
		{
			const UWorld* Current = GameInstance->GetWorld();
			return Current ? Current->GetOutermostPackageName() : FString();
		}

		// The lines the Mods' Blueprints printed so far.
		std::vector<std::string> Printed() const
		{
			std::vector<std::string> Lines;
			for (const FString& Message : Capture->GetMessages(FName(TEXT("LogBlueprintUserMessages"))))
			{
				int32 End = INDEX_NONE;
				Lines.push_back(ToUtf8(Message.FindChar(TEXT(']'), End) ? Message.Mid(End + 2) : Message));
			}
			return Lines;
		}

		static UClass* ModClass(const FQuorvelFixtureMod& Mod, const TCHAR* Name)
		{
			return FindObject<UClass>(nullptr, *QuorvelFixtureBlueprints::ClassPath(Mod.Namespace(), Name));
		}

		// Live instances (not class defaults) of the Mods' Blueprint classes of that name.
		int32 CountLive(const TCHAR* Name) const
		{
			int32 Count = 0;
			for (TObjectIterator<UObject> It; It; ++It)
			{
				const UClass* Class = It->GetClass();
				const bool bModClass = Class->GetName() == FString(Name) + TEXT("_C")
					&& (Class->GetOutermost()->GetName().StartsWith(First.ContentRoot()) || Class->GetOutermost()->GetName().StartsWith(Second.ContentRoot()));
				Count += bModClass && !It->HasAnyFlags(RF_ClassDefaultObject) && IsValid(*It) ? 1 : 0;
			}
			return Count;
		}

		// The Mod actor of a Mod in the current world.
		AActor* ModActor(const FQuorvelFixtureMod& Mod) const
		{
			UClass* Class = ModClass(Mod, TEXT("BP_ModActor"));
			for (FActorIterator It(GameInstance->GetWorld(), Class ? Class : AActor::StaticClass()); It && Class; ++It)
			{
				return *It;
			}
			return nullptr;
		}

		static int32 Counter(const AActor* Actor, const TCHAR* Name)
		{
			const FProperty* Property = Actor->GetClass()->FindPropertyByName(FName(Name));
			return Property ? *Property->ContainerPtrToValuePtr<int32>(Actor) : -1;
		}

		static std::vector<std::string> Lines(std::initializer_list<std::pair<const char*, const FQuorvelFixtureMod*>> Events)
		{
			std::vector<std::string> Result;
			for (const auto& [Verb, Mod] : Events)
			{
				Result.push_back(std::string(Verb) + " " + Mod->Id());
			}
			return Result;
		}

		FQuorvelWorldFixture World;
		std::unique_ptr<FQuorvelModFolderFixture> Folder;
		std::unique_ptr<FScopedLogCapture> Capture;
		FQuorvelFixtureMod First;
		FQuorvelFixtureMod Second;
		FDelegateHandle InitHandle;
		TArray<FString> Maps;
		TArray<UPackage*> MapPackages;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		bool bShutDown = false;
	};
}

TEST_F(QuorvelModContentScenario, BlueprintEntriesAndModActorsLiveWithTheirWorld)
{
	StartGame();
	ASSERT_FALSE(HasFatalFailure());
	for (const FQuorvelFixtureMod* Mod : {&First, &Second})
	{
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records.FindChecked(ToFString(Mod->Id())).Info.State, EQuorvelState::Active) << Mod->Name << ": " << ToUtf8(FAccess::Registry(*Subsystem).Records.FindChecked(ToFString(Mod->Id())).Info.Error);
	}
	// Ready came while the loading map played, so the entries started there first; the game map
	// stopped them (reverse order) and started fresh ones.
	EXPECT_EQ(Printed(), Lines({{"start", &First}, {"start", &Second}, {"stop", &Second}, {"stop", &First}, {"start", &First}, {"start", &Second}}))
		<< "OnModStart and OnModStop ran in the Blueprints";
	CollectGarbage();
	AActor* FirstActor = ModActor(First);
	AActor* SecondActor = ModActor(Second);
	ASSERT_NE(FirstActor, nullptr) << "the entry's default start spawned its start-up actor";
	ASSERT_NE(SecondActor, nullptr);
	EXPECT_EQ(CountLive(TEXT("BP_ModData")), 2) << "each entry's created object is held by its scope";
	for (const FCapturedLogLine& Line : Capture->GetLines())
	{
		EXPECT_GT(Line.Verbosity, ELogVerbosity::Warning) << "the Blueprints ran clean: " << ToUtf8(Line.Category.ToString()) << ": " << ToUtf8(Line.Message);
	}
	UQuorvelExecutionScope* FirstScope = Subsystem->GetModExecutionScope(ToFString(First.Id()));
	ASSERT_NE(FirstScope, nullptr);
	EXPECT_TRUE(FirstScope->GetOwnedObjects().Contains(FirstActor));

	FTestPump::PumpTimes(20, 0.05f);
	for (const AActor* Actor : {FirstActor, SecondActor})
	{
		EXPECT_EQ(Counter(Actor, TEXT("TimerCalls")), 2) << "the looping timer ran twice in a second";
		EXPECT_EQ(Counter(Actor, TEXT("DelayCalls")), 0);
	}

	// A map change stops the entries in reverse mount order and cancels the scopes: the actors'
	// timers and Delays never fire again, and the next map starts fresh entries.
	FString Error;
	ASSERT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, *Maps[2], TRAVEL_Absolute), Error), EBrowseReturnVal::Success) << ToUtf8(Error);
	EXPECT_EQ(Printed(), Lines({{"start", &First}, {"start", &Second}, {"stop", &Second}, {"stop", &First}, {"start", &First}, {"start", &Second},
							 {"stop", &Second}, {"stop", &First}, {"start", &First}, {"start", &Second}}));
	const TWeakObjectPtr<AActor> OldActor(FirstActor);
	EXPECT_TRUE(FirstActor->IsActorBeingDestroyed());
	FTestPump::PumpTimes(60, 0.05f);
	EXPECT_EQ(Counter(FirstActor, TEXT("TimerCalls")), 2);
	EXPECT_EQ(Counter(FirstActor, TEXT("DelayCalls")), 0);
	AActor* NewActor = ModActor(First);
	ASSERT_NE(NewActor, nullptr);
	EXPECT_EQ(Counter(NewActor, TEXT("TimerCalls")), 6);
	EXPECT_EQ(Counter(NewActor, TEXT("DelayCalls")), 1) << "the new world's Delay fired";
	CollectGarbage();
	EXPECT_FALSE(OldActor.IsValid());
	EXPECT_EQ(CountLive(TEXT("BP_ModActor")), 2) << "only the second world's Mod actors";
	EXPECT_EQ(CountLive(TEXT("BP_ModEntry")), 2);
	EXPECT_EQ(CountLive(TEXT("BP_ModData")), 2);

	// Shut-down stops each entry once and leaves nothing of the Mods alive.
	const size_t Before = Printed().size();
	GameInstance->Shutdown();
	bShutDown = true;
	const std::vector<std::string> AtEnd = Printed();
	ASSERT_EQ(AtEnd.size(), Before + 2);
	EXPECT_EQ(AtEnd[Before], "stop " + Second.Id());
	EXPECT_EQ(AtEnd[Before + 1], "stop " + First.Id());
	CollectGarbage();
	for (const TCHAR* Name : {TEXT("BP_ModActor"), TEXT("BP_ModEntry"), TEXT("BP_ModData")})
	{
		EXPECT_EQ(CountLive(Name), 0) << ToUtf8(Name);
	}
	int32 Scopes = 0;
	for (TObjectIterator<UQuorvelExecutionScope> It; It; ++It)
	{
		Scopes += IsValid(*It) ? 1 : 0;
	}
	EXPECT_EQ(Scopes, 0);
}

// Entries that cannot start, as Blueprints in the Mods' own content: each such Mod fails with its
// text, a Mod that requires one of them does not start, and the others start as usual.
TEST_F(QuorvelModContentScenario, EntriesThatCannotStartFailWithTheirTexts)
{
	using EEntry = QuorvelFixtureBlueprints::EEntry;
	static uint32 NextNumber = 0x3800;
	FQuorvelFixtureMod Abstract(NextNumber++, "Abstract Entry");
	Abstract.Entry = EEntry::Abstract;
	FQuorvelFixtureMod Dependent(NextNumber++, "Needs Abstract");
	Dependent.DependsOn(Abstract);
	FQuorvelFixtureMod NotAnEntry(NextNumber++, "Object Entry");
	NotAnEntry.Entry = EEntry::NotAnEntry;
	FQuorvelFixtureMod Changed(NextNumber++, "Changed Entry");
	Changed.Entry = EEntry::ChangedAfterCatalog;
	const struct
	{
		const FQuorvelFixtureMod* Mod;
		const char* Error;
	} Cases[] = {
		{&Abstract, "QV1601: invalid entry base"},
		{&Dependent, "QV1602: dependency activation failed"},
		{&NotAnEntry, "QV1601: invalid entry base"},
		{&Changed, "QV1702: actual class hierarchy/flags differ from the catalog"},
		{&First, ""},
		{&Second, ""},
	};
	for (const auto& Case : Cases)
	{
		if (Case.Mod != &First && Case.Mod != &Second)
		{
			Folder->Write(*Case.Mod);
		}
	}

	StartGame();
	ASSERT_FALSE(HasFatalFailure());
	for (const auto& Case : Cases)
	{
		const FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records.FindChecked(ToFString(Case.Mod->Id()));
		EXPECT_EQ(Record.Info.State, *Case.Error ? EQuorvelState::Failed : EQuorvelState::Active) << Case.Mod->Name;
		EXPECT_EQ(ToUtf8(Record.Info.Error), Case.Error) << Case.Mod->Name;
		EXPECT_EQ(Subsystem->GetModExecutionScope(ToFString(Case.Mod->Id())) != nullptr, !*Case.Error) << Case.Mod->Name;
	}
	const std::string LastError = ToUtf8(Subsystem->GetLastError());
	EXPECT_TRUE(LastError == "QV1601: invalid entry base" || LastError == "QV1702: actual class hierarchy/flags differ from the catalog") << LastError;
	CollectGarbage();
	EXPECT_EQ(CountLive(TEXT("BP_ModEntry")), 2) << "only the entries that started";
}

// A seamless travel keeps a listed Blueprint Mod actor that Mod code spawned: it lives on in its
// Mod's scope of the destination (pending while the old world ends, then promoted); the other Mod's
// actor ends. (An entry's start-up actors end with the entry's default stop.)
TEST_F(QuorvelModContentScenario, SeamlessTravelKeepsAListedBlueprintModActor)
{
	StartGame();
	ASSERT_FALSE(HasFatalFailure());
	const auto SpawnInScope = [this](const FQuorvelFixtureMod& Mod) -> AActor* {
		AActor* Actor = GameInstance->GetWorld()->SpawnActor(ModClass(Mod, TEXT("BP_ModActor")));
		UQuorvelExecutionScope* Scope = Subsystem->GetModExecutionScope(ToFString(Mod.Id()));
		return Actor != nullptr && Scope != nullptr && Scope->RegisterOwnedObject(Actor) ? Actor : nullptr;
	};
	AActor* Kept = SpawnInScope(First);
	AActor* Left = SpawnInScope(Second);
	ASSERT_NE(Kept, nullptr);
	ASSERT_NE(Left, nullptr);
	AQuorvelTestTravelGameMode::TravelActors.Add(Kept);
	UWorld* Before = GameInstance->GetWorld();
	const size_t PrintedBefore = Printed().size();

	ASSERT_TRUE(Before->SeamlessTravel(Maps[2], true));
	FTestPump::Pump(0.05f);
	UWorld* After = GameInstance->GetWorld();
	ASSERT_NE(After, Before);
	EXPECT_EQ(CurrentMap(), Maps[2]);
	EXPECT_EQ(Kept->GetWorld(), After);
	EXPECT_FALSE(Kept->IsActorBeingDestroyed());
	EXPECT_TRUE(Left->IsActorBeingDestroyed());
	UQuorvelExecutionScope* Scope = Subsystem->GetModExecutionScope(ToFString(First.Id()));
	ASSERT_NE(Scope, nullptr);
	EXPECT_EQ(Scope->GetWorld(), After);
	EXPECT_TRUE(Scope->GetOwnedObjects().Contains(Kept));
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.IsEmpty()) << "the pending scope was promoted";
	const std::vector<std::string> AtEnd = Printed();
	EXPECT_EQ(std::vector<std::string>(AtEnd.begin() + static_cast<std::ptrdiff_t>(PrintedBefore), AtEnd.end()),
		Lines({{"stop", &Second}, {"stop", &First}, {"start", &First}, {"start", &Second}}));

	CollectGarbage();
	EXPECT_EQ(CountLive(TEXT("BP_ModActor")), 3) << "the kept actor and each fresh entry's start-up actor";
	GameInstance->Shutdown();
	bShutDown = true;
	CollectGarbage();
	EXPECT_EQ(CountLive(TEXT("BP_ModActor")), 0);
}

TEST_F(QuorvelModContentScenario, AnExecutorsTypeRequestEndsWithItsScopeAndNeverReports)
{
	StartGame();
	ASSERT_FALSE(HasFatalFailure());
	UWorld* Played = GameInstance->GetWorld();
	AActor* Host = Played->SpawnActor<AActor>();
	const FString ModId = ToFString(First.Id());

	// Spawned on the host as a patched function's executor is: deferred, bound to the Mod's scope
	// of this world, then finished.
	const auto SpawnExecutor = [&]() -> AQuorvelEventExecutor* {
		FActorSpawnParameters Parameters;
		Parameters.bDeferConstruction = true;
		AQuorvelEventExecutor* Executor = Played->SpawnActor<AQuorvelEventExecutor>(AQuorvelEventExecutor::StaticClass(), Parameters);
		EXPECT_TRUE(Executor->InitializeExecution(Host, Subsystem->EnsureModExecutionScope(Played, ModId)));
		Executor->FinishSpawning(FTransform::Identity);
		return Executor;
	};
	UQuorvelTestListener* Listener = NewObject<UQuorvelTestListener>(GetTransientPackage());
	Listener->AddToRoot();
	const FSoftClassPath ActorClass(QuorvelFixtureBlueprints::ClassPath(First.Namespace(), TEXT("BP_ModActor")));
	const auto Request = [&](AQuorvelEventExecutor* Executor) {
		UQuorvelResolveTypeAsync* Operation = UQuorvelResolveTypeAsync::ResolveTypeAsync(Executor, ActorClass);
		Operation->Completed.AddDynamic(Listener, &UQuorvelTestListener::OnResolved);
		EXPECT_TRUE(Executor->RegisterAsyncOperation(Operation));
		Operation->Activate();
		return Operation;
	};

	// A request that finishes reports the Mod's class once and leaves its executor's list.
	AQuorvelEventExecutor* Finished = SpawnExecutor();
	Request(Finished);
	FTestPump::PumpTimes(2, 0.05f);
	ASSERT_EQ(Listener->Reports, TArray<FString>({ActorClass.ToString()}));

	// A request still loading when the map changes is cancelled with the scope: Completed never
	// fires, and nothing of the executors or their requests outlives the collection.
	AQuorvelEventExecutor* Waiting = SpawnExecutor();
	const TWeakObjectPtr<UQuorvelResolveTypeAsync> Pending(Request(Waiting));
	const TWeakObjectPtr<AQuorvelEventExecutor> WeakWaiting(Waiting);
	const TWeakObjectPtr<AQuorvelEventExecutor> WeakFinished(Finished);
	EXPECT_TRUE(QuorvelAsyncOperations::IsTracked(Pending.Get()));
	FString Error;
	ASSERT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, *Maps[2], TRAVEL_Absolute), Error), EBrowseReturnVal::Success) << ToUtf8(Error);
	EXPECT_TRUE(Waiting->IsActorBeingDestroyed());
	EXPECT_FALSE(QuorvelAsyncOperations::IsTracked(Pending.Get()));
	FTestPump::PumpTimes(5, 0.05f);
	EXPECT_EQ(Listener->Reports.Num(), 1) << "the cancelled request never reported";
	Listener->RemoveFromRoot();
	CollectGarbage();
	EXPECT_FALSE(Pending.IsValid());
	EXPECT_FALSE(WeakWaiting.IsValid());
	EXPECT_FALSE(WeakFinished.IsValid());
	int32 Requests = 0;
	for (TObjectIterator<UQuorvelResolveTypeAsync> It; It; ++It)
	{
		Requests += IsValid(*It) && !It->HasAnyFlags(RF_ClassDefaultObject) ? 1 : 0;
	}
	EXPECT_EQ(Requests, 0);
}
