#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Templates/UniquePtr.h"
#include "UObject/Object.h"
#include "Engine.generated.h"

class UGameInstance;
class UNetDriver;
class UWorld;

// How GetWorldFromContextObject answers when the object has no world.
enum class EGetWorldErrorMode
{
	// Null, silently.
	ReturnNull,
	// Null, with an error in the log.
	LogAndReturnNull,
	// A failed check.
	Assert
};

// One world slot of the engine: a game, a play-in-editor instance or the editor. Its world
// changes on every map load; the context stays.
struct ENGINE_API FWorldContext
{
	EWorldType::Type WorldType = EWorldType::None;
	FName ContextHandle;
	UGameInstance* OwningGameInstance = nullptr;
	// The play-in-editor instance number; INDEX_NONE outside play-in-editor.
	int32 PIEInstance = INDEX_NONE;
	// "UEDPIE_<n>_" for play-in-editor contexts, else empty.
	FString PIEPrefix;
	// The URL of the current map and of the last server joined.
	FURL LastURL;
	FURL LastRemoteURL;
	// A connection to a server waiting to complete (held while the owning game instance asks
	// for DelayPendingNetGameTravel).
	bool bPendingNetGame = false;
	FURL PendingNetURL;
	// A client travel requested by a player controller, carried out on the next travel tick.
	FString TravelURL;
	ETravelType TravelType = TRAVEL_Absolute;

	UWorld* World() const { return ThisCurrentWorld; }
	void SetCurrentWorld(UWorld* World);

private:
	UWorld* ThisCurrentWorld = nullptr;
};

// One travel request the engine saw; tests read them back.
struct FEngineTravelRecord
{
	enum class EKind
	{
		Browse,
		ClientTravel,
		ServerTravel,
		NetGameConnected
	};
	EKind Kind = EKind::Browse;
	FName ContextHandle;
	FString URL;
	ETravelType TravelType = TRAVEL_Absolute;
	bool bSeamless = false;
	// Browse: the answer and its failure text.
	EBrowseReturnVal::Type Result = EBrowseReturnVal::Success;
	FString Error;
};

// The engine: world contexts, travel and engine-wide events. Worlds the engine loads stay in the
// root set until they are destroyed; game instances are kept alive by whoever made them. GEngine is the one instance; a test
// makes it with CreateGlobalEngine and ends it with DestroyGlobalEngine.
//
// Time: worlds and travel are advanced by the test pump (Misc/TestPump.h): the engine adds the
// step "EngineTick" at order TickOrder, which first carries out pending travel of every
// context, then ticks every live world by the pump's delta time.
UCLASS()
class ENGINE_API UEngine : public UObject
{
	GENERATED_BODY()

public:
	static constexpr int32 TickOrder = 150;

	UEngine();
	~UEngine() override;

	static UEngine* CreateGlobalEngine(UClass* EngineClass = nullptr);
	static void DestroyGlobalEngine();

	FWorldContext& CreateNewWorldContext(EWorldType::Type WorldType);
	// Forgets the context that holds the world (the world itself is not destroyed).
	void DestroyWorldContext(UWorld* InWorld);
	void DestroyWorldContext(FWorldContext& Context);
	FWorldContext* GetWorldContextFromWorld(const UWorld* InWorld);
	const FWorldContext* GetWorldContextFromWorld(const UWorld* InWorld) const;
	FWorldContext& GetWorldContextFromWorldChecked(const UWorld* InWorld);
	FWorldContext* GetWorldContextFromHandle(FName WorldContextHandle);
	FWorldContext* GetWorldContextFromGameInstance(const UGameInstance* GameInstance);
	const TArray<FWorldContext*>& GetWorldContexts() const { return WorldContexts; }

	// The object's world; null when it has none (with ErrorMode ReturnNull silently).
	UWorld* GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const;

	// Travels the context to URL. A local map loads at once (Success, or Failure with the reason
	// in Error). A server address starts a connection (Pending) that completes on a later tick,
	// once the context's game instance stops delaying it. Every call is recorded.
	virtual EBrowseReturnVal::Type Browse(FWorldContext& WorldContext, FURL URL, FString& Error);
	// Replaces the context's world with the map's world. The map must exist as a package in
	// memory or on disk (a client world takes whatever map its server names). A game plays the
	// World saved in the package, with its level's actors and Level Blueprint (loaded anew from the
	// file for each load of the map); a package without a saved World, a play-in-editor context or
	// a second world of a map that already plays in this process gets a new, empty world.
	virtual bool LoadMap(FWorldContext& WorldContext, FURL URL, FString& Error);
	// A seamless travel of the context's world (UWorld::SeamlessTravel): the destination world is
	// made and initialised, the listed actors move into its persistent level, the old world is
	// torn down, and the destination becomes current and begins play.
	bool SeamlessTravelMap(FWorldContext& WorldContext, FURL URL, FString& Error);
	// Asks the context of the world to travel to URL on the next tick (a player controller's
	// client travel).
	void SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType);
	// Carries out pending travel of one context: a requested client travel, a server travel of
	// its world, or a pending server connection that is no longer delayed.
	void TickWorldTravel(FWorldContext& Context, float DeltaSeconds);
	// One engine tick: travel of every context, then every live world.
	virtual void Tick(float DeltaSeconds);

	// The network-failure event: world, driver, failure type and text.
	DECLARE_EVENT_FourParams(UEngine, FOnNetworkFailure, UWorld*, UNetDriver*, ENetworkFailure::Type, const FString&);
	FOnNetworkFailure& OnNetworkFailure() { return NetworkFailureEvent; }
	// Raises a network failure (drivers, and tests, call it).
	void BroadcastNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	void HandleNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
	{
		BroadcastNetworkFailure(World, NetDriver, FailureType, ErrorString);
	}

	const TArray<FEngineTravelRecord>& GetTravelRecords() const { return TravelRecords; }
	void RecordTravel(const FEngineTravelRecord& Record) { TravelRecords.Add(Record); }
	void ClearTravelRecords() { TravelRecords.Empty(); }

private:
	// A new world of the map for the context, initialised (subsystems) but without game mode.
	UWorld* CreateMapWorld(FWorldContext& WorldContext, const FURL& URL);
	// Game mode, actors, the local player and begin play of the context's new current world.
	void StartMapWorld(FWorldContext& WorldContext, UWorld* World, const FURL& URL, bool bClient);

	TArray<FWorldContext*> WorldContexts;
	int32 NextWorldContextHandle = 0;
	FOnNetworkFailure NetworkFailureEvent;
	TArray<FEngineTravelRecord> TravelRecords;
	FDelegateHandle TickStepHandle;
};

extern ENGINE_API UEngine* GEngine;
// The current world of global routed calls: the world last loaded by a game or play-in-editor
// context (null when none).
extern ENGINE_API UWorld* GWorld;
