/*
 * Keeps process-wide run-mode flags, the game thread's id and the exit request, which joins a flag
 * held here with the one the platform layer holds.
 */
#include "Misc/CoreMisc.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTLS.h"
#include "HAL/RunnableThread.h"
#include "Logging/CoreLogCategories.h"

#include <atomic>

bool GIsEditor = false;
bool GIsPlayInEditorWorld = false;
bool PRIVATE_GIsRunningCommandlet = false;
bool PRIVATE_GIsRunningDedicatedServer = false;
uint32 GGameThreadId = FPlatformTLS::GetCurrentThreadId();

namespace
{
	std::atomic<bool> GEngineExitRequested{false};

	// Must stay below GGameThreadId: initialisers in one file run in order of definition, and this
	// constructor reads that id.
	struct FNameGameThread
	{
		FNameGameThread() { FThreadManager::Get().AddThread(GGameThreadId, TEXT("GameThread")); }
	} GNameGameThread;
}

void SetIsRunningCommandlet(bool bValue)
{
	PRIVATE_GIsRunningCommandlet = bValue;
}

void SetIsRunningDedicatedServer(bool bValue)
{
	PRIVATE_GIsRunningDedicatedServer = bValue;
}

bool IsInGameThread()
{
	return FPlatformTLS::GetCurrentThreadId() == GGameThreadId;
}

void RequestEngineExit(const TCHAR* ReasonString)
{
	UE_LOG(LogExit, Log, TEXT("Engine exit requested (reason: %s)"), ReasonString ? ReasonString : TEXT(""));
	GEngineExitRequested = true;
}

bool IsEngineExitRequested()
{
	return GEngineExitRequested.load() || FPlatformMisc::GetExitRequest().bRequested;
}

void ResetEngineExitRequest()
{
	// Both requests are cleared, because IsEngineExitRequested stays true while either one is set.
	GEngineExitRequested = false;
	FPlatformMisc::ResetExitRequest();
}
