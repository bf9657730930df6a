/*
 * Builds threads, events, thread ids and thread names on the C++ standard library.
 * FRunnableThread::Create starts a thread that registers its name and calls Init, then Run and
 * Exit if Init succeeded; Create itself returns once Init is over. Kill asks the runnable to stop
 * and can join the thread, which the destructor also does. The event pool and the thread manager
 * are created on first use and never destroyed, so they still work while static objects are torn
 * down.
 */
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformTLS.h"
#include "HAL/RunnableThread.h"
#include "Containers/Map.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/AssertionMacros.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

uint32 FPlatformTLS::GetCurrentThreadId()
{
	static std::atomic<uint32> NextId{1};
	// Numbered from 1 in the order threads first ask, so 0 is free to mean "no id yet"; these are
	// not the system's thread ids.
	thread_local const uint32 Id = NextId.fetch_add(1);
	return Id;
}

FEvent::~FEvent() = default;

bool FEvent::Create(bool bInIsManualReset)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	bManualReset = bInIsManualReset;
	bTriggered = false;
	return true;
}

void FEvent::Trigger()
{
	{
		// Set under the mutex, so a waiter cannot miss the trigger between testing the flag and
		// going to sleep.
		std::lock_guard<std::mutex> Lock(Mutex);
		bTriggered = true;
	}
	// A manual-reset event stays triggered and lets every waiter through; an auto-reset one is
	// used up by a single waiter, so waking more would be wasted.
	if (bManualReset)
	{
		Condition.notify_all();
	}
	else
	{
		Condition.notify_one();
	}
}

void FEvent::Reset()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	bTriggered = false;
}

bool FEvent::Wait(uint32 WaitTimeMs, bool bIgnoreThreadIdleStats)
{
	(void)bIgnoreThreadIdleStats;
	std::unique_lock<std::mutex> Lock(Mutex);
	const auto Ready = [this] { return bTriggered; };
	bool bSignalled = false;
	// MAX_uint32 waits without limit, while 0 only tests the flag.
	if (WaitTimeMs == MAX_uint32)
	{
		Condition.wait(Lock, Ready);
		bSignalled = true;
	}
	else
	{
		bSignalled = Condition.wait_for(Lock, std::chrono::milliseconds(WaitTimeMs), Ready);
	}
	// Cleared under the same lock, so one trigger releases one waiter. Triggers are not counted:
	// two before a wait still release just one.
	if (bSignalled && !bManualReset)
	{
		bTriggered = false;
	}
	return bSignalled;
}

namespace
{
	struct FEventPoolState
	{
		std::mutex Mutex;
		// Index 0 holds auto-reset events, index 1 manual-reset ones.
		std::vector<FEvent*> Pooled[2];
	};

	FEventPoolState& GetEventPool()
	{
		static FEventPoolState* State = new FEventPoolState();
		return *State;
	}
}

FEvent* FEventPool::GetSynchEventFromPool(bool bIsManualReset)
{
	FEventPoolState& Pool = GetEventPool();
	FEvent* Event = nullptr;
	{
		std::lock_guard<std::mutex> Lock(Pool.Mutex);
		std::vector<FEvent*>& List = Pool.Pooled[bIsManualReset ? 1 : 0];
		if (!List.empty())
		{
			Event = List.back();
			List.pop_back();
		}
	}
	if (!Event)
	{
		Event = new FEvent();
	}
	Event->Create(bIsManualReset);
	return Event;
}

void FEventPool::ReturnSynchEventToPool(FEvent* Event)
{
	if (!Event)
	{
		return;
	}
	// The caller must be finished with the event: once listed, it may be handed straight to
	// another thread.
	Event->Reset();
	FEventPoolState& Pool = GetEventPool();
	std::lock_guard<std::mutex> Lock(Pool.Mutex);
	Pool.Pooled[Event->IsManualReset() ? 1 : 0].push_back(Event);
}

int32 FEventPool::GetNumPooled(bool bIsManualReset)
{
	FEventPoolState& Pool = GetEventPool();
	std::lock_guard<std::mutex> Lock(Pool.Mutex);
	return static_cast<int32>(Pool.Pooled[bIsManualReset ? 1 : 0].size());
}

struct FThreadManager::FImpl
{
	std::mutex Mutex;
	TMap<uint32, FString> Names;
};

FThreadManager::FThreadManager()
	: Impl(new FImpl())
{
}

FThreadManager& FThreadManager::Get()
{
	static FThreadManager* Manager = new FThreadManager();
	return *Manager;
}

FString FThreadManager::GetThreadName(uint32 ThreadId)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	const FString* Name = Impl->Names.Find(ThreadId);
	// Copied while the lock is held, because the entry may go as soon as its thread ends.
	return Name ? *Name : FString();
}

void FThreadManager::AddThread(uint32 ThreadId, const FString& Name)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->Names.Add(ThreadId, Name);
}

void FThreadManager::RemoveThread(uint32 ThreadId)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->Names.Remove(ThreadId);
}

int32 FThreadManager::NumThreads()
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	return Impl->Names.Num();
}

// Owned jointly by the FRunnableThread and the thread's lambda.
struct FRunnableThread::FState
{
	std::thread Thread;
	std::mutex Mutex;
	std::condition_variable Started;
	bool bInitDone = false;
	std::atomic<uint32> ThreadId{0};
};

namespace
{
	std::mutex GCreateFailureMutex;
	TFunction<bool(const FString&)> GCreateFailureHook;
}

void FRunnableThread::SetCreateFailureHook(TFunction<bool(const FString& ThreadName)> Hook)
{
	std::lock_guard<std::mutex> Lock(GCreateFailureMutex);
	GCreateFailureHook = MoveTemp(Hook);
}

FRunnableThread* FRunnableThread::Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize, EThreadPriority InThreadPri,
	uint64 InThreadAffinityMask, EThreadCreateFlags InCreateFlags)
{
	(void)InStackSize;
	(void)InThreadAffinityMask;
	(void)InCreateFlags;
	if (!InRunnable)
	{
		return nullptr;
	}
	const FString Name = ThreadName ? ThreadName : TEXT("Unnamed");
	{
		std::lock_guard<std::mutex> Lock(GCreateFailureMutex);
		// Runs with the mutex held, so the hook must not call Create or SetCreateFailureHook.
		if (GCreateFailureHook && GCreateFailureHook(Name))
		{
			UE_LOG(LogCore, Warning, TEXT("Thread %s could not be created (forced failure)"), *Name);
			return nullptr;
		}
	}

	FRunnableThread* Result = new FRunnableThread();
	Result->Runnable = InRunnable;
	Result->ThreadName = Name;
	Result->Priority = InThreadPri;
	Result->State = std::make_shared<FState>();
	std::shared_ptr<FState> State = Result->State;
	try
	{
		State->Thread = std::thread([State, InRunnable, Name]
			{
				const uint32 Id = FPlatformTLS::GetCurrentThreadId();
				// Stored before Init is reported done, so GetThreadID is valid as soon as Create
				// returns.
				State->ThreadId = Id;
				FThreadManager::Get().AddThread(Id, Name);
				const bool bInit = InRunnable->Init();
				{
					std::lock_guard<std::mutex> Lock(State->Mutex);
					State->bInitDone = true;
				}
				State->Started.notify_all();
				// When Init fails, neither Run nor Exit is called, yet Create still returns a
				// thread object.
				if (bInit)
				{
					InRunnable->Run();
					InRunnable->Exit();
				}
				FThreadManager::Get().RemoveThread(Id);
			});
	}
	catch (const std::system_error& Error)
	{
		UE_LOG(LogCore, Warning, TEXT("Thread %s could not be created (%hs)"), *Name, Error.what());
		// Keeps the destructor's Kill from calling Stop on a runnable that never started.
		Result->Runnable = nullptr;
		delete Result;
		return nullptr;
	}
	std::unique_lock<std::mutex> Lock(State->Mutex);
	// The flag covers an Init that finishes before this wait begins. An Init that waits for the
	// creating thread would hang both.
	State->Started.wait(Lock, [&State] { return State->bInitDone; });
	return Result;
}

FRunnableThread::~FRunnableThread()
{
	Kill(true);
}

bool FRunnableThread::Kill(bool bShouldWait)
{
	if (Runnable)
	{
		// Runnable stays set, so Kill followed by deletion calls Stop twice; the runnable must
		// accept that and outlive this object.
		Runnable->Stop();
	}
	if (bShouldWait)
	{
		WaitForCompletion();
	}
	return true;
}

void FRunnableThread::WaitForCompletion()
{
	// A joined thread is no longer joinable, so repeated calls do nothing; a thread calling this
	// on itself is skipped, since it cannot join itself.
	if (State && State->Thread.joinable() && State->Thread.get_id() != std::this_thread::get_id())
	{
		State->Thread.join();
	}
}

uint32 FRunnableThread::GetThreadID() const
{
	return State ? State->ThreadId.load() : 0;
}
