#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"
#include "Workspace/QuorvelModTool.h"

class FObjectPostSaveContext;
class FQuorvelEditorModule;
class FQuorvelModExport;
class FQuorvelSourceSaveQueue;
class UObject;
class UPackage;
class UQuorvelContract;

// The Mod workspace the editor is open on: its project and plugin, its Contract, the public export,
// the source package kept current (background source saves through one coalescing queue, the
// blocking save with the source-conflict question, the hand-over to the launcher after a reload)
// and what a package save means for it (the saved assets' editor state, a source save for the
// Mod's own content, the override record of a permitted SDK package).
//
// Owned by the editor module, which keeps the public names and hands their work to it. It asks the
// module for the notifications and the Mod task. Game thread only.
class FQuorvelModWorkspace
{
public:
	// The Mod's lifecycle Blueprint check before a source save or an export.
	using FLifecycleCheck = TFunction<bool(const FString& ModProjectFile, FString& OutError)>;

	// Without a lifecycle check, the Mod's lifecycle Blueprints are validated.
	explicit FQuorvelModWorkspace(FQuorvelEditorModule& InModule, FLifecycleCheck InValidateLifecycle = nullptr);
	~FQuorvelModWorkspace();

	// A start-up: source saves are accepted again and deferred callbacks live again.
	void Begin();
	// The plugin name (namespace) of the Mod, as start-up found it in the project.
	void Open(const FString& InPluginName) { PluginName = InPluginName; }
	const FString& GetPluginName() const { return PluginName; }
	// The selected Mod project file; empty without a valid one.
	FString GetProjectFile() const;
	// The Contract of the SDK the workspace belongs to; null when it cannot be loaded.
	const UQuorvelContract* GetContract() const;
	FQuorvelModExport& GetExport() { return *Export; }
	bool ValidateLifecycle(const FString& ModProjectFile, FString& OutError) const { return LifecycleCheck(ModProjectFile, OutError); }
	void SetLifecycleCheckForTests(FLifecycleCheck Check) { LifecycleCheck = MoveTemp(Check); }

	// Background source saves. A request only counts; the queue (made on the first request) starts
	// one "save-source" run for a burst of requests, 0.15 s after the last one while no Mod
	// operation or SDK update runs. Nothing is accepted once the editor shuts down or the session
	// closes for a reload.
	void RequestSourceSave();
	FQuorvelSourceSaveQueue* GetSourceSaveQueue() const { return SourceSaveQueue.Get(); }
	// A source save is owed or running.
	bool HasSourceSaveWork() const;
	// Saves the workspace into the source package now, blocking, asking the author when the source
	// changed outside. While the editor shuts down, in a commandlet or unattended, no question is
	// asked and the tool's message comes back.
	bool SaveSourceNow(FString& OutError);
	// After a failed export that was not cancelled: the source-conflict question when the tool
	// reported a changed source; Yes resolves and exports again, No reloads and closes the session.
	void ResolveExportSourceConflict(const FString& ExportPath);
	bool IsSessionClosing() const { return bSessionClosing; }
	bool IsShuttingDown() const { return bShuttingDown; }
	// The editor's exit flush: no further requests, every owed save run to its end.
	void HandleEngineExit();
	// The shut-down: the exit flush, then the queue, its ticker and its exit binding go; deferred
	// callbacks do nothing from here on.
	void Shutdown();
	// Where the queue's tool runs go (tests); unbound, the real tool.
	void SetSourceSaveRunnerForTests(FQuorvelToolRunner Runner);

	// The package-saved handling: refreshes the saved assets' editor state; outside a bake stage a
	// save of the Mod's content requests a source save, and a save of an SDK package the author may
	// override is validated against the Contract and recorded in the Mod project descriptor first.
	// A refusal shows a failed notification and records nothing. No source save is requested
	// around the workspace's own saves for a Mod action.
	void OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context);
	// Captures the editor state of the assets directly inside the package (or the object's
	// outermost package) when that package is tracked, and writes the document when one changed.
	void RecaptureSavedEditorState(UObject* Object);
	// A Mod action's save of every dirty map and content package, without a question; false when a
	// package could not be saved.
	bool SaveDirtyPackagesForModAction();
	bool IsSavingForModAction() const { return bSavingForModAction; }
	// While it lives, the packages saved are a Mod action's own: they request no source save.
	class FModActionSaveScope
	{
	public:
		explicit FModActionSaveScope(FQuorvelModWorkspace& InWorkspace)
			: Workspace(InWorkspace)
			, bWasSaving(InWorkspace.bSavingForModAction)
		{
			Workspace.bSavingForModAction = true;
		}
		~FModActionSaveScope() { Workspace.bSavingForModAction = bWasSaving; }
		FModActionSaveScope(const FModActionSaveScope&) = delete;
		FModActionSaveScope& operator=(const FModActionSaveScope&) = delete;

	private:
		FQuorvelModWorkspace& Workspace;
		bool bWasSaving;
	};

private:
	bool TickSourceSaveQueue(float DeltaSeconds);
	bool PrepareSourceSaveCommand(FQuorvelToolCommand& OutCommand, FString& OutError);
	void HandleSourceSaveResult(const FQuorvelToolRunResult& Result);
	void OnSourceConflictResolved(bool bSucceeded, const FString& ExportPath, bool bKeptWorkspace);
	// Sets bSessionClosing, starts the launcher's picker (which waits for this process) and asks
	// the editor to exit.
	void CloseSessionForReload();
	// Validates the saved SDK package (through its map for an external actor package) and records
	// it in the descriptor; false, after a failed notification where there is something to say,
	// when nothing was recorded.
	bool RecordOverride(const FString& ModProjectFile, const FString& PackageName, UPackage* Package, const UQuorvelContract* Contract);

	FQuorvelEditorModule& Module;
	FString PluginName;
	FLifecycleCheck LifecycleCheck;
	TUniquePtr<FQuorvelModExport> Export;
	TUniquePtr<FQuorvelSourceSaveQueue> SourceSaveQueue;
	FTSTicker::FDelegateHandle SourceSaveTicker;
	FDelegateHandle EngineExitHandle;
	FQuorvelToolRunner SourceSaveRunnerForTests;
	bool bShuttingDown = false;
	bool bSessionClosing = false;
	// Set around the saves a Mod action makes before its tool run.
	bool bSavingForModAction = false;
	// Deferred callbacks hold a weak reference; released at shut-down.
	TSharedPtr<int32> AliveToken;
};
