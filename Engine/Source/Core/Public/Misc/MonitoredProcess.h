#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"
#include "Delegates/DelegateCombinations.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Timespan.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

DECLARE_DELEGATE_OneParam(FOnMonitoredProcessCompleted, int32);
DECLARE_DELEGATE_OneParam(FOnMonitoredProcessOutput, FString);

// A child process watched by a thread of its own.
//
// Bind the delegates before Launch. Everything is delivered on the monitor thread: OnOutput once per
// line of output with its "\n" or "\r\n" removed (empty lines included, and a last line without a
// terminator once the process has ended), then either OnCompleted with the exit code after the last
// line, or, when Cancel came first, OnCanceled alone: a canceled run never reports completion.
class CORE_API FMonitoredProcess
{
public:
	FMonitoredProcess(const FString& InURL, const FString& InParams, bool InHidden, bool InCreatePipes = true);
	FMonitoredProcess(const FString& InURL, const FString& InParams, const FString& InWorkingDir, bool InHidden,
		bool InCreatePipes = true);
	// A process still running is canceled with its tree, and the monitor thread is joined.
	~FMonitoredProcess();

	FMonitoredProcess(const FMonitoredProcess&) = delete;
	FMonitoredProcess& operator=(const FMonitoredProcess&) = delete;

	// Starts the process and its monitor. False when it is already running or cannot be started.
	bool Launch();

	// Asks the monitor to end the process (with everything it started when InKillTree) and to report
	// OnCanceled. Returns at once.
	void Cancel(bool InKillTree = false);

	// True from a successful Launch until the monitor has delivered its last callback.
	bool IsRunning() const { return bIsRunning.load(); }
	// True while the monitor of any monitored process in this program runs.
	static bool IsAnyRunning();
	// The monitor does the work; this only reports whether it is still going, for callers that poll.
	bool Update() { return IsRunning(); }

	// Time since launch, or the whole run once it has ended.
	FTimespan GetDuration() const;
	// The exit code once the process has ended, -1 before (and after a cancel).
	int32 GetReturnCode() const { return ReturnCode.load(); }
	FProcHandle GetProcessHandle() const;

	FSimpleDelegate& OnCanceled() { return CanceledDelegate; }
	FOnMonitoredProcessCompleted& OnCompleted() { return CompletedDelegate; }
	FOnMonitoredProcessOutput& OnOutput() { return OutputDelegate; }

private:
	void Run(std::shared_ptr<std::atomic<bool>> Alive);
	void ReadOutput(bool bFinal);
	void EmitLines(bool bFinal);

	FString URL;
	FString Params;
	FString WorkingDir;
	bool bHidden = false;
	bool bCreatePipes = true;

	FProcHandle ProcessHandle;
	void* ReadPipe = nullptr;
	TArray<uint8> LineBuffer;

	std::thread MonitorThread;
	std::shared_ptr<std::atomic<bool>> AliveToken;
	std::atomic<bool> bIsRunning{false};
	std::atomic<bool> bCanceling{false};
	std::atomic<bool> bKillTree{false};
	std::atomic<int32> ReturnCode{-1};

	mutable std::mutex TimeMutex;
	std::chrono::steady_clock::time_point StartTime;
	std::chrono::steady_clock::time_point EndTime;
	bool bEnded = false;

	FSimpleDelegate CanceledDelegate;
	FOnMonitoredProcessCompleted CompletedDelegate;
	FOnMonitoredProcessOutput OutputDelegate;
};
