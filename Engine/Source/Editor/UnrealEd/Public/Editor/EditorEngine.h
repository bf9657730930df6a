#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "AssetRegistry/AssetData.h"
#include "Engine/GameInstance.h"
#include "EditorSubsystem.h"
#include "Subsystems/SubsystemCollection.h"
#include "Templates/SubclassOf.h"
#include "EditorEngine.generated.h"

class AActor;
class FPlaySessions;
class UActorComponent;
class UTransBuffer;

// What a play session asks for.
struct FRequestPlaySessionParams
{
	// Play worlds to make, each with its own game instance (instances 0 .. N-1).
	int32 NumInstances = 1;
	bool bSimulate = false;
	// The game instance class; null means the project's (game maps settings), else the engine's.
	TSubclassOf<UGameInstance> GameInstanceClass;
};

// Decides whether an asset may be referenced from the context the filter was made for.
class IAssetReferenceFilter
{
public:
	virtual ~IAssetReferenceFilter() = default;
	// False refuses; OutReason (may be null) receives why.
	virtual bool PassesFilter(const FAssetData& AssetData, FText* OutReason = nullptr) const = 0;
};

// Where an asset reference would be made: the objects that would hold it.
struct FAssetReferenceFilterContext
{
	TArray<FAssetData> ReferencingAssets;
};

// The current selection of actors and components, in selection order. Objects that are gone drop
// out. A batch operation defers the change notice to its end.
class UNREALED_API FEditorSelection
{
public:
	void Select(UObject* Object);
	void Deselect(UObject* Object);
	void DeselectAll();
	bool IsSelected(const UObject* Object) const;
	TArray<UObject*> GetSelectedObjects() const;
	int32 Num() const { return GetSelectedObjects().Num(); }

	void BeginBatchSelectOperation() { ++BatchDepth; }
	void EndBatchSelectOperation(bool bNotify = true);
	bool IsBatchSelecting() const { return BatchDepth > 0; }

	DECLARE_MULTICAST_DELEGATE(FOnSelectionChanged);
	FOnSelectionChanged& OnSelectionChanged() { return SelectionChanged; }

private:
	void Changed();
	TArray<TWeakObjectPtr<UObject>> Objects;
	int32 BatchDepth = 0;
	bool bChangedInBatch = false;
	FOnSelectionChanged SelectionChanged;
};

// A saved selection, to be restored later.
struct FSelectionStateOfLevel
{
	TArray<FString> SelectedActors;
	TArray<FString> SelectedComponents;
};

// The editor: its editor world, play sessions, transactions, selection and deferred commands.
//
// Ticks: the engine's test-pump step (UEngine::TickOrder) ticks the editor. Each tick first ends a
// play session whose end was requested, then starts a requested session, then runs the deferred
// commands queued before the tick, then ticks the worlds as the engine does.
UCLASS()
class UNREALED_API UEditorEngine : public UEngine
{
	GENERATED_BODY()

public:
	UEditorEngine();
	~UEditorEngine() override;

	// Makes GEditor (and GEngine) an editor of EngineClass (UEditorEngine when null), with its
	// transaction buffer and an empty editor world; DestroyGlobalEditor ends it and any session.
	static UEditorEngine* CreateGlobalEditor(UClass* EngineClass = nullptr);
	static void DestroyGlobalEditor();

	// The editor world and its context.
	FWorldContext& GetEditorWorldContext();
	UWorld* GetEditorWorld() const { return EditorWorld; }
	// Replaces the editor world by the map's world: the world saved in the map's package when
	// there is one, else a new world in that package. Raises FEditorDelegates::OnMapOpened with the
	// map's file. False when the name is not a valid long package name.
	bool OpenMap(const FString& LongPackageName, FString& OutError);
	// Replaces the editor world by a new, empty untitled world in a package of its own
	// ("/Temp/Untitled_<n>"), as File > New Level does; the map has never been saved.
	UWorld* NewMap();
	// The map the editor opens at start-up: "LastLevel" of "[EditorStartup]" in the per-project
	// user settings when "LoadLevelAtStartup" of the loading settings is "LastOpened" and that map
	// exists, else the game maps settings' EditorStartupMap (empty when neither applies).
	static FString GetStartupMap();
	// Opens the start-up map, or keeps the empty editor world when there is none.
	void OpenStartupMap();

	// Play in editor. A request is carried out on the next tick; a second request while one is
	// queued or running is refused (false). Work that must not run during play treats the editor
	// as busy while a play world exists (PlayWorld) or a session is queued
	// (IsPlaySessionRequestQueued).
	bool RequestPlaySession(const FRequestPlaySessionParams& Params);
	bool IsPlaySessionRequestQueued() const;
	void CancelRequestPlaySession();
	// Starts the queued session now (the tick calls it).
	void StartQueuedPlaySessionRequest();
	bool IsPlaySessionInProgress() const;
	// Ends the running session on the next tick.
	void RequestEndPlayMap();
	bool ShouldEndPlayMap() const { return bRequestEndPlayMapQueued; }
	// Ends the running session now (the tick calls it).
	void EndPlayMap();
	// The worlds of the running session, by instance.
	TArray<UWorld*> GetPlayWorlds() const;
	// The game instance of a session instance; null when none runs.
	UGameInstance* GetPlayGameInstance(int32 Instance) const;
	// A map load of a context of the running play session plays the map's saved World in that
	// instance (its play copy replaces the instance's world and begins play); other contexts load
	// as the engine does.
	bool LoadMap(FWorldContext& WorldContext, FURL URL, FString& Error) override;

	// The first play world while a session runs, else null.
	UWorld* PlayWorld = nullptr;

	// Transactions (see Editor/TransBuffer.h).
	UPROPERTY()
	UTransBuffer* Trans = nullptr;
	int32 BeginTransaction(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject);
	int32 BeginTransaction(const FText& Description) { return BeginTransaction(nullptr, Description, nullptr); }
	int32 EndTransaction();
	void CancelTransaction(int32 Index);
	bool UndoTransaction(bool bCanRedo = true);
	bool RedoTransaction();

	// Console commands: "QUIT_EDITOR" asks the engine to exit. Others are refused (false).
	bool Exec(UWorld* InWorld, const TCHAR* Cmd);
	// Commands run on the next tick, in order.
	TArray<FString> DeferredCommands;

	// The factory of asset reference filters; a module that binds it keeps the previous binding
	// and asks it, so earlier refusals stand.
	DECLARE_DELEGATE_RetVal_OneParam(TSharedPtr<IAssetReferenceFilter>, FOnMakeAssetReferenceFilter, const FAssetReferenceFilterContext&);
	FOnMakeAssetReferenceFilter& OnMakeAssetReferenceFilter() { return MakeAssetReferenceFilterDelegate; }
	TSharedPtr<IAssetReferenceFilter> MakeAssetReferenceFilter(const FAssetReferenceFilterContext& Context)
	{
		return MakeAssetReferenceFilterDelegate.IsBound() ? MakeAssetReferenceFilterDelegate.Execute(Context) : nullptr;
	}

	// Selection.
	FEditorSelection& GetSelectedActors() { return SelectedActors; }
	FEditorSelection& GetSelectedComponents() { return SelectedComponents; }
	void SelectNone(bool bNoteSelectionChange, bool bDeselectBSPSurfs = true);
	void SelectActor(AActor* Actor, bool bInSelected, bool bNotify);
	void SelectComponent(UActorComponent* Component, bool bInSelected, bool bNotify);
	void GetSelectionStateOfLevel(FSelectionStateOfLevel& OutState) const;
	void SetSelectionStateOfLevel(const FSelectionStateOfLevel& InState);

	// Viewport cameras: the moves are recorded (nothing renders).
	void MoveViewportCamerasToActor(AActor& Actor, bool bActiveViewportOnly);
	const TArray<FString>& GetViewportCameraMoves() const { return ViewportCameraMoves; }

	// Asynchronous loading never runs here; tests set the state.
	bool IsAsyncLoading() const { return bAsyncLoadingForTesting; }
	void SetAsyncLoadingForTesting(bool bValue) { bAsyncLoadingForTesting = bValue; }

	void Tick(float DeltaSeconds) override;

	// The editor's subsystems, made with the editor and ended with it.
	template <typename TSubsystemClass>
	TSubsystemClass* GetEditorSubsystem() const
	{
		return EditorSubsystemCollection.GetSubsystem<TSubsystemClass>(TSubsystemClass::StaticClass());
	}

private:
	FSubsystemCollection<UEditorSubsystem> EditorSubsystemCollection;
	UPROPERTY()
	UWorld* EditorWorld = nullptr;

	TUniquePtr<FPlaySessions> PlaySessions;
	bool bRequestEndPlayMapQueued = false;
	bool bAsyncLoadingForTesting = false;
	FEditorSelection SelectedActors;
	FEditorSelection SelectedComponents;
	TArray<FString> ViewportCameraMoves;
	FOnMakeAssetReferenceFilter MakeAssetReferenceFilterDelegate;
};

// Complete types for the reflected references above.
#include "Editor/TransBuffer.h"
#include "Engine/World.h"
