/*
 * Owns the editor's lifetime and its central state: the edited world, the undo buffer, the
 * selection and the play sessions. CreateGlobalEditor must run first, as most calls pass straight
 * to objects it makes. Opening or making a map replaces the world, points GWorld at it and resets
 * the undo buffer, and neither may happen during play. Requests to end or start play and deferred
 * commands wait until Tick carries them out.
 */
#include "Editor/EditorEngine.h"

#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Components/ActorComponent.h"
#include "GameMapsSettings.h"
#include "Logging/LogMacros.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "PlayInEditor/PlaySessions.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditor, Log, All);

// Set by CreateGlobalEditor; cleared by DestroyGlobalEditor and by the destructor of the editor it
// points to.
UEditorEngine* GEditor = nullptr;

namespace
{
	const TCHAR* const QuitEditorCommand = TEXT("QUIT_EDITOR");
}

UEditorEngine::UEditorEngine() = default;

UEditorEngine::~UEditorEngine()
{
	PlaySessions.Reset();
	// Another editor may have become the global one by now, and its pointer must stay.
	if (GEditor == this)
	{
		GEditor = nullptr;
	}
}

// Null picks UEditorEngine itself; any other class must derive from it, or the check stops the
// program.
UEditorEngine* UEditorEngine::CreateGlobalEditor(UClass* EngineClass)
{
	UClass* Class = EngineClass ? EngineClass : UEditorEngine::StaticClass();
	checkf(Class->IsChildOf(UEditorEngine::StaticClass()), TEXT("CreateGlobalEditor may only be called with an editor engine class"));
	UEditorEngine* Editor = CastChecked<UEditorEngine>(UEngine::CreateGlobalEngine(Class));
	// Set before the sessions, world and subsystems are made, so that code they run can already
	// reach the editor.
	GEditor = Editor;
	Editor->PlaySessions = MakeUnique<FPlaySessions>(*Editor);
	Editor->Trans = NewObject<UTransBuffer>(Editor);
	Editor->EditorWorld = UWorld::CreateWorld(EWorldType::Editor, true, FName(TEXT("Untitled")));
	GWorld = Editor->EditorWorld;
	// Last, so that subsystems find the undo buffer and the world in place when they initialize.
	Editor->EditorSubsystemCollection.Initialize(Editor);
	return Editor;
}

// Takes things down roughly in reverse: subsystems go first, while the world and undo buffer they
// may use still exist. Does nothing without a global editor.
void UEditorEngine::DestroyGlobalEditor()
{
	UEditorEngine* Editor = GEditor;
	if (!Editor)
	{
		return;
	}
	Editor->EditorSubsystemCollection.Deinitialize();
	Editor->PlaySessions.Reset();
	// The undo records can refer to objects of the world, so they go before it does.
	Editor->Trans->Reset(FText::GetEmpty());
	if (UWorld* World = Editor->EditorWorld)
	{
		World->DestroyWorld(true);
		World->RemoveFromRoot();
		Editor->EditorWorld = nullptr;
	}
	// Only a world of the Editor type is cleared here; a GWorld of another type stays as it is.
	if (GWorld && GWorld->WorldType == EWorldType::Editor)
	{
		GWorld = nullptr;
	}
	GEditor = nullptr;
	UEngine::DestroyGlobalEngine();
}

// EditorWorld must have a world context, which is why OpenMap creates one for a world it loads.
FWorldContext& UEditorEngine::GetEditorWorldContext()
{
	return GetWorldContextFromWorldChecked(EditorWorld);
}

// Fails only for a malformed package name, before anything is changed. If the package or its world
// cannot be found, a new empty world takes that name and the call still succeeds.
bool UEditorEngine::OpenMap(const FString& LongPackageName, FString& OutError)
{
	if (!FPackageName::IsValidLongPackageName(LongPackageName))
	{
		OutError = FString::Printf(TEXT("\"%s\" is not a map name"), *LongPackageName);
		return false;
	}
	checkf(!IsPlaySessionInProgress(), TEXT("OpenMap may only be called while no play session runs"));
	UPackage* Package = LoadPackage(nullptr, *LongPackageName, LOAD_NoWarn | LOAD_Quiet);
	const FString ShortName = FPackageName::GetShortName(LongPackageName);
	// The world is expected to bear the package's short name: "/Game/Maps/Arena" is searched for
	// "Arena".
	UWorld* Loaded = Package ? FindObject<UWorld>(Package, *ShortName) : nullptr;
	// Opening the map that is already open keeps its world: destroying it first would leave the
	// destroyed world as the editor's.
	if (UWorld* Previous = EditorWorld; Previous != nullptr && Previous != Loaded)
	{
		Previous->DestroyWorld(true);
		// The editor keeps its world rooted; giving that up lets the garbage collector take the
		// old one.
		Previous->RemoveFromRoot();
	}
	if (Loaded == EditorWorld && Loaded != nullptr)
	{
		// Already the editor's world, with its context.
	}
	else if (Loaded)
	{
		Loaded->WorldType = EWorldType::Editor;
		// Pairs with the RemoveFromRoot that runs when this world is replaced or the editor is
		// destroyed.
		Loaded->AddToRoot();
		CreateNewWorldContext(EWorldType::Editor).SetCurrentWorld(Loaded);
		EditorWorld = Loaded;
	}
	else
	{
		// A package that loaded without such a world is reused as the outer; otherwise one is
		// created under the requested name.
		EditorWorld = UWorld::CreateWorld(EWorldType::Editor, true, FName(*ShortName), Package ? Package : CreatePackage(*LongPackageName));
	}
	GWorld = EditorWorld;
	// Earlier transactions concern the previous map's objects, so undo must not reach back past
	// this point.
	Trans->Reset(FText::FromString(TEXT("Map opened")));
	// Broadcast last, so listeners already see the new world in EditorWorld and GWorld.
	FEditorDelegates::OnMapOpened.Broadcast(FPackageName::LongPackageNameToFilename(LongPackageName, FPackageName::GetMapPackageExtension()), false);
	return true;
}

// Replaces the edited world with an empty one in a fresh "/Temp/" package. OnMapOpened is not
// broadcast. FEditorFileUtils leaves such packages out of its dirty list because of their path.
UWorld* UEditorEngine::NewMap()
{
	checkf(!IsPlaySessionInProgress(), TEXT("NewMap may only be called while no play session runs"));
	static int32 Untitled = 0;
	FString PackageName;
	// The counter lives as long as the process, and names still in memory are skipped: if
	// "/Temp/Untitled_1" exists, the first call uses "/Temp/Untitled_2".
	do
	{
		PackageName = FString::Printf(TEXT("/Temp/Untitled_%d"), ++Untitled);
	} while (FindPackage(nullptr, *PackageName) != nullptr);
	if (EditorWorld != nullptr)
	{
		EditorWorld->DestroyWorld(true);
		EditorWorld->RemoveFromRoot();
	}
	EditorWorld = UWorld::CreateWorld(EWorldType::Editor, true, FName(*FPackageName::GetShortName(PackageName)), CreatePackage(*PackageName));
	GWorld = EditorWorld;
	Trans->Reset(FText::FromString(TEXT("New map")));
	return EditorWorld;
}

// The last opened level wins only if the user's setting is "LastOpened" and the stored name is
// well formed and its package exists. Otherwise the project's EditorStartupMap is used, and an
// empty string means there is none.
FString UEditorEngine::GetStartupMap()
{
	FString LoadAtStartup;
	FString LastLevel;
	if (GConfig && GConfig->GetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("LoadLevelAtStartup"), LoadAtStartup, GEditorPerProjectIni) &&
		LoadAtStartup == TEXT("LastOpened") && GConfig->GetString(TEXT("EditorStartup"), TEXT("LastLevel"), LastLevel, GEditorPerProjectIni) &&
		!LastLevel.IsEmpty() && FPackageName::IsValidLongPackageName(LastLevel) && FPackageName::DoesPackageExist(LastLevel))
	{
		return LastLevel;
	}
	const FSoftObjectPath& StartupMap = GetDefault<UGameMapsSettings>()->EditorStartupMap;
	return StartupMap.IsValid() ? StartupMap.GetLongPackageName() : FString();
}

void UEditorEngine::OpenStartupMap()
{
	const FString Map = GetStartupMap();
	FString Error;
	// With no start-up map the current world simply stays open.
	if (!Map.IsEmpty() && !OpenMap(Map, Error))
	{
		UE_LOG(LogEditor, Warning, TEXT("The start-up map cannot be opened: %s"), *Error);
	}
}

// PlaySessions must exist here, unlike in the queries below, which answer false, empty or null
// without it. A queued request is started by Tick.
bool UEditorEngine::RequestPlaySession(const FRequestPlaySessionParams& Params)
{
	return PlaySessions->Request(Params);
}

bool UEditorEngine::IsPlaySessionRequestQueued() const
{
	return PlaySessions && PlaySessions->IsRequestQueued();
}

void UEditorEngine::CancelRequestPlaySession()
{
	PlaySessions->CancelRequest();
}

void UEditorEngine::StartQueuedPlaySessionRequest()
{
	PlaySessions->StartQueued();
}

bool UEditorEngine::IsPlaySessionInProgress() const
{
	return PlaySessions && PlaySessions->IsInProgress();
}

// Only marks the session for ending, so code running inside it can ask without having it torn down
// underneath; Tick does the work.
void UEditorEngine::RequestEndPlayMap()
{
	if (IsPlaySessionInProgress())
	{
		bRequestEndPlayMapQueued = true;
	}
}

void UEditorEngine::EndPlayMap()
{
	// Cleared first, so that ending play directly also uses up a pending request and Tick does not
	// end it again.
	bRequestEndPlayMapQueued = false;
	PlaySessions->End();
}

TArray<UWorld*> UEditorEngine::GetPlayWorlds() const
{
	return PlaySessions ? PlaySessions->GetWorlds() : TArray<UWorld*>();
}

UGameInstance* UEditorEngine::GetPlayGameInstance(int32 Instance) const
{
	return PlaySessions ? PlaySessions->GetGameInstance(Instance) : nullptr;
}

bool UEditorEngine::LoadMap(FWorldContext& WorldContext, FURL URL, FString& Error)
{
	// Only a play-in-editor context that the sessions hold is theirs to load; every other one
	// takes the engine's normal path.
	if (WorldContext.WorldType == EWorldType::PIE && PlaySessions && PlaySessions->HoldsContext(WorldContext))
	{
		return PlaySessions->LoadMap(WorldContext, URL, Error);
	}
	return UEngine::LoadMap(WorldContext, URL, Error);
}

int32 UEditorEngine::BeginTransaction(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject)
{
	(void)PrimaryObject;
	return Trans->Begin(SessionContext, Description);
}

int32 UEditorEngine::EndTransaction()
{
	return Trans->End();
}

void UEditorEngine::CancelTransaction(int32 Index)
{
	Trans->Cancel(Index);
}

bool UEditorEngine::UndoTransaction(bool bCanRedo)
{
	return Trans->Undo(bCanRedo);
}

bool UEditorEngine::RedoTransaction()
{
	return Trans->Redo();
}

// Knows one command, matched without regard to case or surrounding blanks, so " quit_editor "
// works. Others are logged and give false.
bool UEditorEngine::Exec(UWorld* InWorld, const TCHAR* Cmd)
{
	(void)InWorld;
	const FString Command = FString(Cmd).TrimStartAndEnd();
	if (Command.Equals(QuitEditorCommand, ESearchCase::IgnoreCase))
	{
		RequestEngineExit(QuitEditorCommand);
		return true;
	}
	UE_LOG(LogEditor, Warning, TEXT("Unknown command: %s"), *Command);
	return false;
}

// Both batches are open before either selection is cleared, so a listener told of one change finds
// the other selection empty as well. Each selection notifies at most once, and not at all if it
// was empty.
void UEditorEngine::SelectNone(bool bNoteSelectionChange, bool bDeselectBSPSurfs)
{
	(void)bDeselectBSPSurfs;
	SelectedActors.BeginBatchSelectOperation();
	SelectedComponents.BeginBatchSelectOperation();
	SelectedActors.DeselectAll();
	SelectedComponents.DeselectAll();
	SelectedComponents.EndBatchSelectOperation(bNoteSelectionChange);
	SelectedActors.EndBatchSelectOperation(bNoteSelectionChange);
}

void UEditorEngine::SelectActor(AActor* Actor, bool bInSelected, bool bNotify)
{
	if (!Actor)
	{
		return;
	}
	// The batch is what makes bNotify work: outside one, Select and Deselect broadcast at once.
	// Inside a caller's own batch, the outermost end decides instead.
	SelectedActors.BeginBatchSelectOperation();
	bInSelected ? SelectedActors.Select(Actor) : SelectedActors.Deselect(Actor);
	SelectedActors.EndBatchSelectOperation(bNotify);
}

void UEditorEngine::SelectComponent(UActorComponent* Component, bool bInSelected, bool bNotify)
{
	if (!Component)
	{
		return;
	}
	SelectedComponents.BeginBatchSelectOperation();
	bInSelected ? SelectedComponents.Select(Component) : SelectedComponents.Deselect(Component);
	SelectedComponents.EndBatchSelectOperation(bNotify);
}

// Stores path names rather than pointers, so the state can be applied to objects that were
// recreated under the same paths.
void UEditorEngine::GetSelectionStateOfLevel(FSelectionStateOfLevel& OutState) const
{
	OutState = FSelectionStateOfLevel();
	for (UObject* Object : SelectedActors.GetSelectedObjects())
	{
		OutState.SelectedActors.Add(Object->GetPathName());
	}
	for (UObject* Object : SelectedComponents.GetSelectedObjects())
	{
		OutState.SelectedComponents.Add(Object->GetPathName());
	}
}

// Replaces the selection with the stored one. The clearing is silent, and the batches then give
// one notification per selection that gained an object.
void UEditorEngine::SetSelectionStateOfLevel(const FSelectionStateOfLevel& InState)
{
	SelectNone(false);
	SelectedActors.BeginBatchSelectOperation();
	SelectedComponents.BeginBatchSelectOperation();
	for (const FString& Path : InState.SelectedActors)
	{
		// A path that no longer leads to an actor is skipped without an error.
		if (UObject* Object = StaticFindObject(AActor::StaticClass(), nullptr, *Path))
		{
			SelectedActors.Select(Object);
		}
	}
	for (const FString& Path : InState.SelectedComponents)
	{
		if (UObject* Object = StaticFindObject(UActorComponent::StaticClass(), nullptr, *Path))
		{
			SelectedComponents.Select(Object);
		}
	}
	SelectedComponents.EndBatchSelectOperation(true);
	SelectedActors.EndBatchSelectOperation(true);
}

void UEditorEngine::MoveViewportCamerasToActor(AActor& Actor, bool bActiveViewportOnly)
{
	(void)bActiveViewportOnly;
	// No camera moves here; the actor's path is recorded.
	ViewportCameraMoves.Add(Actor.GetPathName());
}

void UEditorEngine::Tick(float DeltaSeconds)
{
	// Ending comes before starting, so a stop and a queued start can both be handled in one tick,
	// the old session being gone before the new one begins.
	if (bRequestEndPlayMapQueued)
	{
		EndPlayMap();
	}
	if (IsPlaySessionRequestQueued())
	{
		StartQueuedPlaySessionRequest();
	}
	// The list is taken out before it runs, so a command that defers another one doesn't change
	// the array being walked; the new command waits for the next Tick.
	const TArray<FString> Commands = MoveTemp(DeferredCommands);
	DeferredCommands.Empty();
	for (const FString& Command : Commands)
	{
		Exec(EditorWorld, *Command);
	}
	Super::Tick(DeltaSeconds);
}
