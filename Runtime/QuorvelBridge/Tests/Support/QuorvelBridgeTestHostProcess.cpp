#include "QuorvelBridgeTestHostProcess.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeTestSupport.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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

bool FQuorvelBridgeTestHostProcess::SetClientLimit(uint32 ClientLimitMs)
{
	if (!bReady)
	{
		return false;
	}
	const std::string Message = std::to_string(ClientLimitMs);
	uint32 Count = 0;
	uint32 Error = 0;
	if (!Control->Write(Message.data(), static_cast<uint32>(Message.size()), Count, Error))
	{
		return false;
	}
	// The host answers at once; the bound only keeps a host that died from holding the test.
	char Answer[8] = {};
	return Control->Read(Answer, sizeof(Answer), Count, Error, 300000) && std::string(Answer, Count) == "ok";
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
