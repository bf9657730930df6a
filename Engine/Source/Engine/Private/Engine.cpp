/*
 * Runs the global engine: it keeps the world contexts, carries out travel between maps and ticks
 * the live worlds. SetClientTravel and a Browse to a server only leave a request in the context,
 * which TickWorldTravel picks up on a later tick. LoadMap and SeamlessTravelMap both build the new
 * world with CreateMapWorld, make it the context's current world and then start it with
 * StartMapWorld. The context's bPendingNetGame flag runs through all of these steps and decides
 * whether a map is loaded as a client of a server.
 */
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/InProcessNetwork.h"
#include "Engine/SocketGameNetwork.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogEngine, Log, All);

UEngine* GEngine = nullptr;
UWorld* GWorld = nullptr;

// The world keeps the context's handle rather than a pointer to it. Passing null detaches the
// context and leaves the old world's handle as it was.
void FWorldContext::SetCurrentWorld(UWorld* World)
{
	ThisCurrentWorld = World;
	if (World)
	{
		World->WorldContextHandle = ContextHandle;
	}
}

UEngine::UEngine()
{
	// Templates, such as the class default object, register no step, or they would tick alongside
	// the real engine.
	if (!IsTemplate())
	{
		TickStepHandle = FTestPump::AddStep(TEXT("EngineTick"), TickOrder, [this](float DeltaSeconds) { Tick(DeltaSeconds); });
	}
}

UEngine::~UEngine()
{
	// The step's lambda captures this, so it must be removed before the object's memory goes.
	// After DestroyGlobalEngine the handle is reset and the list is empty, which leaves nothing to
	// do here.
	if (TickStepHandle.IsValid())
	{
		FTestPump::RemoveStep(TickStepHandle);
	}
	for (FWorldContext* Context : WorldContexts)
	{
		delete Context;
	}
	WorldContexts.Empty();
}

UEngine* UEngine::CreateGlobalEngine(UClass* EngineClass)
{
	checkf(!GEngine, TEXT("CreateGlobalEngine may only be called while no engine exists"));
	GEngine = NewObject<UEngine>(GetTransientPackage(), EngineClass ? EngineClass : UEngine::StaticClass());
	// GEngine is a raw global pointer that the collector does not follow, so the root set has to
	// keep the engine alive.
	GEngine->AddToRoot();
	return GEngine;
}

void UEngine::DestroyGlobalEngine()
{
	if (!GEngine)
	{
		return;
	}
	// The teardown is done here because the destructor runs only once the collector frees the
	// object; until then the engine must neither tick nor hold contexts. Emptying the list also
	// keeps the destructor from deleting the contexts a second time.
	UEngine* Engine = GEngine;
	if (Engine->TickStepHandle.IsValid())
	{
		FTestPump::RemoveStep(Engine->TickStepHandle);
		Engine->TickStepHandle = FDelegateHandle();
	}
	for (FWorldContext* Context : Engine->WorldContexts)
	{
		delete Context;
	}
	Engine->WorldContexts.Empty();
	Engine->NetworkFailureEvent.Clear();
	Engine->RemoveFromRoot();
	Engine->MarkAsGarbage();
	GEngine = nullptr;
	GWorld = nullptr;
}

FWorldContext& UEngine::CreateNewWorldContext(EWorldType::Type WorldType)
{
	FWorldContext* Context = new FWorldContext();
	Context->WorldType = WorldType;
	// The counter moves on with each context, so a destroyed context's handle is not given to the
	// next one: a counter at 3 gives Context_3, then Context_4.
	Context->ContextHandle = FName(*FString::Printf(TEXT("Context_%d"), NextWorldContextHandle++));
	// The engine owns the context from here on; the returned reference is valid until
	// DestroyWorldContext or the end of the engine.
	WorldContexts.Add(Context);
	return *Context;
}

void UEngine::DestroyWorldContext(UWorld* InWorld)
{
	if (FWorldContext* Context = GetWorldContextFromWorld(InWorld))
	{
		DestroyWorldContext(*Context);
	}
}

void UEngine::DestroyWorldContext(FWorldContext& Context)
{
	FWorldContext* Pointer = &Context;
	// Only a context found in this engine's list is deleted, so one it does not own is left alone.
	// The caller's reference dangles afterwards.
	if (WorldContexts.Remove(Pointer) > 0)
	{
		delete Pointer;
	}
}

FWorldContext* UEngine::GetWorldContextFromWorld(const UWorld* InWorld)
{
	for (FWorldContext* Context : WorldContexts)
	{
		// A context between maps has a null world; testing InWorld keeps a null argument from
		// matching it.
		if (InWorld && Context->World() == InWorld)
		{
			return Context;
		}
	}
	return nullptr;
}

const FWorldContext* UEngine::GetWorldContextFromWorld(const UWorld* InWorld) const
{
	return const_cast<UEngine*>(this)->GetWorldContextFromWorld(InWorld);
}

FWorldContext& UEngine::GetWorldContextFromWorldChecked(const UWorld* InWorld)
{
	FWorldContext* Context = GetWorldContextFromWorld(InWorld);
	checkf(Context, TEXT("GetWorldContextFromWorldChecked may only be called with a world that has a context"));
	return *Context;
}

FWorldContext* UEngine::GetWorldContextFromHandle(FName WorldContextHandle)
{
	for (FWorldContext* Context : WorldContexts)
	{
		if (Context->ContextHandle == WorldContextHandle)
		{
			return Context;
		}
	}
	return nullptr;
}

FWorldContext* UEngine::GetWorldContextFromGameInstance(const UGameInstance* GameInstance)
{
	for (FWorldContext* Context : WorldContexts)
	{
		if (GameInstance && Context->OwningGameInstance == GameInstance)
		{
			return Context;
		}
	}
	return nullptr;
}

UWorld* UEngine::GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const
{
	UWorld* World = Object ? Object->GetWorld() : nullptr;
	if (World)
	{
		return World;
	}
	switch (ErrorMode)
	{
	case EGetWorldErrorMode::LogAndReturnNull:
		UE_LOG(LogEngine, Error, TEXT("No world was found for object (%s) passed in to UEngine::GetWorldFromContextObject()."),
			Object ? *Object->GetFullName() : TEXT("None"));
		break;
	// Where checks are compiled out, this case falls through to the null return below.
	case EGetWorldErrorMode::Assert:
		checkf(false, TEXT("GetWorldFromContextObject may only be called with an object that has a world (%s)"),
			Object ? *Object->GetFullName() : TEXT("None"));
		break;
	case EGetWorldErrorMode::ReturnNull:
		break;
	}
	return nullptr;
}

// Travels to a local map at once or marks a server join as pending. Each path ends in one travel
// record, so failures are recorded as well as successes.
EBrowseReturnVal::Type UEngine::Browse(FWorldContext& WorldContext, FURL URL, FString& Error)
{
	Error.Empty();
	FEngineTravelRecord Record;
	Record.Kind = FEngineTravelRecord::EKind::Browse;
	Record.ContextHandle = WorldContext.ContextHandle;
	Record.URL = URL.ToString();
	EBrowseReturnVal::Type Result = EBrowseReturnVal::Success;
	if (!URL.Valid)
	{
		Error = FString::Printf(TEXT("Invalid URL: %s"), *URL.ToString());
		Result = EBrowseReturnVal::Failure;
	}
	else if (!URL.IsLocalInternal())
	{
		if (!URL.IsInternal())
		{
			Error = FString::Printf(TEXT("Unknown protocol: %s"), *URL.Protocol);
			Result = EBrowseReturnVal::Failure;
		}
		else
		{
			// A server: the connection completes on a later tick.
			WorldContext.bPendingNetGame = true;
			// Nothing is loaded yet: the current world keeps running until TickWorldTravel
			// completes the join.
			WorldContext.PendingNetURL = URL;
			Result = EBrowseReturnVal::Pending;
		}
	}
	else
	{
		// A local map replaces a join in progress. The flag must be cleared before LoadMap, which
		// would otherwise load the map as a client.
		WorldContext.bPendingNetGame = false;
		FSocketGameNetwork::CancelJoin(WorldContext);
		Result = LoadMap(WorldContext, URL, Error) ? EBrowseReturnVal::Success : EBrowseReturnVal::Failure;
	}
	Record.Result = Result;
	Record.Error = Error;
	TravelRecords.Add(Record);
	return Result;
}

namespace
{
	bool MapPackageExists(const FString& MapName)
	{
		// A package in memory counts even when no file exists for it, so maps made in memory can
		// be travelled to.
		return FindPackage(nullptr, *MapName) != nullptr || FPackageName::DoesPackageExist(MapName);
	}

	// The World saved in a map's package, free to become a game world with its level's actors and
	// Level Blueprint: the package is loaded from its file when it is not in memory. A package
	// whose World an earlier load played (and which ended) leaves memory first, as the collector
	// unloads it in the engine, so the map loads anew from its file, which a Mod's map Pak mounted
	// since then may have replaced. Null when the package holds no such World: none was saved, or
	// the one it holds is in use (an editor's world, or a world that plays the map in this
	// process).
	UWorld* TakeSavedMapWorld(const FString& MapName)
	{
		if (!FPackageName::IsValidLongPackageName(MapName))
		{
			return nullptr;
		}
		// The World is expected to bear the package's short name: /Game/Maps/Arena holds Arena.
		const FString ShortName = FPackageName::GetShortName(MapName);
		UPackage* Package = FindPackage(nullptr, *MapName);
		// A package with no loaded path did not come from a file and could not be read again, so
		// it is kept.
		if (Package != nullptr && !Package->GetLoadedPath().IsEmpty() && FindObject<UWorld>(Package, *ShortName) == nullptr)
		{
			FString Unloaded = TEXT("/Temp/UnloadedMap");
			// Renaming the old package frees the map's name, so LoadPackage below does not meet it
			// again. The names tried are UnloadedMap, UnloadedMap_1, UnloadedMap_2 and so on until
			// one is free.
			for (int32 Suffix = 1; FindPackage(nullptr, *Unloaded); ++Suffix)
			{
				Unloaded = FString::Printf(TEXT("/Temp/UnloadedMap_%d"), Suffix);
			}
			Package->Rename(*Unloaded, nullptr);
			Package->MarkAsGarbage();
			Package = nullptr;
		}
		if (Package == nullptr)
		{
			Package = LoadPackage(nullptr, *MapName, LOAD_NoWarn | LOAD_Quiet);
		}
		UWorld* World = Package != nullptr ? FindObject<UWorld>(Package, *ShortName) : nullptr;
		// CreateMapWorld puts the context's type on the World it takes, so a World that is being
		// played fails this test and is not handed to a second context.
		const bool bSaved = World != nullptr && (World->WorldType == EWorldType::None || World->WorldType == EWorldType::Inactive);
		return bSaved && !World->IsWorldBeginPlayStarted() && !World->IsTearingDown() ? World : nullptr;
	}
}

bool UEngine::LoadMap(FWorldContext& WorldContext, FURL URL, FString& Error)
{
	const bool bClient = WorldContext.bPendingNetGame;
	const FString MapName = URL.Map;
	// This test comes before the old world is touched, so a failed load leaves the current game
	// running. A client skips it: the server named the map, and CreateMapWorld makes a new world
	// if no saved one is found.
	if (!bClient && !MapPackageExists(MapName))
	{
		Error = FString::Printf(TEXT("Failed to load map '%s'"), *MapName);
		return false;
	}

	if (UWorld* OldWorld = WorldContext.World())
	{
		// Play ends and the old world is destroyed before the new one is built, unlike in
		// SeamlessTravelMap, where both must exist for a while.
		OldWorld->CleanupWorld(WorldContext.WorldType == EWorldType::PIE ? EEndPlayReason::EndPlayInEditor : EEndPlayReason::LevelTransition);
		OldWorld->DestroyWorld(false);
		WorldContext.SetCurrentWorld(nullptr);
	}

	UWorld* World = CreateMapWorld(WorldContext, URL);
	WorldContext.SetCurrentWorld(World);
	StartMapWorld(WorldContext, World, URL, bClient);
	return true;
}

UWorld* UEngine::CreateMapWorld(FWorldContext& WorldContext, const FURL& URL)
{
	// Each play-in-editor instance gets a package name of its own, so several instances of one map
	// do not share a package.
	const FString PackageName =
		WorldContext.WorldType == EWorldType::PIE && WorldContext.PIEInstance != INDEX_NONE ? UWorld::ConvertToPIEPackageName(URL.Map, WorldContext.PIEInstance) : URL.Map;
	// A game plays the map's saved World itself, as the engine does. Without one (a map package
	// made in memory, or a play-in-editor map), or when a client of a server in this process plays
	// the same map, the world is new: the client's takes another name in the map's package.
	UWorld* World = WorldContext.WorldType == EWorldType::PIE ? nullptr : TakeSavedMapWorld(PackageName);
	if (World != nullptr)
	{
		World->WorldType = WorldContext.WorldType;
		// Keeps the collector from taking the World while it is being played.
		World->AddToRoot();
	}
	else
	{
		UPackage* Package = CreatePackage(*PackageName);
		const FString ShortName = FPackageName::GetShortName(PackageName);
		FName WorldName(*ShortName);
		if (FindObject<UWorld>(Package, *ShortName) != nullptr)
		{
			WorldName = MakeUniqueObjectName(Package, UWorld::StaticClass(), WorldName);
		}
		World = UWorld::CreateWorld(WorldContext.WorldType, false, WorldName, Package, true);
	}
	World->SetGameInstance(WorldContext.OwningGameInstance);
	if (WorldContext.PIEInstance != INDEX_NONE)
	{
		World->StreamingLevelsPrefix = UWorld::BuildPIEPackagePrefix(WorldContext.PIEInstance);
	}
	World->URL = URL;
	// The driver is in place before InitWorld and StartMapWorld; the latter hands its
	// ServerConnection to the local player's login. A client does not listen, even if its URL has
	// the option.
	if (WorldContext.bPendingNetGame)
	{
		UNetDriver* Driver = NewObject<UNetDriver>(World);
		Driver->CreateServerConnection(URL);
		World->SetNetDriver(Driver);
	}
	else if (URL.HasOption(TEXT("listen")))
	{
		World->Listen(const_cast<FURL&>(URL));
	}
	World->InitWorld();
	return World;
}

void UEngine::StartMapWorld(FWorldContext& WorldContext, UWorld* World, const FURL& URL, bool bClient)
{
	const FString MapName = URL.Map;
	// The order matters: the game mode comes first because player login depends on it, then the
	// actors are initialized, then the local player is spawned. BeginPlay is last, so the player,
	// GWorld and the context's URLs are set by the time actors begin play.
	World->SetGameMode(URL);
	World->InitializeActorsForPlay(URL);
	if (!IsRunningDedicatedServer())
	{
		FString LoginError;
		APlayerController* Controller = World->SpawnPlayActor(URL, FUniqueNetIdRepl(), LoginError, true,
			bClient && World->GetNetDriver() ? World->GetNetDriver()->ServerConnection : nullptr);
		// A refused login is only logged; the world still starts, without a local player.
		if (!Controller)
		{
			UE_LOG(LogEngine, Warning, TEXT("Local player login failed in %s: %s"), *MapName, *LoginError);
		}
	}
	if (WorldContext.WorldType == EWorldType::Game || WorldContext.WorldType == EWorldType::PIE)
	{
		GWorld = World;
	}
	WorldContext.LastURL = URL;
	// The join ends here; the flag had to stay set until now because CreateMapWorld reads it to
	// make the client's driver.
	if (bClient)
	{
		WorldContext.LastRemoteURL = URL;
		WorldContext.bPendingNetGame = false;
	}
	World->BeginPlay();
}

// Builds the new world while the old one still lives, so that listed actors can move across
// instead of being destroyed. A failure is reported before anything has changed.
bool UEngine::SeamlessTravelMap(FWorldContext& WorldContext, FURL URL, FString& Error)
{
	UWorld* OldWorld = WorldContext.World();
	if (!OldWorld || !MapPackageExists(URL.Map))
	{
		Error = FString::Printf(TEXT("Failed to load map '%s'"), *URL.Map);
		return false;
	}
	// The destination may be the same map: the old world leaves its package first.
	if (OldWorld->GetOuter() && OldWorld->GetOutermostPackageName().Equals(URL.Map, ESearchCase::IgnoreCase))
	{
		OldWorld->Rename(*MakeUniqueObjectName(GetTransientPackage(), OldWorld->GetClass(), FName(TEXT("TravelledWorld"))).ToString(), GetTransientPackage());
	}
	UWorld* NewWorld = CreateMapWorld(WorldContext, URL);

	TArray<AActor*> Listed;
	// A world without a game mode lists nothing, so none of its actors travel.
	if (AGameModeBase* GameMode = OldWorld->GetAuthGameMode())
	{
		GameMode->GetSeamlessTravelActorList(false, Listed);
	}
	for (AActor* Actor : Listed)
	{
		// Game modes stay behind because StartMapWorld sets one up for the new world.
		if (!IsValid(Actor) || Actor->IsActorBeingDestroyed() || Actor->GetWorld() != OldWorld || Actor->IsA<AGameModeBase>())
		{
			continue;
		}
		// The old level is read before the rename, since afterwards the actor reports the new one.
		ULevel* OldLevel = Actor->GetLevel();
		ULevel* NewLevel = NewWorld->PersistentLevel;
		// The move is first tried under the actor's own name; if that fails, a unique name derived
		// from it is used.
		if (!Actor->Rename(nullptr, NewLevel))
		{
			Actor->Rename(*MakeUniqueObjectName(NewLevel, Actor->GetClass(), Actor->GetFName()).ToString(), NewLevel);
		}
		// Rename changes only the outer, so the two levels' actor lists are brought into line by
		// hand.
		OldLevel->RemoveActor(Actor);
		NewLevel->AddActor(Actor);
	}

	// The old world goes only after the travellers have left its level, or they would be destroyed
	// with it.
	OldWorld->DestroyWorld(false, NewWorld);
	WorldContext.SetCurrentWorld(NewWorld);
	StartMapWorld(WorldContext, NewWorld, URL, false);
	return true;
}

void UEngine::SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType)
{
	FWorldContext* Context = GetWorldContextFromWorld(InWorld);
	if (!Context)
	{
		return;
	}
	// One request fits in a context: a second call before the next tick replaces the first.
	Context->TravelURL = NextURL;
	Context->TravelType = InTravelType;
}

void UEngine::TickWorldTravel(FWorldContext& Context, float DeltaSeconds)
{
	(void)DeltaSeconds;
	FString Error;
	// Client travel goes before server travel, and both go before a pending join. Each returns
	// when done, so a context makes at most one of these moves per call.
	if (!Context.TravelURL.IsEmpty())
	{
		const FString TravelURL = Context.TravelURL;
		const ETravelType TravelType = Context.TravelType;
		// The request is copied and cleared before Browse, so a failed travel is not repeated on
		// each tick and a request made during the load is not wiped.
		Context.TravelURL.Empty();
		const FURL Base = Context.LastURL;
		if (Browse(Context, FURL(&Base, *TravelURL, TravelType), Error) == EBrowseReturnVal::Failure)
		{
			UE_LOG(LogEngine, Error, TEXT("Travel to %s failed: %s"), *TravelURL, *Error);
		}
		return;
	}
	if (UWorld* World = Context.World())
	{
		const FString NextURL = World->GetPendingServerTravelURL();
		if (!NextURL.IsEmpty())
		{
			const bool bSeamless = World->IsPendingServerTravelSeamless();
			World->ClearPendingServerTravel();
			const bool bListen = World->GetNetMode() == NM_ListenServer;
			FURL Target(&Context.LastURL, *NextURL, World->IsPendingServerTravelAbsolute() ? TRAVEL_Absolute : TRAVEL_Relative);
			// A listen server goes on listening after travel, even when the next URL does not
			// carry the option.
			if (bListen)
			{
				Target.AddOption(TEXT("listen"));
			}
			// Seamless travel bypasses Browse and so adds no travel record.
			if (bSeamless)
			{
				if (!SeamlessTravelMap(Context, Target, Error))
				{
					UE_LOG(LogEngine, Error, TEXT("Seamless travel to %s failed: %s"), *NextURL, *Error);
				}
				return;
			}
			if (Browse(Context, Target, Error) == EBrowseReturnVal::Failure)
			{
				UE_LOG(LogEngine, Error, TEXT("Server travel to %s failed: %s"), *NextURL, *Error);
			}
			return;
		}
	}
	// The game instance can hold the join back; the flag stays set, and the next tick asks again.
	if (Context.bPendingNetGame && !(Context.OwningGameInstance && Context.OwningGameInstance->DelayPendingNetGameTravel()))
	{
		// The join (see Engine/InProcessNetwork.h): the world listening on the port admits the
		// client, or the client stays and hears why.
		const FURL RequestURL = Context.PendingNetURL;
		FEngineTravelRecord Record;
		Record.Kind = FEngineTravelRecord::EKind::NetGameConnected;
		Record.ContextHandle = Context.ContextHandle;
		Record.URL = RequestURL.ToString();
		UNetConnection* ServerEnd = nullptr;
		UNetDriver* ServerDriver = nullptr;
		FString ServerMap;
		if (FSocketGameNetwork::IsEnabled())
		{
			// Over TCP (see Engine/SocketGameNetwork.h): the join waits for the server's verdict.
			const FSocketGameNetwork::EJoinState Join = FSocketGameNetwork::PollJoin(Context, RequestURL, ServerMap, Error);
			// The local record is dropped while the join waits, so polling over many ticks does
			// not fill TravelRecords.
			if (Join == FSocketGameNetwork::EJoinState::Pending)
			{
				return;
			}
		}
		else if ((ServerDriver = FInProcessNetwork::FindListeningDriver(RequestURL.Port)) == nullptr)
		{
			Error = FString::Printf(TEXT("No game server answers at %s"), *RequestURL.GetHostPortString());
		}
		else
		{
			const FString Address = FString::Printf(TEXT("127.0.0.1:%s"), *Context.ContextHandle.ToString());
			ServerEnd = ServerDriver->AcceptConnection(Record.URL, Address, FUniqueNetIdRepl(Context.ContextHandle.ToString()), Error);
			ServerMap = ServerEnd ? ServerDriver->GetWorld()->URL.Map : FString();
		}
		// An empty map name is the one sign of failure for both kinds of network; Error then holds
		// the reason.
		if (ServerMap.IsEmpty())
		{
			Context.bPendingNetGame = false;
			Record.Result = EBrowseReturnVal::Failure;
			Record.Error = Error;
			TravelRecords.Add(Record);
			UE_LOG(LogEngine, Warning, TEXT("Connection to %s failed: %s"), *Record.URL, *Error);
			UWorld* Current = Context.World();
			// Listeners to the failure event receive a driver, so one is made just for this, with
			// a closed connection to the requested URL. The current world plays on.
			UNetDriver* Refused = NewObject<UNetDriver>(Current ? static_cast<UObject*>(Current) : GetTransientPackage());
			Refused->CreateServerConnection(RequestURL)->State = USOCK_Closed;
			BroadcastNetworkFailure(Current, Refused, ENetworkFailure::PendingConnectionFailure, Error);
			return;
		}
		TravelRecords.Add(Record);
		// The client plays the server's map; its server connection keeps the URL it asked for.
		FURL ClientURL = RequestURL;
		ClientURL.Map = ServerMap;
		if (!LoadMap(Context, ClientURL, Error))
		{
			Context.bPendingNetGame = false;
			if (ServerEnd)
			{
				ServerEnd->Close();
			}
			FSocketGameNetwork::CancelJoin(Context);
			UE_LOG(LogEngine, Error, TEXT("Connection to %s failed: %s"), *Record.URL, *Error);
			return;
		}
		// LoadMap ran with bPendingNetGame set, so CreateMapWorld has given this world a driver
		// with a server connection.
		UNetConnection* ClientEnd = Context.World()->GetNetDriver()->ServerConnection;
		ClientEnd->URL = RequestURL;
		// Only the in-process path sets ServerEnd, so null here means that the join went over a
		// socket.
		if (ServerEnd)
		{
			FInProcessNetwork::Link(ClientEnd, ServerEnd);
		}
		else
		{
			FSocketGameNetwork::AttachServerConnection(Context, ClientEnd);
		}
	}
}

void UEngine::Tick(float DeltaSeconds)
{
	FSocketGameNetwork::Tick();
	// Travel can create or destroy contexts, so the loop runs over a copy. The Contains test skips
	// a context deleted meanwhile before its pointer is followed.
	const TArray<FWorldContext*> Contexts = WorldContexts;
	for (FWorldContext* Context : Contexts)
	{
		if (WorldContexts.Contains(Context))
		{
			TickWorldTravel(*Context, DeltaSeconds);
		}
	}
	// Client calls made since the last tick reach their clients before the worlds tick.
	FInProcessNetwork::DeliverQueuedCalls();
	for (UWorld* World : UWorld::GetLiveWorlds())
	{
		// Worlds that were loaded but not taken for play keep one of these types and stand still.
		// Travel ran earlier in this tick, so a world it loaded can already tick here.
		if (World->WorldType != EWorldType::Inactive && World->WorldType != EWorldType::None)
		{
			World->Tick(DeltaSeconds);
		}
	}
}

void UEngine::BroadcastNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	NetworkFailureEvent.Broadcast(World, NetDriver, FailureType, ErrorString);
}
