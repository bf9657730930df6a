#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"
#include "HAL/Event.h"

#include <memory>

struct FProcState;

// A started child process. Copies refer to the same child; the child is reaped once, by whichever
// copy first sees it end, and a child nobody waited for is reaped in the background once the last
// copy is gone, so a detached child never lingers as a zombie.
class CORE_API FProcHandle
{
public:
	FProcHandle() = default;

	bool IsValid() const { return State != nullptr; }
	void Reset() { State.reset(); }

private:
	friend struct FPlatformProcess;
	explicit FProcHandle(std::shared_ptr<FProcState> InState) : State(MoveTemp(InState)) {}

	std::shared_ptr<FProcState> State;
};

// The running process and the operating system's process services.
//
// Identity: the process id, the executable and the folders derived from it. Tests (and launch code)
// may replace each answer; an empty override falls back to the real value again.
struct CORE_API FPlatformProcess
{
	// ---- Identity ----

	static uint32 GetCurrentProcessId();
	static void SetCurrentProcessIdOverride(uint32 ProcessId); // 0 restores the real id

	// Full path of the running executable, with "/" separators.
	static const TCHAR* ExecutablePath();
	static void SetExecutablePathOverride(const TCHAR* Path);

	// Folder of the executable, ending in "/". Relative paths are made full against it.
	static const TCHAR* BaseDir();
	static void SetBaseDir(const TCHAR* Directory);

	// The user's documents folder and the per-user settings folder, each ending in "/".
	static const TCHAR* UserDir();
	static void SetUserDir(const TCHAR* Directory);
	static const TCHAR* UserSettingsDir();
	static void SetUserSettingsDir(const TCHAR* Directory);

	// Waits for the given time. The clock owner may route waits through a hook (a virtual clock
	// advances instead of blocking); without a hook the thread really sleeps.
	static void Sleep(float Seconds);
	static void SetSleepHook(TFunction<void(float)> Hook);

	// Opens an address with the system's handler (the default browser for "http://" and "https://").
	// Only those two schemes are opened; any other address is refused with Error set, so that a
	// configured text can never start a program. A hook, when set, receives the address instead.
	static void LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error);
	static void SetLaunchURLHook(TFunction<void(const FString&)> Hook);
	// Shows a folder in the system's file browser; for a file, the folder that holds it. Nothing is
	// ever started: a path that names no existing folder is ignored. A hook, when set, receives the
	// folder instead.
	static void ExploreFolder(const TCHAR* FilePath);
	static void SetExploreFolderHook(TFunction<void(const FString&)> Hook);

	// Pooled synchronisation events (see FEventPool).
	static FEvent* GetSynchEventFromPool(bool bIsManualReset = false) { return FEventPool::GetSynchEventFromPool(bIsManualReset); }
	static void ReturnSynchEventToPool(FEvent* Event) { FEventPool::ReturnSynchEventToPool(Event); }

	// ---- Child processes ----
	//
	// Command lines are single strings, as on Windows: Parms is split into arguments by the Windows
	// rules (see SplitWindowsArguments in the private HAL folder), and URL is the program. A URL
	// without "/" is looked up on PATH. Every child starts in a process group of its own (a detached
	// child also in a session of its own), which is what TerminateProc ends as "the tree". The hidden
	// flags and the priority have no meaning here and are ignored. PipeWriteChild receives the
	// child's standard output, and its standard error unless PipeStdErrChild is given;
	// PipeReadChild feeds its standard input. Without pipes the child shares ours.
	static FProcHandle CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool bLaunchHidden,
		bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier, const TCHAR* OptionalWorkingDirectory,
		void* PipeWriteChild, void* PipeReadChild = nullptr, void* PipeStdErrChild = nullptr);

	static bool IsProcRunning(FProcHandle& ProcessHandle);
	static void WaitForProc(FProcHandle& ProcessHandle);
	// Waits at most TimeoutSeconds; true when the process has ended.
	static bool WaitForProcWithTimeout(FProcHandle& ProcessHandle, double TimeoutSeconds);
	// False while the process runs. A process ended by a signal reports 128 + the signal number.
	static bool GetProcReturnCode(FProcHandle& ProcessHandle, int32* ReturnCode);
	// Ends the process at once (as TerminateProcess does); with KillTree also every process it
	// started, including those whose parent has already gone.
	static void TerminateProc(FProcHandle& ProcessHandle, bool KillTree = false);
	// Lets go of the handle; the process keeps running.
	static void CloseProc(FProcHandle& ProcessHandle);
	static uint32 GetProcessId(const FProcHandle& ProcessHandle);

	// Runs a program to its end. Returns whether it started; OutReturnCode is 1 when it did not.
	// Standard output and error are collected separately as UTF-8 text. The child is never tied to
	// our lifetime here, so bShouldEndWithParentProcess is ignored.
	static bool ExecProcess(const TCHAR* URL, const TCHAR* Params, int32* OutReturnCode, FString* OutStdOut,
		FString* OutStdErr, const TCHAR* OptionalWorkingDirectory = nullptr, bool bShouldEndWithParentProcess = false);

	// Anonymous pipes for CreateProc. The parent's end never blocks on reads. With bWritePipeLocal
	// the parent writes (the child's standard input) instead of reading.
	static bool CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal = false);
	static void ClosePipe(void* ReadPipe, void* WritePipe);
	// What is available now, decoded from UTF-8; a character split across reads waits for its rest.
	static FString ReadPipe(void* ReadPipe);
	// What is available now, as bytes; false when nothing was read.
	static bool ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output);
};
