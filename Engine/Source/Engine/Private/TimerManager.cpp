/*
 * Runs delegates and callbacks once their time on an internal clock is reached, a clock that only
 * Tick advances. Timers owns the timer records by handle, TimersByObject indexes them by bound
 * object, and a heap orders them by expiry. Heap entries are never searched for and erased; a
 * serial number tells current entries from stale ones when they surface. Timers set or unpaused
 * during a tick wait in SetThisTick and join the heap when the tick ends.
 */
#include "TimerManager.h"

#include <algorithm>

struct FTimerManager::FTimerData
{
	uint64 Handle = 0;
	FTimerDelegate Delegate;
	TFunction<void()> Callback;
	// The object the delegate is bound to, the key of the object index; null for callbacks.
	const void* Object = nullptr;
	float Rate = 0.0f;
	bool bLoop = false;
	bool bPaused = false;
	// The timer has a current entry in the queue.
	bool bQueued = false;
	double ExpireTime = 0.0;
	// Remaining time while paused.
	double PausedRemaining = 0.0;
	// The serial of the timer's current queue entry.
	uint64 Schedule = 0;
};

namespace
{
	// The queue is a min-heap on expiry, then handle (the timer set first).
	struct FLaterFirst
	{
		template <typename T>
		bool operator()(const T& A, const T& B) const
		{
			// The standard heap functions put the greatest element first, so treating the later
			// timer as smaller brings the earliest to the front.
			return A.ExpireTime != B.ExpireTime ? A.ExpireTime > B.ExpireTime : A.Handle > B.Handle;
		}
	};
}

FTimerManager::FTimerManager() = default;

FTimerManager::~FTimerManager()
{
	for (const TPair<uint64, FTimerData*>& Entry : Timers)
	{
		delete Entry.Value;
	}
}

FTimerManager::FTimerData* FTimerManager::Find(FTimerHandle InHandle) const
{
	if (!InHandle.IsValid())
	{
		return nullptr;
	}
	FTimerData* const* Found = Timers.Find(InHandle.Handle);
	return Found ? *Found : nullptr;
}

void FTimerManager::Schedule(FTimerData& Timer)
{
	// A fresh serial makes any older queue entry of this timer stale, so rescheduling needs no
	// search of the heap.
	Timer.Schedule = ++LastSchedule;
	Timer.bQueued = true;
	Queue.Add(FQueued{Timer.ExpireTime, Timer.Handle, Timer.Schedule});
	std::push_heap(Queue.GetData(), Queue.GetData() + Queue.Num(), FLaterFirst());
}

void FTimerManager::Remove(FTimerData* Timer)
{
	Timers.Remove(Timer->Handle);
	if (Timer->Object)
	{
		if (TSet<uint64>* Handles = TimersByObject.Find(Timer->Object))
		{
			Handles->Remove(Timer->Handle);
			if (Handles->Num() == 0)
			{
				TimersByObject.Remove(Timer->Object);
			}
		}
	}
	// Deleted last, because the index clean-up above still reads the handle and object from it.
	delete Timer;

	// Entries of removed timers stay in the queue until they come up; rebuild it before they
	// outnumber the live ones.
	if (Queue.Num() > 2 * Timers.Num() + 64)
	{
		// With 10 live timers this happens once the queue exceeds 84 entries. Paused and deferred
		// timers are left out, as they have no current entry.
		Queue.Reset();
		for (const TPair<uint64, FTimerData*>& Entry : Timers)
		{
			if (Entry.Value->bQueued)
			{
				Queue.Add(FQueued{Entry.Value->ExpireTime, Entry.Key, Entry.Value->Schedule});
			}
		}
		std::make_heap(Queue.GetData(), Queue.GetData() + Queue.Num(), FLaterFirst());
	}
}

void FTimerManager::InternalSetTimer(FTimerHandle& InOutHandle, FTimerDelegate&& InDelegate, TFunction<void()>&& InCallback, float InRate, bool InbLoop,
	float InFirstDelay)
{
	// Clearing first means that a rate of zero or less just cancels the old timer and leaves the
	// handle invalid.
	ClearTimer(InOutHandle);
	if (InRate <= 0.0f)
	{
		return;
	}
	FTimerData* Timer = new FTimerData();
	Timer->Handle = ++LastHandle;
	Timer->Delegate = MoveTemp(InDelegate);
	Timer->Callback = MoveTemp(InCallback);
	Timer->Object = Timer->Delegate.GetObjectForRemoval();
	Timer->Rate = InRate;
	Timer->bLoop = InbLoop;
	// A negative first delay means the rate is used. A looping timer with rate 2 and first delay
	// 0.5 is due after 0.5 and then every 2.
	Timer->ExpireTime = InternalTime + (InFirstDelay >= 0.0f ? InFirstDelay : InRate);
	Timers.Add(Timer->Handle, Timer);
	if (Timer->Object)
	{
		TimersByObject.FindOrAdd(Timer->Object).Add(Timer->Handle);
	}
	if (bTicking)
	{
		// Queueing it now could let it fire in the running tick, and a callback that keeps setting
		// a zero-delay timer would never let the tick finish.
		SetThisTick.Add(Timer->Handle);
	}
	else
	{
		Schedule(*Timer);
	}
	InOutHandle.Handle = Timer->Handle;
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool InbLoop, float InFirstDelay)
{
	FTimerDelegate Copy = InDelegate;
	InternalSetTimer(InOutHandle, MoveTemp(Copy), TFunction<void()>(), InRate, InbLoop, InFirstDelay);
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool InbLoop, float InFirstDelay)
{
	InternalSetTimer(InOutHandle, FTimerDelegate(), MoveTemp(Callback), InRate, InbLoop, InFirstDelay);
}

FTimerHandle FTimerManager::SetTimerForNextTick(const FTimerDelegate& InDelegate)
{
	FTimerHandle Handle;
	FTimerDelegate Copy = InDelegate;
	// The tiny rate passes the check for a positive rate; the zero delay makes the timer due at
	// the current time, so the next tick fires it.
	InternalSetTimer(Handle, MoveTemp(Copy), TFunction<void()>(), 1.0e-6f, false, 0.0f);
	return Handle;
}

void FTimerManager::ClearTimer(FTimerHandle& InHandle)
{
	if (FTimerData* Timer = Find(InHandle))
	{
		Remove(Timer);
	}
	InHandle.Invalidate();
}

void FTimerManager::ClearAllTimersForObject(const void* Object)
{
	const TSet<uint64>* Handles = Object ? TimersByObject.Find(Object) : nullptr;
	if (!Handles)
	{
		return;
	}
	// Works on a copy because Remove changes the set and drops it from the map once it is empty.
	const TArray<uint64> Owned = Handles->Array();
	for (uint64 Handle : Owned)
	{
		if (FTimerData* const* Timer = Timers.Find(Handle))
		{
			Remove(*Timer);
		}
	}
}

int32 FTimerManager::GetNumTimersForObject(const void* Object) const
{
	const TSet<uint64>* Handles = Object ? TimersByObject.Find(Object) : nullptr;
	return Handles ? Handles->Num() : 0;
}

void FTimerManager::PauseTimer(FTimerHandle InHandle)
{
	if (FTimerData* Timer = Find(InHandle); Timer && !Timer->bPaused)
	{
		Timer->bPaused = true;
		// The heap entry stays behind; with this flag off PopDue discards it.
		Timer->bQueued = false;
		SetThisTick.Remove(Timer->Handle);
		Timer->PausedRemaining = Timer->ExpireTime - InternalTime;
	}
}

void FTimerManager::UnPauseTimer(FTimerHandle InHandle)
{
	if (FTimerData* Timer = Find(InHandle); Timer && Timer->bPaused)
	{
		Timer->bPaused = false;
		// Resumes with the time that was left: 1.5 remaining at clock time 10 gives an expiry of
		// 11.5.
		Timer->ExpireTime = InternalTime + Timer->PausedRemaining;
		if (bTicking)
		{
			SetThisTick.Add(Timer->Handle);
		}
		else
		{
			Schedule(*Timer);
		}
	}
}

bool FTimerManager::IsTimerActive(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	// A timer still waiting in SetThisTick counts as active too.
	return Timer && !Timer->bPaused;
}

bool FTimerManager::IsTimerPaused(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer && Timer->bPaused;
}

bool FTimerManager::TimerExists(FTimerHandle InHandle) const
{
	return Find(InHandle) != nullptr;
}

float FTimerManager::GetTimerRate(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer ? Timer->Rate : -1.0f;
}

float FTimerManager::GetTimerRemaining(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	if (!Timer)
	{
		return -1.0f;
	}
	return static_cast<float>(Timer->bPaused ? Timer->PausedRemaining : Timer->ExpireTime - InternalTime);
}

float FTimerManager::GetTimerElapsed(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer ? Timer->Rate - GetTimerRemaining(InHandle) : -1.0f;
}

int32 FTimerManager::GetNumTimers() const
{
	return Timers.Num();
}

FTimerManager::FTimerData* FTimerManager::PopDue()
{
	while (Queue.Num() > 0 && Queue[0].ExpireTime <= InternalTime)
	{
		std::pop_heap(Queue.GetData(), Queue.GetData() + Queue.Num(), FLaterFirst());
		const FQueued Entry = Queue.Pop();
		FTimerData* const* Found = Timers.Find(Entry.Handle);
		// Rejects entries whose timer was removed, paused or scheduled again since they were
		// added.
		if (Found && (*Found)->bQueued && (*Found)->Schedule == Entry.Schedule)
		{
			(*Found)->bQueued = false;
			return *Found;
		}
	}
	return nullptr;
}

void FTimerManager::Tick(float DeltaTime)
{
	bTicking = true;
	InternalTime += DeltaTime;
	while (FTimerData* Due = PopDue())
	{
		const uint64 Handle = Due->Handle;
		if (!Due->bLoop)
		{
			// The copies outlive the record, which is removed before the call. The callback thus
			// finds its timer gone and may set a new one through the same handle variable.
			const FTimerDelegate Delegate = Due->Delegate;
			const TFunction<void()> Callback = Due->Callback;
			Remove(Due);
			if (Delegate.IsBound())
			{
				Delegate.Execute();
			}
			else if (Callback)
			{
				Callback();
			}
			continue;
		}
		// One call is made for each period that has passed. With rate 1, expiry 3 and clock 5.5,
		// this gives 2 + 1 = 3 calls and the next expiry becomes 6.
		const int32 CallCount = static_cast<int32>((InternalTime - Due->ExpireTime) / Due->Rate) + 1;
		Due->ExpireTime += CallCount * static_cast<double>(Due->Rate);
		// Scheduled before the calls because a callback may clear this timer, after which Due
		// dangles. The loop below uses only the copies and the handle, and stops once the timer is
		// gone.
		Schedule(*Due);
		const FTimerDelegate Delegate = Due->Delegate;
		const TFunction<void()> Callback = Due->Callback;
		for (int32 Call = 0; Call < CallCount && Timers.Contains(Handle); ++Call)
		{
			if (Delegate.IsBound())
			{
				Delegate.Execute();
			}
			else if (Callback)
			{
				Callback();
			}
		}
	}
	bTicking = false;
	// The list is taken over and emptied so that the next tick starts with none.
	const TArray<uint64> Deferred = MoveTemp(SetThisTick);
	SetThisTick.Reset();
	for (uint64 Handle : Deferred)
	{
		// A later callback in the same tick may have cleared the timer, so its handle is looked up
		// again; the queued check prevents a second entry.
		if (FTimerData* const* Timer = Timers.Find(Handle); Timer && !(*Timer)->bPaused && !(*Timer)->bQueued)
		{
			Schedule(**Timer);
		}
	}
}
