#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Workspace/QuorvelModTool.h"

class FMonitoredProcess;

// What a tool task is for. The Mod task, an export's reservation and the translation workbench's
// own source save are Mod operations: while one of them runs, no Mod action may start.
enum class EQuorvelToolTaskKind : uint8
{
	// The editor's one visible Mod task, counted also while it waits for background source saves.
	ModTask,
	// An export, from the start of its build to its report, the gap between its runs included.
	Export,
	// The translation workbench's "save-source", counted also while it waits its turn.
	TranslationSave,
	// One background "save-source" of the source-save queue.
	SourceSave,
	// Live SDK sync's plan run.
	SdkSync,
	// One run of the resource center.
	Resources
};

// The lines and the end of a started run, delivered on the process's monitor thread exactly as the
// engine's monitored process delivers them: a cancelled run reports OnCanceled alone.
struct FQuorvelToolTaskCallbacks
{
	TFunction<void(const FString& Line)> OnOutput;
	TFunction<void(int32 ExitCode)> OnCompleted;
	TFunction<void()> OnCanceled;
};

// One task: counted as running from the moment its owner asks for it until the owner lets go of
// it; at most one tool process belongs to it. Owners let go on the game thread, never inside a
// callback of the task's own process (its monitor thread is joined when the task goes). Callbacks
// bound to the process must not hold the task.
class FQuorvelToolTask
{
public:
	explicit FQuorvelToolTask(EQuorvelToolTaskKind InKind);
	// A process still running ends with its tree.
	~FQuorvelToolTask();
	FQuorvelToolTask(const FQuorvelToolTask&) = delete;
	FQuorvelToolTask& operator=(const FQuorvelToolTask&) = delete;

	EQuorvelToolTaskKind GetKind() const { return Kind; }
	bool HasProcess() const { return Process.IsValid(); }
	// From a successful launch until the monitor delivered its last callback.
	bool IsProcessRunning() const;
	// Asks the process, with everything it started, to end; it then reports OnCanceled.
	void Cancel();

private:
	friend class FQuorvelToolTasks;
	EQuorvelToolTaskKind Kind;
	TSharedPtr<FMonitoredProcess> Process;
};

// The one service every run of QuorvelTool goes through: it builds the command (the tool's location
// and an argument line quoted with QuorvelModTool's quoting), starts and tracks the process, runs
// the synchronous runs, and answers from the tasks it tracks whether a Mod operation is running.
//
// One per process: the panels that run the tool are made by the editor's tabs and on their own,
// and every one of them must see the same answer. Game thread only, except Execute.
class FQuorvelToolTasks
{
public:
	static FQuorvelToolTasks& Get();

	// The tool's command with Arguments; false with the tool's missing text when it is not there.
	[[nodiscard]] static bool MakeCommand(const FString& Arguments, FQuorvelToolCommand& OutCommand, FString& OutError);
	// "<Command> --workspace <Workspace> --mod-file <SourceFile>", each path quoted.
	static FString SourceCommand(const TCHAR* Command, const FString& Workspace, const FString& SourceFile);

	// A new task of Kind; it counts as running until the last reference to it goes.
	TSharedRef<FQuorvelToolTask> Begin(EQuorvelToolTaskKind Kind);
	// Starts Command as Task's hidden process (Task must have none yet); false when it could not
	// start, and then no callback is ever called.
	[[nodiscard]] bool Launch(const TSharedRef<FQuorvelToolTask>& Task, const FQuorvelToolCommand& Command, FQuorvelToolTaskCallbacks Callbacks);

	bool IsRunning(EQuorvelToolTaskKind Kind) const;
	// A Mod task, an export or the translation workbench's save runs.
	bool IsModOperationRunning() const;

	// One synchronous run of Command on the calling thread (any thread): through Runner when it is
	// bound, else through the runner tests set, else the real process.
	static FQuorvelToolRunResult Execute(const FQuorvelToolCommand& Command, const FQuorvelToolRunner& Runner = nullptr);
	// Locates the tool and runs it with Arguments to its end; a missing tool is a result that did
	// not launch, its text in StdErr.
	static FQuorvelToolRunResult Run(const FString& Arguments);
	// Where the synchronous runs without a runner of their own go; unbound, the real tool.
	static void SetSyncRunnerForTests(FQuorvelToolRunner Runner);

	// Starts the launcher's Mod picker, which waits for this process to end; false when the launcher
	// is there but could not start. Not a tool run: the picker outlives the editor.
	static bool StartModPicker(const FString& Launcher);

private:
	FQuorvelToolTasks() = default;

	TArray<TWeakPtr<FQuorvelToolTask>> Tasks;
};
