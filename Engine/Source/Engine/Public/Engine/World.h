#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Engine/LatentActionManager.h"
#include "Math/Transform.h"
#include "UObject/MathStructs.h"
#include "Subsystems/SubsystemCollection.h"
#include "Subsystems/WorldSubsystem.h"
#include "Templates/UniquePtr.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "World.generated.h"

class AActor;
class AGameModeBase;
class APlayerController;
class AWorldSettings;
class FTimerManager;
class UGameInstance;
class ULevel;
class ULevelStreaming;
class UNetDriver;
struct FUniqueNetIdRepl;

// What SpawnActor does when the asked name is taken in the level.
enum class ESpawnActorNameMode : uint8
{
	// The name must be free; a taken name logs an error and spawns nothing.
	Required_Fatal,
	Required_ErrorAndReturnNull,
	Required_ReturnNull,
	// A taken name is made unique.
	Requested
};

struct ENGINE_API FActorSpawnParameters
{
	// The actor's name; none gives a unique one.
	FName Name;
	// Property values start from this actor instead of the class default.
	AActor* Template = nullptr;
	AActor* Owner = nullptr;
	// The level to spawn into; the persistent level when null.
	ULevel* OverrideLevel = nullptr;
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
	ESpawnActorNameMode NameMode = ESpawnActorNameMode::Required_Fatal;
	bool bNoFail = false;
	// The actor is returned before construction finishes; FinishSpawning completes it.
	bool bDeferConstruction = false;
	EObjectFlags ObjectFlags = RF_Transactional;
};

// Engine hooks around worlds.
struct ENGINE_API FWorldDelegates
{
	// The world-begin gate: asked with the world each time begin play is called on a world that
	// has not yet begun. False holds the world (nothing of its begin play runs); calling begin
	// play again asks again. Unbound lets every world begin. One handler; binding replaces it.
	// Settled: a held world is asked again only when begin play is called again, never on a tick.
	// Which world may begin while others wait (a start-up loading map) is the handler's decision;
	// the engine asks every world the same way.
	DECLARE_DELEGATE_RetVal_OneParam(bool, FWorldBeginPlayGate, UWorld*);
	static FWorldBeginPlayGate WorldBeginPlayGate;

	DECLARE_MULTICAST_DELEGATE_OneParam(FWorldEvent, UWorld*);
	// After a world's subsystems were created by InitWorld.
	static FWorldEvent OnPostWorldInitialization;
	// When a world's begin play went through (before its subsystems are told).
	static FWorldEvent OnWorldBeginPlay;
	// When a world starts its tear-down (before its actors end play).
	static FWorldEvent OnWorldCleanup;
};

// Iterates a world's player controllers in the order they were added; dereferences to the
// controller's weak pointer, skipping controllers that are gone.
class ENGINE_API FConstPlayerControllerIterator
{
public:
	FConstPlayerControllerIterator(const TArray<TWeakObjectPtr<APlayerController>>& InControllers);
	explicit operator bool() const { return Index < Controllers.Num(); }
	FConstPlayerControllerIterator& operator++();
	const TWeakObjectPtr<APlayerController>& operator*() const { return Controllers[Index]; }
	const TWeakObjectPtr<APlayerController>* operator->() const { return &Controllers[Index]; }

private:
	void SkipInvalid();
	TArray<TWeakObjectPtr<APlayerController>> Controllers;
	int32 Index = 0;
};

// Where an editor viewport's camera stood, kept with the map between editor sessions.
USTRUCT()
struct ENGINE_API FLevelViewportInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FVector CamPosition = FVector(0.0);

	UPROPERTY()
	FRotator CamRotation = FRotator(0.0);

	UPROPERTY()
	float CamOrthoZoom = 0.0f;
};

// A world: its persistent level and actors, its game mode, its timers and latent actions, its
// world subsystems and its play state.
//
// Life of a world made by hand (tests) or by the engine's map loading:
//   CreateWorld -> InitWorld (world subsystems) -> SetGameMode -> InitializeActorsForPlay ->
//   BeginPlay (through the world-begin gate) -> ticks -> DestroyWorld (end of play, world
//   subsystems deinitialised, actors destroyed).
UCLASS()
class ENGINE_API UWorld : public UObject
{
	GENERATED_BODY()

public:
	UWorld();
	~UWorld() override;

	// "UEDPIE" and the instance prefix "UEDPIE_<n>_" of play-in-editor package short names.
	static const TCHAR* PlayWorldPackagePrefix() { return TEXT("UEDPIE"); }
	static FString BuildPIEPackagePrefix(int32 PIEInstanceID);
	// "/Game/Maps/Arena" -> "/Game/Maps/UEDPIE_0_Arena".
	static FString ConvertToPIEPackageName(const FString& PackageName, int32 PIEInstanceID);
	// Removes a "UEDPIE_<n>_" prefix from the short name of a package name (or from a short name);
	// other text comes back unchanged. OutPIEInstanceID receives n, or INDEX_NONE.
	static FString RemovePIEPrefix(const FString& Source, int32* OutPIEInstanceID = nullptr);

	// Makes a world with its persistent level and world settings in InWorldPackage (a new
	// package "/Temp/<Name>" when null). bInformEngineOfWorld gives it a world context of its
	// own in GEngine.
	static UWorld* CreateWorld(EWorldType::Type InWorldType, bool bInformEngineOfWorld, FName WorldName = NAME_None, UPackage* InWorldPackage = nullptr,
		bool bAddToRoot = true);
	// Creates the world subsystems. Once only. A World loaded from its map's package becomes a
	// live world here.
	void InitWorld();
	// Spawns the game mode: the world settings' DefaultGameMode, else AGameModeBase. Not on
	// clients. Runs the game mode's InitGame with the URL's map and options.
	bool SetGameMode(const FURL& InURL);
	void InitializeActorsForPlay(const FURL& InURL, bool bResetTime = true);
	// Begins play: asks the world-begin gate (a held world does nothing and waits to be asked
	// again), then tells each world subsystem (OnWorldBeginPlay), then starts the game mode's
	// play (which begins play of the actors), or begins the actors itself without a game mode.
	// Calling it again after it went through does nothing.
	void BeginPlay();
	// True once the world's actors began play.
	bool HasBegunPlay() const { return bBegunPlay; }
	// True once begin play went through the gate.
	bool IsWorldBeginPlayStarted() const { return bStartedPlay; }
	// Begins play of every actor that has not begun yet and marks the world begun (the game
	// mode's StartPlay calls it through the world settings).
	void BeginPlayOfActors();
	// Ends play of every actor with Reason (once per actor).
	void EndPlay(EEndPlayReason::Type Reason);
	// Tears the world down: ends play (EndPlayInEditor for play-in-editor worlds, else
	// LevelTransition), deinitialises the world subsystems, destroys the actors and leaves the
	// world marked as garbage. bInformEngineOfWorld forgets its world context too.
	void DestroyWorld(bool bInformEngineOfWorld, UWorld* NewWorld = nullptr);
	void CleanupWorld(EEndPlayReason::Type Reason);
	bool IsTearingDown() const { return bIsTearingDown; }

	// Advances timers, actor ticks and latent actions. Worlds advance on the engine tick.
	void Tick(float DeltaSeconds);
	float GetTimeSeconds() const { return static_cast<float>(TimeSeconds); }
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	// Every world made by CreateWorld, or loaded and initialised (InitWorld), that has not been
	// destroyed, in that order.
	static TArray<UWorld*> GetLiveWorlds();

	bool IsGameWorld() const { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview || WorldType == EWorldType::GameRPC; }
	bool IsPlayInEditor() const { return WorldType == EWorldType::PIE; }
	bool IsEditorWorld() const { return WorldType == EWorldType::Editor || WorldType == EWorldType::EditorPreview || WorldType == EWorldType::PIE; }
	bool IsPreviewWorld() const { return WorldType == EWorldType::EditorPreview || WorldType == EWorldType::GamePreview; }
	ENetMode GetNetMode() const;
	bool IsNetMode(ENetMode Mode) const { return GetNetMode() == Mode; }
	bool IsServer() const { return GetNetMode() != NM_Client; }

	UGameInstance* GetGameInstance() const { return OwningGameInstance; }
	void SetGameInstance(UGameInstance* NewGI) { OwningGameInstance = NewGI; }
	AGameModeBase* GetAuthGameMode() const { return AuthorityGameMode; }
	template <typename T>
	T* GetAuthGameMode() const
	{
		return Cast<T>(AuthorityGameMode);
	}
	AWorldSettings* GetWorldSettings(bool bCheckStreamingPersistent = false, bool bChecked = true) const;
	// The World Partition of the world's settings; null for a map without one.
	class UWorldPartition* GetWorldPartition() const;
	UNetDriver* GetNetDriver() const { return NetDriver; }
	void SetNetDriver(UNetDriver* NewDriver) { NetDriver = NewDriver; }
	// Makes the world a server: a net driver without a server connection.
	UNetDriver* Listen(FURL& InURL);
	ULevel* GetCurrentLevel() const { return PersistentLevel; }
	// The levels in the world: the persistent level, then the streamed levels in the order they
	// were added. The list is not saved with the map; a loaded world holds its persistent level.
	const TArray<ULevel*>& GetLevels() const { return Levels; }
	const TArray<ULevelStreaming*>& GetStreamingLevels() const { return StreamingLevels; }
	void AddStreamingLevel(ULevelStreaming* StreamingLevel);
	// Loads the map of every streaming level that has no loaded level yet and adds each loaded
	// level to the level list. Choice of the stand-in: every streaming level is wanted (no
	// distance or visibility rules), a map that cannot be loaded is left out, and a streamed level
	// keeps its own map's world as its owner.
	void FlushLevelStreaming();
	// Adds a level to the level list (once); RemoveFromWorld takes a level other than the
	// persistent one out of it again.
	void AddToWorld(ULevel* Level);
	void RemoveFromWorld(ULevel* Level);
	// The short map name of URL without a play-in-editor prefix.
	FString GetMapName() const;
	// The name of the world's package.
	FString GetOutermostPackageName() const;
	UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

	FTimerManager& GetTimerManager() const { return *TimerManager; }
	FLatentActionManager& GetLatentActionManager() { return LatentActionManager; }

	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem() const
	{
		return SubsystemCollection.GetSubsystem<TSubsystemClass>(TSubsystemClass::StaticClass());
	}
	const TArray<USubsystem*>& GetSubsystemArray() const { return SubsystemCollection.GetInitializedSubsystems(); }

	// Spawning. An actor class that is abstract, or no actor class, spawns nothing (an error is
	// logged). No collision is modelled: every collision method spawns.
	AActor* SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, const FVector* Location = nullptr, const FRotator* Rotation = nullptr,
		const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	template <typename T>
	T* SpawnActor(const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), static_cast<const FTransform*>(nullptr), SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(UClass* Class, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, static_cast<const FTransform*>(nullptr), SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Transform, SpawnParameters));
	}
	// Spawns without finishing construction; FinishSpawning on the actor completes it.
	template <typename T>
	T* SpawnActorDeferred(UClass* Class, const FTransform& Transform, AActor* Owner = nullptr, void* Instigator = nullptr,
		ESpawnActorCollisionHandlingMethod CollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined)
	{
		(void)Instigator;
		FActorSpawnParameters Parameters;
		Parameters.Owner = Owner;
		Parameters.SpawnCollisionHandlingOverride = CollisionHandlingOverride;
		Parameters.bDeferConstruction = true;
		return Cast<T>(SpawnActor(Class, &Transform, Parameters));
	}
	// Raised for every actor this world spawns, once SpawnActor has initialised it.
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnActorSpawned, AActor*);
	FDelegateHandle AddOnActorSpawnedHandler(const FOnActorSpawned::FDelegate& InHandler) { return OnActorSpawned.Add(InHandler); }
	void RemoveOnActorSpawnedHandler(FDelegateHandle InHandle) { OnActorSpawned.Remove(InHandle); }

	// A copy made by StaticDuplicateObject (play-in-editor) is a live world like one made by
	// CreateWorld. It holds its own levels only: streamed levels are not copied with it.
	void PostDuplicate(bool bDuplicateForPIE) override;
	void PostLoad() override;

	// Ends the actor's play (Destroyed) and removes it from its level. True when the actor is
	// destroyed or already being destroyed.
	bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);

	// Player controllers, in the order they were added.
	FConstPlayerControllerIterator GetPlayerControllerIterator() const { return FConstPlayerControllerIterator(PlayerControllers); }
	APlayerController* GetFirstPlayerController() const;
	int32 GetNumPlayerControllers() const;
	void AddController(APlayerController* Controller);
	void RemoveController(APlayerController* Controller);
	// Logs a player in through the game mode (Login, then PostLogin). bLocal makes a local
	// controller; a remote one gets the connection. Null with the game mode's error when
	// refused; without a game mode a plain player controller is spawned.
	APlayerController* SpawnPlayActor(const FURL& InURL, const FUniqueNetIdRepl& UniqueId, FString& Error, bool bLocal, class UNetConnection* Connection = nullptr);

	// Asks the world to travel to a new map on the next engine tick (servers only). The request is
	// recorded with the engine. False when refused: on a client, with an invalid URL, or while
	// another travel is pending.
	bool ServerTravel(const FString& InURL, bool bAbsolute = false, bool bShouldSkipGameNotify = false);
	// Asks the world to travel seamlessly on the next engine tick, under the same rules as
	// ServerTravel: the destination world is made while this world still lives, the actors its
	// game mode lists (AGameModeBase::GetSeamlessTravelActorList) move into the destination's
	// persistent level, then this world is torn down and the destination begins play. Timers and
	// latent actions stay with the old world. Settled: no transition map is loaded in between.
	bool SeamlessTravel(const FString& InURL, bool bAbsolute = false);
	const FString& GetPendingServerTravelURL() const { return NextURL; }
	bool IsPendingServerTravelAbsolute() const { return bNextTravelAbsolute; }
	bool IsPendingServerTravelSeamless() const { return bNextTravelSeamless; }
	void ClearPendingServerTravel() { NextURL.Empty(); bNextTravelSeamless = false; }

	UPROPERTY()
	ULevel* PersistentLevel = nullptr;
#if WITH_EDITORONLY_DATA
	// One camera per editor viewport type; moving a camera is not an edit of the map.
	UPROPERTY(NonTransactional)
	TArray<FLevelViewportInfo> EditorViews;
#endif
	EWorldType::Type WorldType = EWorldType::None;
	FURL URL;
	// "UEDPIE_<n>_" in play-in-editor worlds.
	FString StreamingLevelsPrefix;
	FName WorldContextHandle;

private:
	friend class UEngine;
	friend class AActor;
	friend class AWorldSettings;

	UPROPERTY(Transient)
	TArray<ULevel*> Levels;
	UPROPERTY()
	TArray<ULevelStreaming*> StreamingLevels;
	UPROPERTY()
	AGameModeBase* AuthorityGameMode = nullptr;
	UPROPERTY()
	UNetDriver* NetDriver = nullptr;
	UPROPERTY()
	UGameInstance* OwningGameInstance = nullptr;

	TArray<TWeakObjectPtr<APlayerController>> PlayerControllers;
	FOnActorSpawned OnActorSpawned;
	TUniquePtr<FTimerManager> TimerManager;
	FLatentActionManager LatentActionManager;
	FSubsystemCollection<UWorldSubsystem> SubsystemCollection;
	bool RequestTravel(const FString& InURL, bool bAbsolute, bool bSeamless);

	FString NextURL;
	bool bNextTravelAbsolute = true;
	bool bNextTravelSeamless = false;
	double TimeSeconds = 0.0;
	float DeltaTimeSeconds = 0.0f;
	bool bIsWorldInitialized = false;
	bool bStartedPlay = false;
	bool bBegunPlay = false;
	bool bIsTearingDown = false;
	bool bActorsInitialized = false;
};

// Complete types for the reflected references above.
#include "Engine/Level.h"
#include "Engine/LevelStreaming.h"
#include "GameFramework/GameModeBase.h"
#include "Engine/NetDriver.h"
#include "Engine/GameInstance.h"
