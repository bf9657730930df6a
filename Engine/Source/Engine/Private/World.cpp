/*
 * Carries a world from creation to destruction: it builds the persistent level and settings actor,
 * spawns and destroys actors, starts play, ticks, logs players in and notes travel requests.
 * SetGameMode has to come before BeginPlay for a game mode to take charge, because BeginPlay hands
 * over to the mode if there is one and starts the actors itself if not. bStartedPlay, bBegunPlay
 * and bIsTearingDown guard the stages, and once teardown is flagged the world neither spawns,
 * ticks nor starts play. Loops over actors work on the lists held by the levels in Levels, which
 * streaming extends.
 */
#include "Engine/World.h"
#include "Components/SceneComponent.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/InProcessNetwork.h"
#include "Engine/Level.h"
#include "Engine/LevelStreaming.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "TimerManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogWorld, Log, All);
DEFINE_LOG_CATEGORY_STATIC(LogSpawn, Log, All);

FWorldDelegates::FWorldBeginPlayGate FWorldDelegates::WorldBeginPlayGate;
FWorldDelegates::FWorldEvent FWorldDelegates::OnPostWorldInitialization;
FWorldDelegates::FWorldEvent FWorldDelegates::OnWorldBeginPlay;
FWorldDelegates::FWorldEvent FWorldDelegates::OnWorldCleanup;

namespace
{
	// The entries are weak, so the list keeps no world alive and may hold stale ones, which
	// readers have to skip. As a function-local static it is built on first use.
	TArray<TWeakObjectPtr<UWorld>>& LiveWorlds()
	{
		static TArray<TWeakObjectPtr<UWorld>> Worlds;
		return Worlds;
	}

	// The actors of every level of the world, in level then spawn order, without the null slots of
	// destroyed actors.
	TArray<AActor*> CollectActors(const TArray<ULevel*>& Levels)
	{
		// Callers get a snapshot, so actor code that spawns or destroys actors cannot upset their
		// loop. An actor spawned during the loop is not visited in that pass, and one destroyed
		// meanwhile is still listed, which is why the play and tick loops check validity again.
		TArray<AActor*> Result;
		for (ULevel* Level : Levels)
		{
			if (Level)
			{
				for (AActor* Actor : Level->Actors)
				{
					if (Actor)
					{
						Result.Add(Actor);
					}
				}
			}
		}
		return Result;
	}

	// Puts a question mark before each option, so the options listen and Name=A give
	// "?listen?Name=A" and a URL without options gives an empty string.
	FString JoinOptions(const FURL& InURL)
	{
		FString Options;
		for (const FString& Option : InURL.Op)
		{
			Options += TEXT("?");
			Options += Option;
		}
		return Options;
	}
}

FConstPlayerControllerIterator::FConstPlayerControllerIterator(const TArray<TWeakObjectPtr<APlayerController>>& InControllers)
	: Controllers(InControllers)
{
	// From here on the iterator rests either on a live controller or at the end; operator++
	// restores this after each step.
	SkipInvalid();
}

FConstPlayerControllerIterator& FConstPlayerControllerIterator::operator++()
{
	++Index;
	SkipInvalid();
	return *this;
}

void FConstPlayerControllerIterator::SkipInvalid()
{
	while (Index < Controllers.Num() && !Controllers[Index].IsValid())
	{
		++Index;
	}
}

// The timer manager exists from construction on, since Tick and DestroyActor use it without a null
// check.
UWorld::UWorld()
	: TimerManager(MakeUnique<FTimerManager>())
{
}

UWorld::~UWorld() = default;

FString UWorld::BuildPIEPackagePrefix(int32 PIEInstanceID)
{
	return FString::Printf(TEXT("%s_%d_"), PlayWorldPackagePrefix(), PIEInstanceID);
}

// The prefix goes before the short name, not the path: with P as the play-world prefix and
// instance 2, /Game/Maps/Town becomes /Game/Maps/P_2_Town. A name that already carries a prefix is
// returned unchanged, even if its instance number differs.
FString UWorld::ConvertToPIEPackageName(const FString& PackageName, int32 PIEInstanceID)
{
	int32 PIEInstance = INDEX_NONE;
	RemovePIEPrefix(PackageName, &PIEInstance);
	if (PIEInstance != INDEX_NONE)
	{
		return PackageName;
	}
	int32 Slash = INDEX_NONE;
	PackageName.FindLastChar(TEXT('/'), Slash);
	// Without a slash, Slash is -1, so Left(0) is empty and Mid(0) is the whole name.
	return PackageName.Left(Slash + 1) + BuildPIEPackagePrefix(PIEInstanceID) + PackageName.Mid(Slash + 1);
}

// Takes prefix, number and underscore off the short name: with P as the prefix, /Game/P_12_Town
// gives /Game/Town and the number 12. A name that does not fit this form completely comes back
// unchanged, and the out value is then INDEX_NONE.
FString UWorld::RemovePIEPrefix(const FString& Source, int32* OutPIEInstanceID)
{
	if (OutPIEInstanceID)
	{
		*OutPIEInstanceID = INDEX_NONE;
	}
	int32 Slash = INDEX_NONE;
	Source.FindLastChar(TEXT('/'), Slash);
	const FString ShortName = Source.Mid(Slash + 1);
	const FString Prefix = FString(PlayWorldPackagePrefix()) + TEXT("_");
	if (!ShortName.StartsWith(Prefix, ESearchCase::CaseSensitive))
	{
		return Source;
	}
	int32 Cursor = Prefix.Len();
	int32 Number = 0;
	const int32 DigitsStart = Cursor;
	// Nine digits at most keep Number at or below 999,999,999, within int32. With a tenth digit
	// the loop stops on that digit, the underscore test below fails and the name counts as
	// unprefixed.
	while (Cursor < ShortName.Len() && ShortName[Cursor] >= TEXT('0') && ShortName[Cursor] <= TEXT('9') && Cursor - DigitsStart < 9)
	{
		Number = Number * 10 + (ShortName[Cursor] - TEXT('0'));
		++Cursor;
	}
	// Refuses a prefix without digits and a name that ends or goes on with another character after
	// them, so P_7 and P_7Town both stay as they are.
	if (Cursor == DigitsStart || Cursor >= ShortName.Len() || ShortName[Cursor] != TEXT('_'))
	{
		return Source;
	}
	if (OutPIEInstanceID)
	{
		*OutPIEInstanceID = Number;
	}
	return Source.Left(Slash + 1) + ShortName.Mid(Cursor + 1);
}

UWorld* UWorld::CreateWorld(EWorldType::Type InWorldType, bool bInformEngineOfWorld, FName WorldName, UPackage* InWorldPackage, bool bAddToRoot)
{
	if (WorldName.IsNone())
	{
		WorldName = MakeUniqueObjectName(nullptr, UWorld::StaticClass(), FName(TEXT("Untitled")));
	}
	UPackage* Package = InWorldPackage;
	if (!Package)
	{
		FString PackageName = FString::Printf(TEXT("/Temp/%s"), *WorldName.ToString());
		// Tries /Temp/Untitled, then /Temp/Untitled_1, /Temp/Untitled_2 and so on until no package
		// in memory has the name.
		for (int32 Suffix = 1; FindPackage(nullptr, *PackageName); ++Suffix)
		{
			PackageName = FString::Printf(TEXT("/Temp/%s_%d"), *WorldName.ToString(), Suffix);
		}
		Package = CreatePackage(*PackageName);
		// Only a package made here is marked transient; one passed in keeps the flags its owner
		// gave it.
		Package->SetFlags(RF_Transient);
	}
	UWorld* World = NewObject<UWorld>(Package, WorldName, EObjectFlags(RF_Public | RF_Standalone));
	World->WorldType = InWorldType;
	if (bAddToRoot)
	{
		World->AddToRoot();
	}
	World->URL.Map = Package->GetName();
	World->PersistentLevel = NewObject<ULevel>(World, FName(TEXT("PersistentLevel")));
	World->PersistentLevel->OwningWorld = World;
	World->PersistentLevel->Model = NewObject<UModel>(World->PersistentLevel);
	World->Levels.Add(World->PersistentLevel);
	// The level has to be in place before this spawn, because SpawnActor falls back to
	// PersistentLevel and fails without one.
	FActorSpawnParameters Parameters;
	Parameters.Name = FName(TEXT("WorldSettings"));
	World->PersistentLevel->SetWorldSettings(World->SpawnActor<AWorldSettings>(Parameters));
	LiveWorlds().Add(World);
	if (bInformEngineOfWorld && GEngine)
	{
		FWorldContext& Context = GEngine->CreateNewWorldContext(InWorldType);
		Context.SetCurrentWorld(World);
	}
	return World;
}

void UWorld::PostDuplicate(bool bDuplicateForPIE)
{
	Super::PostDuplicate(bDuplicateForPIE);
	// A duplicated list can still point at levels outside this copy, such as streamed ones; only
	// levels inside the copy stay.
	Levels.RemoveAll([this](const ULevel* Level) { return Level == nullptr || !Level->IsIn(this); });
	if (PersistentLevel && !Levels.Contains(PersistentLevel))
	{
		// Index 0 keeps the persistent level first in the order in which actors are collected.
		Levels.Insert(PersistentLevel, 0);
	}
	LiveWorlds().Add(this);
}

void UWorld::PostLoad()
{
	Super::PostLoad();
	if (PersistentLevel)
	{
		// The world is not entered among the live worlds here; that waits for InitWorld.
		Levels.AddUnique(PersistentLevel);
	}
}

void UWorld::InitWorld()
{
	if (bIsWorldInitialized)
	{
		return;
	}
	// Set before the subsystems start, so a call that comes back here from one of them returns at
	// the check above.
	bIsWorldInitialized = true;
	// A World loaded from its map's package lives from here on, as a made one does.
	if (!LiveWorlds().Contains(this))
	{
		LiveWorlds().Add(this);
	}
	SubsystemCollection.Initialize(this);
	// Listeners run after the subsystems are initialized and can therefore look them up.
	FWorldDelegates::OnPostWorldInitialization.Broadcast(this);
}

// Returns true only if this call made the game mode. It refuses when one exists already, so a mode
// has to be destroyed before another can be set.
bool UWorld::SetGameMode(const FURL& InURL)
{
	if (!IsServer() || AuthorityGameMode || bIsTearingDown)
	{
		return false;
	}
	AWorldSettings* Settings = GetWorldSettings();
	// Without settings, or without a default mode in them, the base class serves as game mode.
	UClass* GameModeClass = Settings && Settings->DefaultGameMode.Get() ? Settings->DefaultGameMode.Get() : AGameModeBase::StaticClass();
	FActorSpawnParameters Parameters;
	// Transient, so the mode is not saved with the map.
	Parameters.ObjectFlags = EObjectFlags(Parameters.ObjectFlags | RF_Transient);
	AuthorityGameMode = SpawnActor<AGameModeBase>(GameModeClass, Parameters);
	if (!AuthorityGameMode)
	{
		return false;
	}
	FString Error;
	// InitGame gets the short map name, Town for /Game/Maps/Town, and the options as one string.
	AuthorityGameMode->InitGame(FPackageName::GetShortName(InURL.Map), JoinOptions(InURL), Error);
	// An error text is only logged: the mode stays in place and the result is still true.
	if (!Error.IsEmpty())
	{
		UE_LOG(LogWorld, Error, TEXT("InitGame of %s: %s"), *AuthorityGameMode->GetName(), *Error);
	}
	return true;
}

void UWorld::InitializeActorsForPlay(const FURL& InURL, bool bResetTime)
{
	URL = InURL;
	// Passing false lets the world's clock run on from its present value.
	if (bResetTime)
	{
		TimeSeconds = 0.0;
	}
	bActorsInitialized = true;
}

void UWorld::BeginPlay()
{
	if (bStartedPlay || bIsTearingDown)
	{
		return;
	}
	// A gate that answers false leaves bStartedPlay unset, so BeginPlay has to be called again
	// later. With no gate bound, play starts at once.
	if (FWorldDelegates::WorldBeginPlayGate.IsBound() && !FWorldDelegates::WorldBeginPlayGate.Execute(this))
	{
		UE_LOG(LogWorld, Verbose, TEXT("World %s waits at the begin-play gate"), *GetName());
		return;
	}
	// Set before any callback runs, so a nested BeginPlay does nothing.
	bStartedPlay = true;
	FWorldDelegates::OnWorldBeginPlay.Broadcast(this);
	const TArray<USubsystem*> Subsystems = SubsystemCollection.GetInitializedSubsystems();
	for (USubsystem* Subsystem : Subsystems)
	{
		if (UWorldSubsystem* WorldSubsystem = Cast<UWorldSubsystem>(Subsystem); IsValid(WorldSubsystem))
		{
			WorldSubsystem->OnWorldBeginPlay(*this);
		}
	}
	// A listener or subsystem above may have started tearing the world down, in which case no
	// actor may begin play.
	if (bIsTearingDown)
	{
		return;
	}
	if (IsValid(AuthorityGameMode))
	{
		// Starting the actors is left to the mode. Until BeginPlayOfActors runs, bBegunPlay stays
		// false and Tick passes over the actors.
		AuthorityGameMode->StartPlay();
	}
	else
	{
		BeginPlayOfActors();
	}
}

void UWorld::BeginPlayOfActors()
{
	if (bBegunPlay || bIsTearingDown)
	{
		return;
	}
	bBegunPlay = true;
	for (AActor* Actor : CollectActors(Levels))
	{
		// Checked for each actor at its turn, because the BeginPlay of an earlier one may have
		// destroyed it or started it already.
		if (IsValid(Actor) && !Actor->IsActorBeingDestroyed() && !Actor->HasActorBegunPlay())
		{
			Actor->DispatchBeginPlay();
		}
	}
}

void UWorld::EndPlay(EEndPlayReason::Type Reason)
{
	for (AActor* Actor : CollectActors(Levels))
	{
		if (IsValid(Actor))
		{
			Actor->RouteEndPlay(Reason);
		}
	}
}

void UWorld::CleanupWorld(EEndPlayReason::Type Reason)
{
	if (bIsTearingDown)
	{
		return;
	}
	// Raised first, so a second cleanup returns at once and SpawnActor refuses requests made while
	// actors end play.
	bIsTearingDown = true;
	FWorldDelegates::OnWorldCleanup.Broadcast(this);
	EndPlay(Reason);
	// Comes after EndPlay, so actors can still reach the subsystems while they end play.
	SubsystemCollection.Deinitialize();
}

void UWorld::DestroyWorld(bool bInformEngineOfWorld, UWorld* NewWorld)
{
	(void)NewWorld;
	// Leaving a world ends its game connections: a client's to its server, a server's to its
	// clients.
	if (NetDriver)
	{
		FInProcessNetwork::LeaveServer(NetDriver->ServerConnection);
		// A copy, so the loop holds even if closing a connection changes ClientConnections.
		const TArray<UNetConnection*> Clients = NetDriver->ClientConnections;
		for (UNetConnection* Connection : Clients)
		{
			Connection->Close();
		}
	}
	// Does nothing if the world was cleaned up before, so actors are not sent through EndPlay a
	// second time.
	CleanupWorld(IsPlayInEditor() ? EEndPlayReason::EndPlayInEditor : EEndPlayReason::LevelTransition);
	for (AActor* Actor : CollectActors(Levels))
	{
		if (!Actor)
		{
			continue;
		}
		// Actors are marked directly instead of through DestroyActor, so Destroyed is not called
		// from here and owners and attachments are not untangled one by one.
		Actor->bActorIsBeingDestroyed = true;
		for (UActorComponent* Component : Actor->GetOwnedComponents())
		{
			if (Component)
			{
				Component->MarkAsGarbage();
			}
		}
		Actor->MarkAsGarbage();
	}
	for (ULevel* Level : Levels)
	{
		if (Level)
		{
			// Has to follow the loop above, which finds its actors through these lists.
			Level->ClearActors();
		}
	}
	PlayerControllers.Empty();
	AuthorityGameMode = nullptr;
	// Get(true) also returns a world already marked as garbage, so this one is found in that state
	// too.
	LiveWorlds().RemoveAll([this](const TWeakObjectPtr<UWorld>& World) { return World.Get(true) == this; });
	if (GWorld == this)
	{
		GWorld = nullptr;
	}
	if (bInformEngineOfWorld && GEngine)
	{
		GEngine->DestroyWorldContext(this);
	}
	// Undoes the AddToRoot of CreateWorld; a rooted object would never be collected.
	RemoveFromRoot();
	// A later world of the same map is made in the same package under the same name.
	Rename(*MakeUniqueObjectName(GetTransientPackage(), GetClass(), FName(TEXT("DestroyedWorld"))).ToString(), GetTransientPackage());
	MarkAsGarbage();
}

void UWorld::Tick(float DeltaSeconds)
{
	if (bIsTearingDown)
	{
		return;
	}
	// Both time values are updated first, so everything that ticks below sees the time of this
	// frame.
	DeltaTimeSeconds = DeltaSeconds;
	TimeSeconds += DeltaSeconds;
	// Before actors have begun play, only the clock, the latent actions and the timers advance.
	if (bBegunPlay)
	{
		for (AActor* Actor : CollectActors(Levels))
		{
			if (!IsValid(Actor) || Actor->IsActorBeingDestroyed() || !Actor->HasActorBegunPlay())
			{
				continue;
			}
			if (Actor->PrimaryActorTick.IsTickFunctionEnabled())
			{
				Actor->Tick(DeltaSeconds);
			}
			// Copied because a component's tick may add or remove components. The actor's own tick
			// switch does not matter here: components tick by their own, even if the actor does
			// not.
			const TArray<UActorComponent*> Components = Actor->GetOwnedComponents();
			for (UActorComponent* Component : Components)
			{
				// Also passes over the components of an actor that destroyed itself in its Tick
				// just above, since DestroyActor marks them as garbage.
				if (IsValid(Component) && Component->IsRegistered() && Component->HasBegunPlay() && Component->IsComponentTickEnabled())
				{
					Component->TickComponent(DeltaSeconds, LEVELTICK_All, &Component->PrimaryComponentTick);
				}
			}
		}
	}
	// Latent actions and then timers run after the actors, so they see what the actors did this
	// frame.
	LatentActionManager.ProcessLatentActions(nullptr, DeltaSeconds);
	TimerManager->Tick(DeltaSeconds);
}

TArray<UWorld*> UWorld::GetLiveWorlds()
{
	TArray<UWorld*> Result;
	for (const TWeakObjectPtr<UWorld>& World : LiveWorlds())
	{
		// A plain Get yields null for worlds collected or marked as garbage, which keeps them out
		// of the result.
		if (UWorld* Live = World.Get())
		{
			Result.Add(Live);
		}
	}
	return Result;
}

ENetMode UWorld::GetNetMode() const
{
	if (NetDriver)
	{
		// A connection to a server makes this a client, whatever kind of process it runs in.
		if (NetDriver->ServerConnection)
		{
			return NM_Client;
		}
		return IsRunningDedicatedServer() ? NM_DedicatedServer : NM_ListenServer;
	}
	// Without a driver, a game world in a dedicated server process already counts as a dedicated
	// server, while other worlds there are standalone.
	return IsRunningDedicatedServer() && IsGameWorld() ? NM_DedicatedServer : NM_Standalone;
}

// Both flags are ignored. The result is null while there is no persistent level, so callers have
// to check it.
AWorldSettings* UWorld::GetWorldSettings(bool bCheckStreamingPersistent, bool bChecked) const
{
	(void)bCheckStreamingPersistent;
	(void)bChecked;
	return PersistentLevel ? PersistentLevel->GetWorldSettings(false) : nullptr;
}

// A repeated call returns the driver that exists. The listen option is added to the caller's own
// URL, and once a driver is set GetNetMode no longer reports standalone.
UNetDriver* UWorld::Listen(FURL& InURL)
{
	if (!NetDriver)
	{
		NetDriver = NewObject<UNetDriver>(this);
	}
	InURL.AddOption(TEXT("listen"));
	return NetDriver;
}

void UWorld::AddStreamingLevel(ULevelStreaming* StreamingLevel)
{
	if (StreamingLevel)
	{
		StreamingLevels.AddUnique(StreamingLevel);
	}
}

void UWorld::FlushLevelStreaming()
{
	for (ULevelStreaming* Streaming : StreamingLevels)
	{
		if (!Streaming || Streaming->PackageNameToLoad.IsNone())
		{
			continue;
		}
		// A failed load leaves LoadedLevel null, so the next flush tries again.
		if (!Streaming->LoadedLevel)
		{
			const FString PackageName = Streaming->GetWorldAssetPackageName();
			// A malformed name is never handed to LoadPackage and counts as not found.
			UPackage* Package = FPackageName::IsValidLongPackageName(PackageName) ? LoadPackage(nullptr, *PackageName, LOAD_NoWarn | LOAD_Quiet) : nullptr;
			// The map's world is expected under the package's short name: Town in /Game/Maps/Town.
			const UWorld* Map = Package ? FindObject<UWorld>(Package, *FPackageName::GetShortName(PackageName)) : nullptr;
			// A streaming entry that names this world's own package gives no level.
			Streaming->LoadedLevel = Map && Map != this ? Map->PersistentLevel : nullptr;
		}
		AddToWorld(Streaming->LoadedLevel);
	}
}

void UWorld::AddToWorld(ULevel* Level)
{
	if (Level)
	{
		Levels.AddUnique(Level);
	}
}

void UWorld::RemoveFromWorld(ULevel* Level)
{
	// The persistent level cannot be taken out; spawning and the world settings depend on it.
	if (Level && Level != PersistentLevel)
	{
		Levels.Remove(Level);
	}
}

// Takes off the play prefix too, so with P as prefix /Game/Maps/P_2_Town gives Town.
FString UWorld::GetMapName() const
{
	return FPackageName::GetShortName(RemovePIEPrefix(GetOutermostPackageName()));
}

FString UWorld::GetOutermostPackageName() const
{
	UPackage* Package = GetOutermost();
	return Package ? Package->GetName() : FString();
}

AActor* UWorld::SpawnActor(UClass* Class, const FVector* Location, const FRotator* Rotation, const FActorSpawnParameters& SpawnParameters)
{
	// A part that is not given stays at identity: the origin, or no rotation.
	FTransform Transform;
	if (Location)
	{
		Transform.SetLocation(*Location);
	}
	if (Rotation)
	{
		Transform.SetRotation(FQuat(*Rotation));
	}
	return SpawnActor(Class, &Transform, SpawnParameters);
}

// All refusals come before NewObject, so a failed spawn leaves nothing behind. After that the
// order matters: the actor joins its level, moves to its own package if it needs one, is
// initialized and is then announced.
AActor* UWorld::SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters)
{
	if (!Class)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because no class was specified"));
		return nullptr;
	}
	if (!Class->IsChildOf(AActor::StaticClass()))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because %s is not an actor class"), *Class->GetName());
		return nullptr;
	}
	if (Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because class %s is abstract"), *Class->GetName());
		return nullptr;
	}
	if (bIsTearingDown)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the world %s is being torn down"), *GetName());
		return nullptr;
	}
	ULevel* Level = SpawnParameters.OverrideLevel ? SpawnParameters.OverrideLevel : PersistentLevel;
	if (!Level)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the world %s has no level"), *GetName());
		return nullptr;
	}
	if (SpawnParameters.Template && !SpawnParameters.Template->IsA(Class))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the template %s is not a %s"), *SpawnParameters.Template->GetName(), *Class->GetName());
		return nullptr;
	}
	FName Name = SpawnParameters.Name;
	// Names only have to be unique within the level, and an empty name skips the check.
	if (!Name.IsNone() && StaticFindObjectFast(nullptr, Level, Name))
	{
		switch (SpawnParameters.NameMode)
		{
		case ESpawnActorNameMode::Requested:
			// The wanted name is kept as the base, so the actor gets a free variant of it.
			Name = MakeUniqueObjectName(Level, Class, Name);
			break;
		case ESpawnActorNameMode::Required_ReturnNull:
			// Refuses without a log entry, while the two modes below report the clash.
			return nullptr;
		case ESpawnActorNameMode::Required_Fatal:
		case ESpawnActorNameMode::Required_ErrorAndReturnNull:
			UE_LOG(LogSpawn, Error, TEXT("An actor of name '%s' already exists in level '%s'."), *Name.ToString(), *Level->GetFullName());
			return nullptr;
		}
	}
	AActor* Actor = NewObject<AActor>(Level, Class, Name, SpawnParameters.ObjectFlags, SpawnParameters.Template);
	// Undefined keeps the handling the actor got from its class or template.
	if (SpawnParameters.SpawnCollisionHandlingOverride != ESpawnActorCollisionHandlingMethod::Undefined)
	{
		Actor->SpawnCollisionHandlingMethod = SpawnParameters.SpawnCollisionHandlingOverride;
	}
	// Done before initialization, so code run from there already finds the actor in its level.
	Level->AddActor(Actor);
	// An editor world's level of external actors saves a new actor in a package of its own.
	if (WorldType == EWorldType::Editor && Level->IsUsingExternalActors() && !Actor->HasAnyFlags(RF_Transient) && Actor->SupportsExternalPackaging())
	{
		// The package name is derived from the actor's path, so the actor must already have its
		// final name and level.
		Actor->SetPackageExternal(true);
	}
	Actor->PostSpawnInitialize(Transform, SpawnParameters.Owner, SpawnParameters.bDeferConstruction);
	// Broadcast for deferred spawns too, so listeners may get an actor whose construction is not
	// finished.
	OnActorSpawned.Broadcast(Actor);
	return Actor;
}

// True means the actor is gone or going, so a repeated call succeeds; null and an actor of another
// world give false.
bool UWorld::DestroyActor(AActor* Actor, bool bNetForce, bool bShouldModifyLevel)
{
	(void)bNetForce;
	if (!Actor)
	{
		return false;
	}
	if (Actor->IsActorBeingDestroyed() || Actor->IsGarbage())
	{
		return true;
	}
	if (Actor->GetWorld() != this)
	{
		UE_LOG(LogSpawn, Warning, TEXT("DestroyActor: %s is not in the world %s"), *Actor->GetName(), *GetName());
		return false;
	}
	// Raised before Destroyed, so a nested DestroyActor from there returns true at the check
	// above.
	Actor->bActorIsBeingDestroyed = true;
	Actor->Destroyed();
	if (USceneComponent* Root = Actor->GetRootComponent(); IsValid(Root))
	{
		Root->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
	}
	// The actor's children lose their owner, and its own owner loses a child.
	while (!Actor->Children.IsEmpty())
	{
		// SetOwner has to take the child out of Children, or this loop would not end. Reading Last
		// afresh each time suits the shrinking array.
		Actor->Children.Last()->SetOwner(nullptr);
	}
	Actor->SetOwner(nullptr);
	if (APlayerController* Controller = Cast<APlayerController>(Actor))
	{
		RemoveController(Controller);
	}
	if (Actor == AuthorityGameMode)
	{
		AuthorityGameMode = nullptr;
	}
	if (ULevel* Level = Actor->GetLevel())
	{
		Level->RemoveActor(Actor);
		if (bShouldModifyLevel)
		{
			Level->Modify();
		}
	}
	// Copied, since unregistering may change the actor's own set.
	const TArray<UActorComponent*> Components = Actor->GetOwnedComponents();
	for (UActorComponent* Component : Components)
	{
		if (Component && !Component->IsGarbage())
		{
			Component->UnregisterComponent();
			Component->MarkAsGarbage();
		}
	}
	// No timer may call into the actor after this.
	TimerManager->ClearAllTimersForObject(Actor);
	Actor->MarkAsGarbage();
	return true;
}

APlayerController* UWorld::GetFirstPlayerController() const
{
	FConstPlayerControllerIterator It = GetPlayerControllerIterator();
	return It ? It->Get() : nullptr;
}

// Counts by walking, because the list can hold stale entries that its size would include.
int32 UWorld::GetNumPlayerControllers() const
{
	int32 Count = 0;
	for (FConstPlayerControllerIterator It = GetPlayerControllerIterator(); It; ++It)
	{
		++Count;
	}
	return Count;
}

void UWorld::AddController(APlayerController* Controller)
{
	// A controller added twice is kept once.
	if (Controller && !PlayerControllers.Contains(TWeakObjectPtr<APlayerController>(Controller)))
	{
		PlayerControllers.Add(Controller);
	}
}

void UWorld::RemoveController(APlayerController* Controller)
{
	// Get(true) matches the controller even when it is already garbage, and stale entries go in
	// the same pass.
	PlayerControllers.RemoveAll([Controller](const TWeakObjectPtr<APlayerController>& Entry) { return Entry.Get(true) == Controller || !Entry.IsValid(); });
}

// Returns null only with a text in Error. The controller is linked to its connection and listed
// before PostLogin, so the game mode sees it complete there.
APlayerController* UWorld::SpawnPlayActor(const FURL& InURL, const FUniqueNetIdRepl& UniqueId, FString& Error, bool bLocal, UNetConnection* Connection)
{
	Error.Empty();
	APlayerController* Controller = nullptr;
	// A mode already marked as garbage counts as none, and the player then gets a plain controller
	// without a login.
	AGameModeBase* GameMode = IsValid(AuthorityGameMode) ? AuthorityGameMode : nullptr;
	if (GameMode)
	{
		Controller = GameMode->Login(Connection, bLocal ? ROLE_SimulatedProxy : ROLE_AutonomousProxy, InURL.Portal, JoinOptions(InURL), UniqueId, Error);
		if (!Controller)
		{
			if (Error.IsEmpty())
			{
				Error = TEXT("Login failed");
			}
			return nullptr;
		}
	}
	else
	{
		Controller = SpawnActor<APlayerController>();
		if (!Controller)
		{
			Error = TEXT("Could not spawn a player controller");
			return nullptr;
		}
	}
	Controller->SetAsLocalPlayerController(bLocal);
	Controller->SetNetConnection(Connection);
	if (Connection)
	{
		Connection->PlayerController = Controller;
	}
	AddController(Controller);
	if (GameMode)
	{
		GameMode->PostLogin(Controller);
	}
	return Controller;
}

bool UWorld::ServerTravel(const FString& InURL, bool bAbsolute, bool bShouldSkipGameNotify)
{
	(void)bShouldSkipGameNotify;
	return RequestTravel(InURL, bAbsolute, false);
}

bool UWorld::SeamlessTravel(const FString& InURL, bool bAbsolute)
{
	return RequestTravel(InURL, bAbsolute, true);
}

// Only notes the wish to travel: nothing is loaded here. Refused requests are recorded with the
// engine as well, with their error.
bool UWorld::RequestTravel(const FString& InURL, bool bAbsolute, bool bSeamless)
{
	FEngineTravelRecord Record;
	Record.Kind = FEngineTravelRecord::EKind::ServerTravel;
	Record.ContextHandle = WorldContextHandle;
	Record.URL = InURL;
	Record.TravelType = bAbsolute ? TRAVEL_Absolute : TRAVEL_Relative;
	Record.bSeamless = bSeamless;
	// The first check that fails gives the error, so a client hears about its role before its URL
	// is looked at.
	if (GetNetMode() == NM_Client)
	{
		Record.Error = TEXT("ServerTravel may only be called on a server");
	}
	else if (InURL.IsEmpty() || !FURL(nullptr, *InURL, TRAVEL_Absolute).Valid)
	{
		Record.Error = FString::Printf(TEXT("Invalid URL: %s"), *InURL);
	}
	else if (!NextURL.IsEmpty())
	{
		Record.Error = FString::Printf(TEXT("A travel to %s is already pending"), *NextURL);
	}
	Record.Result = Record.Error.IsEmpty() ? EBrowseReturnVal::Success : EBrowseReturnVal::Failure;
	if (GEngine)
	{
		GEngine->RecordTravel(Record);
	}
	if (!Record.Error.IsEmpty())
	{
		UE_LOG(LogWorld, Warning, TEXT("ServerTravel refused: %s"), *Record.Error);
		return false;
	}
	// While NextURL is not empty, further requests are refused, so it must be cleared before
	// another travel can be asked for.
	NextURL = InURL;
	bNextTravelAbsolute = bAbsolute;
	bNextTravelSeamless = bSeamless;
	return true;
}
