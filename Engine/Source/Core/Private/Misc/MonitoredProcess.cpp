#include "Misc/MonitoredProcess.h"

#include "Containers/StringConv.h"

namespace
{
	// How long the monitor waits, when nothing arrived, before it looks at the output, the process
	// and the cancel flag again.
	constexpr double MonitorPollSeconds = 0.005;

	// Monitors whose thread has not ended yet.
	std::atomic<int32> RunningMonitors{0};
}

bool FMonitoredProcess::IsAnyRunning()
{
	return RunningMonitors.load() > 0;
}

FMonitoredProcess::FMonitoredProcess(const FString& InURL, const FString& InParams, bool InHidden, bool InCreatePipes)
	: FMonitoredProcess(InURL, InParams, FString(), InHidden, InCreatePipes)
{
}

FMonitoredProcess::FMonitoredProcess(const FString& InURL, const FString& InParams, const FString& InWorkingDir,
	bool InHidden, bool InCreatePipes)
	: URL(InURL)
	, Params(InParams)
	, WorkingDir(InWorkingDir)
	, bHidden(InHidden)
	, bCreatePipes(InCreatePipes)
{
}

FMonitoredProcess::~FMonitoredProcess()
{
	if (bIsRunning.load())
	{
		Cancel(true);
	}
	if (MonitorThread.joinable())
	{
		// A callback may drop the last reference to us; the monitor then cannot wait for itself.
		if (MonitorThread.get_id() == std::this_thread::get_id())
		{
			AliveToken->store(false);
			MonitorThread.detach();
		}
		else
		{
			MonitorThread.join();
		}
	}
}

bool FMonitoredProcess::Launch()
{
	if (bIsRunning.load())
	{
		return false;
	}
	if (MonitorThread.joinable())
	{
		MonitorThread.join();
	}

	void* WritePipe = nullptr;
	ReadPipe = nullptr;
	if (bCreatePipes && !FPlatformProcess::CreatePipe(ReadPipe, WritePipe))
	{
		return false;
	}
	ProcessHandle = FPlatformProcess::CreateProc(*URL, *Params, false, bHidden, bHidden, nullptr, 0,
		WorkingDir.IsEmpty() ? nullptr : *WorkingDir, WritePipe);
	// The child has its own copy of the write end; closing ours lets the read end see the end of output.
	FPlatformProcess::ClosePipe(nullptr, WritePipe);
	if (!ProcessHandle.IsValid())
	{
		FPlatformProcess::ClosePipe(ReadPipe, nullptr);
		ReadPipe = nullptr;
		return false;
	}

	{
		std::lock_guard<std::mutex> Lock(TimeMutex);
		StartTime = std::chrono::steady_clock::now();
		bEnded = false;
	}
	LineBuffer.Reset();
	ReturnCode.store(-1);
	bCanceling.store(false);
	bIsRunning.store(true);
	AliveToken = std::make_shared<std::atomic<bool>>(true);
	RunningMonitors.fetch_add(1);
	MonitorThread = std::thread([this, Alive = AliveToken]()
	{
		Run(Alive);
		RunningMonitors.fetch_sub(1);
	});
	return true;
}

void FMonitoredProcess::Cancel(bool InKillTree)
{
	bKillTree.store(InKillTree);
	bCanceling.store(true);
}

FTimespan FMonitoredProcess::GetDuration() const
{
	std::lock_guard<std::mutex> Lock(TimeMutex);
	if (StartTime == std::chrono::steady_clock::time_point())
	{
		return FTimespan::Zero();
	}
	const auto End = bEnded ? EndTime : std::chrono::steady_clock::now();
	return FTimespan::FromMicroseconds(
		static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(End - StartTime).count()));
}

FProcHandle FMonitoredProcess::GetProcessHandle() const
{
	return ProcessHandle;
}

void FMonitoredProcess::Run(std::shared_ptr<std::atomic<bool>> Alive)
{
	bool bCanceled = false;
	for (;;)
	{
		if (bCanceling.load())
		{
			FPlatformProcess::TerminateProc(ProcessHandle, bKillTree.load());
			FPlatformProcess::WaitForProc(ProcessHandle);
			bCanceled = true;
			break;
		}
		if (!FPlatformProcess::IsProcRunning(ProcessHandle))
		{
			ReadOutput(true);
			break;
		}
		ReadOutput(false);
	}

	FPlatformProcess::ClosePipe(ReadPipe, nullptr);
	ReadPipe = nullptr;
	{
		std::lock_guard<std::mutex> Lock(TimeMutex);
		EndTime = std::chrono::steady_clock::now();
		bEnded = true;
	}

	// A cancel that arrives while the output is drained still wins over completion.
	if (bCanceled || bCanceling.load())
	{
		CanceledDelegate.ExecuteIfBound();
	}
	else
	{
		int32 Code = -1;
		FPlatformProcess::GetProcReturnCode(ProcessHandle, &Code);
		ReturnCode.store(Code);
		CompletedDelegate.ExecuteIfBound(Code);
	}
	// The callback may have destroyed us; then there is nothing left to update.
	if (Alive->load())
	{
		bIsRunning.store(false);
	}
}

void FMonitoredProcess::ReadOutput(bool bFinal)
{
	if (ReadPipe == nullptr)
	{
		if (!bFinal)
		{
			FPlatformProcess::WaitForProcWithTimeout(ProcessHandle, MonitorPollSeconds);
		}
		return;
	}
	// After the end, whatever the process wrote is already in the pipe. Processes it left behind
	// may keep the pipe open, so the monitor takes what is there instead of waiting for the end.
	TArray<uint8> Bytes;
	if (FPlatformProcess::ReadPipeToArray(ReadPipe, Bytes))
	{
		LineBuffer.Append(Bytes);
	}
	else if (!bFinal)
	{
		FPlatformProcess::WaitForProcWithTimeout(ProcessHandle, MonitorPollSeconds);
	}
	EmitLines(bFinal);
}

void FMonitoredProcess::EmitLines(bool bFinal)
{
	int32 LineStart = 0;
	for (int32 Index = 0; Index < LineBuffer.Num(); ++Index)
	{
		if (LineBuffer[Index] != '\n')
		{
			continue;
		}
		if (bCanceling.load())
		{
			return;
		}
		int32 LineEnd = Index;
		if (LineEnd > LineStart && LineBuffer[LineEnd - 1] == '\r')
		{
			--LineEnd;
		}
		const int32 Count = LineEnd - LineStart;
		FString Line;
		if (Count > 0)
		{
			const FUTF8ToTCHAR Converted(LineBuffer.GetData() + LineStart, Count);
			Line = FString(Converted.Length(), Converted.Get());
		}
		OutputDelegate.ExecuteIfBound(Line);
		LineStart = Index + 1;
	}
	LineBuffer.RemoveAt(0, LineStart);
	if (bFinal && LineBuffer.Num() > 0 && !bCanceling.load())
	{
		const FUTF8ToTCHAR Converted(LineBuffer.GetData(), LineBuffer.Num());
		OutputDelegate.ExecuteIfBound(FString(Converted.Length(), Converted.Get()));
		LineBuffer.Reset();
	}
}
