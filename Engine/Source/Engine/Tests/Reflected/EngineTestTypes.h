/*
 * Supplies the subsystems, game mode, actor, game instance, async action and component that engine
 * tests drive, and records what happens to them. Two function-local statics hold the shared state:
 * a log that many of the methods append to, and a scenario name that decides which subsystems may
 * be created. A test has to choose the scenario before the game instance or world creates its
 * subsystems. Both statics outlive a single test, as does the game mode's RequiredOption, so old
 * values stay until they are reset.
 */
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Engine/CancellableAsyncAction.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Subsystems/WorldSubsystem.h"
#include "EngineTestTypes.generated.h"

// What the test types did, in order ("First.Initialize", "Actor.BeginPlay A", ...).
inline TArray<FString>& EngineTestLog()
{
	// Since the function is inline, the source files linked together share this one array, and a
	// test reads the very entries that the types add.
	static TArray<FString> Log;
	return Log;
}

// The log as one line, for failure messages.
inline std::string EngineTestLogText()
{
	// The converted characters live only until the end of this statement; building the std::string
	// copies them in time.
	return TCHAR_TO_UTF8(*FString::Join(EngineTestLog(), TEXT(" | ")));
}

// The subsystems of a scenario exist only while the scenario is selected, so each test sees only
// its own.
inline FString& EngineTestScenario()
{
	static FString Scenario;
	return Scenario;
}

UCLASS()
class UTestOrderFirstSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	// FString's == ignores case, so "order" would select the scenario as well. A null Outer is
	// turned down in any scenario.
	bool ShouldCreateSubsystem(UObject* Outer) const override { return Outer && EngineTestScenario() == TEXT("Order"); }
	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override { EngineTestLog().Add(TEXT("First.Deinitialize")); }
};

// Registered before UTestOrderLaterSubsystem but depends on it.
UCLASS()
class UTestOrderDependentSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	bool ShouldCreateSubsystem(UObject* Outer) const override { return Outer && EngineTestScenario() == TEXT("Order"); }
	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override { EngineTestLog().Add(TEXT("Dependent.Deinitialize")); }

	// Not a UPROPERTY, so the garbage collector does not count it as a reference; the subsystem
	// has to be kept alive by its owner.
	UGameInstanceSubsystem* Dependency = nullptr;
};

UCLASS()
class UTestOrderLaterSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	bool ShouldCreateSubsystem(UObject* Outer) const override { return Outer && EngineTestScenario() == TEXT("Order"); }
	void Initialize(FSubsystemCollectionBase& Collection) override
	{
		(void)Collection;
		EngineTestLog().Add(TEXT("Later.Initialize"));
	}
	void Deinitialize() override { EngineTestLog().Add(TEXT("Later.Deinitialize")); }
};

// Created together with UTestCycleBSubsystem, since both answer to the "Cycle" scenario.
UCLASS()
class UTestCycleASubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	bool ShouldCreateSubsystem(UObject* Outer) const override { return Outer && EngineTestScenario() == TEXT("Cycle"); }
	void Initialize(FSubsystemCollectionBase& Collection) override;

	USubsystem* Dependency = nullptr;
};

UCLASS()
class UTestCycleBSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	bool ShouldCreateSubsystem(UObject* Outer) const override { return Outer && EngineTestScenario() == TEXT("Cycle"); }
	void Initialize(FSubsystemCollectionBase& Collection) override;

	USubsystem* Dependency = nullptr;
};

UCLASS()
class UTestWorldSubsystem : public UWorldSubsystem
{
	GENERATED_BODY()

public:
	// The scenario is compared first, so the base class is asked only when "World" is selected.
	bool ShouldCreateSubsystem(UObject* Outer) const override { return EngineTestScenario() == TEXT("World") && Super::ShouldCreateSubsystem(Outer); }
	void OnWorldBeginPlay(UWorld& InWorld) override
	{
		(void)InWorld;
		EngineTestLog().Add(TEXT("WorldSubsystem.OnWorldBeginPlay"));
	}
	void Deinitialize() override { EngineTestLog().Add(TEXT("WorldSubsystem.Deinitialize")); }

protected:
	// Accepts game and play-in-editor worlds and turns down the rest, such as editor worlds.
	bool DoesSupportWorldType(const EWorldType::Type WorldType) const override { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE; }
};

UCLASS()
class ATestGameMode : public AGameModeBase
{
	GENERATED_BODY()

public:
	void StartPlay() override
	{
		// Logged before the base call, so that whatever StartPlay sets off appears after this
		// entry.
		EngineTestLog().Add(TEXT("GameMode.StartPlay"));
		Super::StartPlay();
	}
	void GetSeamlessTravelActorList(bool bToTransition, TArray<AActor*>& ActorList) override
	{
		(void)bToTransition;
		// Super is not called, so the list gains these actors only. An actor that no longer exists
		// yields null from Get, and that null is added as it is.
		for (const TWeakObjectPtr<AActor>& Actor : SeamlessActors)
		{
			ActorList.Add(Actor.Get());
		}
	}

	// Refuses joins whose options lack RequiredOption (when set).
	void PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage) override
	{
		// A substring search that ignores case: with RequiredOption "Key=open", the options
		// "?Name=Stranger" are refused and "?key=open" pass.
		if (!RequiredOption.IsEmpty() && !Options.Contains(RequiredOption))
		{
			// A non-empty ErrorMessage is what refuses the join; the early return keeps this text
			// from being replaced by Super.
			ErrorMessage = TEXT("Join refused: bring ") + RequiredOption;
			return;
		}
		Super::PreLogin(Options, Address, UniqueId, ErrorMessage);
	}

	// The actors that move with a seamless travel.
	TArray<TWeakObjectPtr<AActor>> SeamlessActors;
	// Static, so it can be set before a game mode exists and holds for each one created
	// afterwards.
	static inline FString RequiredOption;
};

UCLASS()
class ATestActor : public AActor
{
	GENERATED_BODY()

public:
	ATestActor();

	void BeginPlay() override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	void Tick(float DeltaSeconds) override { TickedSeconds += DeltaSeconds; }

	// The continuation of latent actions that target this actor.
	UFUNCTION()
	void OnLatentDone(int32 Linkage);

	// Bound to other actors' end-play events.
	UFUNCTION()
	void OnOtherEnded(AActor* Actor, EEndPlayReason::Type Reason);

	void OnTimer() { ++TimerCalls; }

	TArray<FString> EndedOthers;

	float TickedSeconds = 0.0f;
	int32 TimerCalls = 0;
	TArray<int32> LatentLinks;
};

UCLASS()
class UTestGameInstance : public UGameInstance
{
	GENERATED_BODY()

public:
	// While bDelayTravel is set, a pending join is told to hold back its travel to the server's
	// map.
	bool DelayPendingNetGameTravel() override { return bDelayTravel; }
	void OnStart() override { ++Starts; }

	bool bDelayTravel = false;
	int32 Starts = 0;
};

UCLASS()
class UTestAsyncAction : public UCancellableAsyncAction
{
	GENERATED_BODY()

public:
	// Raises the flag and starts no work, so the action does not finish by itself.
	void Activate() override { bActivated = true; }

	bool bActivated = false;
};

// A component with a client call. Each copy keeps the calls that ran on it.
UCLASS()
class UTestNoteComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UFUNCTION(Client, Reliable)
	void ClientNote(const FString& Text, int32 Number);

	// Text and number are joined by a space, so ClientNote("first", 1) leaves "first 1".
	TArray<FString> Notes;
};
