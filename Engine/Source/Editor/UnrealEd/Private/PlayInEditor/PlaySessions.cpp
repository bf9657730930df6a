/*
 * Runs play sessions on copies of worlds, so that play never alters the editor's own. A request is
 * parked until StartQueued consumes it; Start then builds all instances, hooks their actors and
 * only afterwards begins play in them. A non-empty Instances array is what marks a session as
 * running. Instances hold weak pointers, so worlds and game instances stay alive through the root
 * set, and each path that drops one must also unroot it. LoadMap reuses the same duplication and
 * world setup for a single instance.
 */
#include "PlayInEditor/PlaySessions.h"

#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "Components/ActorComponent.h"
#include "Logging/LogMacros.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectDuplicationResolving.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogPlayInEditor, Log, All);

namespace
{
	// Replaces, inside the copied objects that the duplication did not make (a constructor's own
	// sub-objects), each reference to an object outside the play package by the resolver's answer.
	class FPlayReferenceResolver : public FReferenceCollector
	{
	public:
		// TFunctionRef does not own its callable, so the function passed in must outlive the
		// resolver.
		FPlayReferenceResolver(const UPackage* InPlayPackage, TFunctionRef<UObject*(UObject*)> InResolve)
			: PlayPackage(InPlayPackage), Resolve(InResolve)
		{
		}

		void ResolveReferencesOf(UObject* Object)
		{
			FReferenceCollectorArchive Ar(Object, *this);
			Object->Serialize(Ar);
		}

		void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override
		{
			(void)ReferencingObject;
			// References within the play package already point at play objects and are left alone.
			if (Object && Object->GetOutermost() != PlayPackage)
			{
				Object = Resolve(Object);
			}
		}

	private:
		const UPackage* PlayPackage;
		TFunctionRef<UObject*(UObject*)> Resolve;
	};

	// The World saved in the map's package, in memory or loaded from disk; null without one.
	UWorld* FindMapWorld(const FString& MapName)
	{
		// Anything but a long package name is rejected before lookup. For "/Game/Maps/Arena" the
		// World searched for is named "Arena".
		if (!FPackageName::IsValidLongPackageName(MapName))
		{
			return nullptr;
		}
		const FString ShortName = FPackageName::GetShortName(MapName);
		UPackage* Package = FindPackage(nullptr, *MapName);
		UWorld* World = Package ? FindObject<UWorld>(Package, *ShortName) : nullptr;
		// The load is also tried when the package is in memory but does not contain that World.
		if (World == nullptr && (Package = LoadPackage(nullptr, *MapName, LOAD_NoWarn | LOAD_Quiet)) != nullptr)
		{
			World = FindObject<UWorld>(Package, *ShortName);
		}
		return World;
	}
}

FPlaySessions::~FPlaySessions()
{
	if (IsInProgress())
	{
		End();
	}
}

bool FPlaySessions::Request(const FRequestPlaySessionParams& Params)
{
	if (IsRequestQueued() || IsInProgress())
	{
		UE_LOG(LogPlayInEditor, Warning, TEXT("A play session is already %s; the request is ignored"), IsInProgress() ? TEXT("running") : TEXT("queued"));
		return false;
	}
	// At least one instance is needed because Start reads Instances[0].
	checkf(Params.NumInstances >= 1, TEXT("RequestPlaySession may only be called for at least one instance"));
	QueuedRequest = Params;
	return true;
}

bool FPlaySessions::StartQueued()
{
	if (!IsRequestQueued())
	{
		return false;
	}
	const FRequestPlaySessionParams Params = QueuedRequest.GetValue();
	// Cleared before starting, so a refused start is not repeated by the next call.
	QueuedRequest.Reset();
	return Start(Params);
}

bool FPlaySessions::Start(const FRequestPlaySessionParams& Params)
{
	// Kept as a member so that End broadcasts the same value as the start did.
	bSimulating = Params.bSimulate;
	FEditorDelegates::PreBeginPIE.Broadcast(bSimulating);
	if (!FEditorHookSlots::RunPlayPreflight())
	{
		UE_LOG(LogPlayInEditor, Display, TEXT("The play session was refused before it began"));
		return false;
	}
	FString Error;
	if (!FEditorHookSlots::ValidateLoadedPackages(Error))
	{
		UE_LOG(LogPlayInEditor, Error, TEXT("The play session was refused: %s"), *Error);
		return false;
	}
	checkf(Editor.GetEditorWorld(), TEXT("Internal error: the editor has no editor world"));

	for (int32 Index = 0; Index < Params.NumInstances; ++Index)
	{
		StartInstance(Index, Params);
	}
	Editor.PlayWorld = Instances[0].World.Get();
	GIsPlayInEditorWorld = true;
	// Hooking waits until all instances exist and still precedes every BeginPlay in this function.
	for (const FInstance& Instance : Instances)
	{
		HookWorldActors(Instance.World.Get());
	}

	FEditorDelegates::BeginPIE.Broadcast(bSimulating);
	for (FInstance& Instance : Instances)
	{
		UWorld* World = Instance.World.Get();
		World->BeginPlay();
		if (UGameInstance* GameInstance = Instance.GameInstance.Get())
		{
			GameInstance->OnStart();
		}
	}
	FEditorDelegates::PostPIEStarted.Broadcast(bSimulating);
	return true;
}

void FPlaySessions::HookWorldActors(UWorld* World)
{
	// The actors are copied out first because a hook may spawn more and change Level->Actors
	// during the walk. Such additions arrive through the spawn handler instead.
	TArray<AActor*> Actors;
	for (ULevel* Level : World->GetLevels())
	{
		Actors.Append(Level->Actors);
	}
	for (AActor* Actor : Actors)
	{
		HookActor(Actor);
	}
}

UWorld* FPlaySessions::DuplicateWorld(UWorld& Source, int32 InstanceIndex)
{
	// Instance 1 of "/Game/Maps/Arena" gets the package "/Game/Maps/UEDPIE_1_Arena", which keeps
	// instances of the same map apart.
	const FString PlayPackageName = UWorld::ConvertToPIEPackageName(Source.GetOutermost()->GetName(), InstanceIndex);
	UPackage* PlayPackage = CreatePackage(*PlayPackageName);
	PlayPackage->SetFlags(RF_Transient);
	PlayPackage->SetPackageFlags(PKG_PlayInEditor);
	// The resolver is asked once per outside object; its answers are applied while the duplication
	// maps references to the copies, in the same walk.
	TMap<UObject*, UObject*> Answers;
	// Shared by the duplication and the later pass over the remaining objects, so both replace an
	// outside object by the same answer.
	auto Resolve = [&Answers](UObject* Outside) -> UObject*
	{
		if (UObject** Known = Answers.Find(Outside))
		{
			return *Known;
		}
		return Answers.Add(Outside, FEditorHookSlots::ResolvePlayObject(Outside));
	};
	TArray<UObject*> Copies;
	UWorld* World = CastChecked<UWorld>(StaticDuplicateObjectResolving(&Source, PlayPackage, Source.GetFName(), Resolve, &Copies));
	World->WorldType = EWorldType::PIE;
	World->StreamingLevelsPrefix = UWorld::BuildPIEPackagePrefix(InstanceIndex);
	// Holds the source map's name, not the play package's; StartWorld builds the play URL from it.
	World->URL.Map = Source.GetOutermost()->GetName();
	// FInstance refers to the world weakly, so the root set keeps it alive until LoadMap or End
	// removes it.
	World->AddToRoot();

	TArray<UObject*> Contents;
	GetObjectsWithOuter(PlayPackage, Contents, true);
	// Equal counts mean that the duplication made everything in the package and no second pass is
	// needed. With 50 objects and 48 copies, two were created some other way and still need their
	// outside references resolved.
	if (Contents.Num() != Copies.Num())
	{
		const TSet<UObject*> Copied(Copies);
		FPlayReferenceResolver Resolver(PlayPackage, Resolve);
		for (UObject* Object : Contents)
		{
			if (!Copied.Contains(Object))
			{
				Resolver.ResolveReferencesOf(Object);
			}
		}
	}
	return World;
}

UClass* FPlaySessions::ChooseGameInstanceClass(const FRequestPlaySessionParams& Params)
{
	if (UClass* Requested = Params.GameInstanceClass.Get())
	{
		return Requested;
	}
	const FSoftClassPath& Configured = GetDefault<UGameMapsSettings>()->GameInstanceClass;
	// An unset path falls through silently; only a path that is set but fails to load gives a
	// warning.
	if (Configured.IsValid())
	{
		if (UClass* Class = Configured.TryLoadClass(UGameInstance::StaticClass()))
		{
			return Class;
		}
		UE_LOG(LogPlayInEditor, Warning, TEXT("The game instance class %s cannot be loaded; the engine's is used"), *Configured.ToString());
	}
	return UGameInstance::StaticClass();
}

void FPlaySessions::StartInstance(int32 InstanceIndex, const FRequestPlaySessionParams& Params)
{
	UWorld* World = DuplicateWorld(*Editor.GetEditorWorld(), InstanceIndex);

	UGameInstance* GameInstance = NewObject<UGameInstance>(&Editor, ChooseGameInstanceClass(Params));
	GameInstance->AddToRoot();
	// Must come before StartWorld, which takes the world context from the game instance.
	GameInstance->InitializeForPlayInEditor(InstanceIndex);

	// From here IsInProgress is true, so a request made while the world is being set up is
	// refused. The reference stays valid only until Instances grows again.
	FInstance& Instance = Instances[Instances.AddDefaulted()];
	Instance.GameInstance = GameInstance;
	StartWorld(Instance, World);
}

void FPlaySessions::StartWorld(FInstance& Instance, UWorld* World)
{
	UGameInstance* GameInstance = Instance.GameInstance.Get();
	FWorldContext* Context = GameInstance->GetWorldContext();
	Context->SetCurrentWorld(World);
	World->SetGameInstance(GameInstance);
	Instance.World = World;
	// Attached before InitWorld so that actors spawned while the world is being readied reach the
	// hook too.
	Instance.SpawnHandle = World->AddOnActorSpawnedHandler(UWorld::FOnActorSpawned::FDelegate::CreateStatic(&FPlaySessions::HookActor));

	World->InitWorld();
	// The world settings of the copy name the game mode; a map without one plays the project's
	// global default. Only the copy changes, never the editor's world.
	AWorldSettings* Settings = World->GetWorldSettings(false, false);
	const FSoftClassPath GlobalDefault(UGameMapsSettings::GetGlobalDefaultGameMode());
	if (Settings && !Settings->DefaultGameMode.Get() && GlobalDefault.IsValid())
	{
		Settings->DefaultGameMode = GlobalDefault.TryLoadClass(AGameModeBase::StaticClass());
	}
	FURL URL;
	URL.Map = World->URL.Map;
	// The game mode has to exist before the player logs in below, since login goes through it.
	World->SetGameMode(URL);
	World->InitializeActorsForPlay(URL);
	FString LoginError;
	// A failed login is only logged; the session goes on without that player.
	if (!World->SpawnPlayActor(URL, FUniqueNetIdRepl(), LoginError, true))
	{
		UE_LOG(LogPlayInEditor, Warning, TEXT("Local player login failed in %s: %s"), *World->GetOutermost()->GetName(), *LoginError);
	}
	Context->LastURL = URL;
	// The last world started wins: after the loop in Start has run for three instances, this was
	// last set to instance 2's world, while PlayWorld is instance 0's.
	GWorld = World;
}

bool FPlaySessions::HoldsContext(const FWorldContext& Context) const
{
	// The null test is needed because a stale weak pointer also yields null and would match a
	// context without a game instance.
	return Context.OwningGameInstance != nullptr
		&& Instances.ContainsByPredicate([&Context](const FInstance& Instance) { return Instance.GameInstance.Get() == Context.OwningGameInstance; });
}

bool FPlaySessions::LoadMap(FWorldContext& Context, const FURL& URL, FString& OutError)
{
	FInstance* Instance = Instances.FindByPredicate([&Context](const FInstance& Candidate) { return Candidate.GameInstance.Get() == Context.OwningGameInstance; });
	checkf(Instance != nullptr && Context.OwningGameInstance != nullptr, TEXT("LoadMap may only be called for a context of the running play session"));
	const FString MapName = URL.Map;
	// The source is found before the old world is touched, so a failed load leaves the instance
	// playing as before.
	UWorld* Source = FindMapWorld(MapName);
	if (Source == nullptr)
	{
		OutError = FString::Printf(TEXT("Failed to load map '%s'"), *MapName);
		return false;
	}
	if (UWorld* Old = Instance->World.Get())
	{
		// Detached first, so nothing spawned during the teardown reaches the hook.
		Old->RemoveOnActorSpawnedHandler(Instance->SpawnHandle);
		Old->DestroyWorld(false);
		Old->RemoveFromRoot();
	}
	UWorld* World = DuplicateWorld(*Source, Context.PIEInstance);
	StartWorld(*Instance, World);
	// Instance 0's world may be the one just replaced; for other instances this assigns the same
	// world again.
	Editor.PlayWorld = Instances[0].World.Get();
	HookWorldActors(World);
	World->BeginPlay();
	return true;
}

void FPlaySessions::HookActor(AActor* Actor)
{
	// Level actor arrays can contain null entries, which are skipped here.
	if (!Actor || !FEditorHookSlots::PlayObjectHook.IsBound())
	{
		return;
	}
	FEditorHookSlots::PlayObjectHook.Execute(Actor);
	TArray<UActorComponent*> Components;
	Actor->GetComponents(Components);
	for (UActorComponent* Component : Components)
	{
		FEditorHookSlots::PlayObjectHook.Execute(Component);
	}
}

void FPlaySessions::End()
{
	if (!IsInProgress())
	{
		return;
	}
	FEditorDelegates::PrePIEEnded.Broadcast(bSimulating);
	for (FInstance& Instance : Instances)
	{
		// The world stays rooted until its game instance has shut down, so the pointer remains
		// usable through the teardown.
		UWorld* World = Instance.World.Get();
		if (World)
		{
			World->RemoveOnActorSpawnedHandler(Instance.SpawnHandle);
		}
		if (UGameInstance* GameInstance = Instance.GameInstance.Get())
		{
			GameInstance->Shutdown();
			GameInstance->RemoveFromRoot();
			GameInstance->MarkAsGarbage();
		}
		if (World)
		{
			World->RemoveFromRoot();
		}
	}
	// IsInProgress is false from here on, so EndPIE handlers see no running session and may
	// request a new one.
	Instances.Empty();
	Editor.PlayWorld = nullptr;
	GIsPlayInEditorWorld = false;
	// GWorld is put back only if it still points to a play world.
	if (GWorld && GWorld->IsPlayInEditor())
	{
		GWorld = Editor.GetEditorWorld();
	}
	FEditorDelegates::EndPIE.Broadcast(bSimulating);
	// Collection comes after EndPIE, which gives its handlers the chance to let go of session
	// objects first.
	CollectGarbage();
}

TArray<UWorld*> FPlaySessions::GetWorlds() const
{
	TArray<UWorld*> Worlds;
	for (const FInstance& Instance : Instances)
	{
		// Worlds that are gone are skipped, so positions in the result need not match instance
		// numbers: without instance 0's world, entry 0 is instance 1's.
		if (UWorld* World = Instance.World.Get())
		{
			Worlds.Add(World);
		}
	}
	return Worlds;
}

UGameInstance* FPlaySessions::GetGameInstance(int32 Instance) const
{
	// An index out of range gives null rather than an assertion.
	return Instances.IsValidIndex(Instance) ? Instances[Instance].GameInstance.Get() : nullptr;
}
