#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"

class AActor;
class UGameInstance;
class UWorld;

// Play-in-editor sessions of one editor: the queued request, and the instances of the running
// session (each a copy of the editor world with its own game instance and game mode).
//
// Start, in order:
//   1. FEditorDelegates::PreBeginPIE; the play preflight slot, then the loaded-package validation
//      slot. A refusal ends the start here: no world exists and no further event is raised.
//   2. Per instance n: the editor world is duplicated into the package "UEDPIE_<n>_<Map>" (the
//      play object resolver may replace each reference to an object outside the copy; null keeps
//      it); then the game instance (class from the request, else the game maps settings, else the
//      engine's) with its subsystems; then the world's subsystems and
//      FWorldDelegates::OnPostWorldInitialization; then the game mode (the world settings' own,
//      else the project's global default); then the local player.
//   3. The play object hook receives every actor and every component of each world, and later
//      every spawned actor with its components.
//   4. FEditorDelegates::BeginPIE, begin play of each world (through the world-begin gate),
//      FEditorDelegates::PostPIEStarted.
// A map load of an instance's context (LoadMap) replaces its world while the session runs: the
// old world is torn down, the map's saved World is duplicated into "UEDPIE_<n>_<Map>" as in step
// 2 (same game instance), hooked as in step 3, and begins play.
// End: FEditorDelegates::PrePIEEnded, each instance's game instance shuts down (its world ends
// play and is torn down), FEditorDelegates::EndPIE, and the session's objects are collected.
class FPlaySessions
{
public:
	explicit FPlaySessions(UEditorEngine& InEditor)
		: Editor(InEditor)
	{
	}
	~FPlaySessions();

	bool Request(const FRequestPlaySessionParams& Params);
	bool IsRequestQueued() const { return QueuedRequest.IsSet(); }
	void CancelRequest() { QueuedRequest.Reset(); }
	// Starts the queued session; false when none was queued or the start was refused.
	bool StartQueued();
	bool IsInProgress() const { return Instances.Num() > 0; }
	void End();
	// True when the context belongs to an instance of the running session.
	bool HoldsContext(const FWorldContext& Context) const;
	// Loads the map into that instance (see above); false with the reason when the map's package
	// holds no World.
	bool LoadMap(FWorldContext& Context, const FURL& URL, FString& OutError);

	TArray<UWorld*> GetWorlds() const;
	UGameInstance* GetGameInstance(int32 Instance) const;

private:
	struct FInstance
	{
		TWeakObjectPtr<UGameInstance> GameInstance;
		TWeakObjectPtr<UWorld> World;
		FDelegateHandle SpawnHandle;
	};

	bool Start(const FRequestPlaySessionParams& Params);
	// A play copy of Source in the package "UEDPIE_<n>_<Source's map>".
	static UWorld* DuplicateWorld(UWorld& Source, int32 InstanceIndex);
	void StartInstance(int32 InstanceIndex, const FRequestPlaySessionParams& Params);
	// Makes World the instance's current world and readies it for play: subsystems, game mode,
	// actors and the local player.
	static void StartWorld(FInstance& Instance, UWorld* World);
	static void HookActor(AActor* Actor);
	static void HookWorldActors(UWorld* World);
	static UClass* ChooseGameInstanceClass(const FRequestPlaySessionParams& Params);

	UEditorEngine& Editor;
	TOptional<FRequestPlaySessionParams> QueuedRequest;
	TArray<FInstance> Instances;
	bool bSimulating = false;
};
