#include "QuorvelBridgeTestHostProcess.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeTestSupport.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

FQuorvelBridgeTestHostProcess::FQuorvelBridgeTestHostProcess(const FString& HostPath, const FString& BridgeName, int32 ExtraTypes, const TCHAR* Mode,
	uint32 ClientLimitMs)
{
	const FString ControlName = QuorvelBridgeTest::UniquePipeName(TEXT("Control"));
	uint32 Error = 0;
	Control = FPlatformNamedPipe::CreateServer(*FQuorvelBridgeClient::MakePipeName(ControlName), Error);
	if (!Control.IsValid())
	{
		return;
	}
	const FString Params = FString::Printf(TEXT("%s %d %s %s %u"), *BridgeName, ExtraTypes, *ControlName, Mode, ClientLimitMs);
	Process = FPlatformProcess::CreateProc(*HostPath, *Params, false, true, true, nullptr, 0, nullptr, nullptr);
	if (!Process.IsValid())
	{
		return;
	}
	// The host reports in by opening the control pipe. A host that failed never does: a watchdog
	// cancels the wait after a bound generous enough for a loaded machine.
	std::mutex Mutex;
	std::condition_variable Done;
	bool bFinished = false;
	std::thread Watchdog([&]()
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		if (!Done.wait_for(Lock, std::chrono::minutes(5), [&]() { return bFinished; }))
		{
			Control->CancelIo();
		}
	});
	bReady = Control->Connect(Error) || Error == ERROR_PIPE_CONNECTED;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bFinished = true;
	}
	Done.notify_all();
	Watchdog.join();
}

FQuorvelBridgeTestHostProcess::~FQuorvelBridgeTestHostProcess()
{
	// Breaking the control pipe ends the host.
	Control.Reset();
	if (Process.IsValid())
	{
		if (!FPlatformProcess::WaitForProcWithTimeout(Process, 120.0))
		{
			FPlatformProcess::TerminateProc(Process, true);
		}
		FPlatformProcess::CloseProc(Process);
	}
}
