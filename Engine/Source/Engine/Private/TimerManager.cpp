#include "TimerManager.h"

struct FTimerManager::FTimerData
{
	uint64 Handle = 0;
	FTimerDelegate Delegate;
	TFunction<void()> Callback;
	float Rate = 0.0f;
	bool bLoop = false;
	bool bPaused = false;
	double ExpireTime = 0.0;
	// Remaining time while paused.
	double PausedRemaining = 0.0;
	// The tick in which the timer was set; it is first considered by a later tick.
	uint64 SetDuringTick = 0;

	bool IsBound() const { return Delegate.IsBound() || static_cast<bool>(Callback); }
	void Execute() const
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
};

FTimerManager::FTimerManager() = default;

FTimerManager::~FTimerManager()
{
	for (FTimerData* Timer : Timers)
	{
		delete Timer;
	}
}

FTimerManager::FTimerData* FTimerManager::Find(FTimerHandle InHandle) const
{
	if (!InHandle.IsValid())
	{
		return nullptr;
	}
	for (FTimerData* Timer : Timers)
	{
		if (Timer->Handle == InHandle.Handle)
		{
			return Timer;
		}
	}
	return nullptr;
}

void FTimerManager::InternalSetTimer(FTimerHandle& InOutHandle, FTimerDelegate&& InDelegate, TFunction<void()>&& InCallback, float InRate, bool InbLoop,
	float InFirstDelay)
{
	ClearTimer(InOutHandle);
	if (InRate <= 0.0f)
	{
		return;
	}
	FTimerData* Timer = new FTimerData();
	Timer->Handle = ++LastHandle;
	Timer->Delegate = MoveTemp(InDelegate);
	Timer->Callback = MoveTemp(InCallback);
	Timer->Rate = InRate;
	Timer->bLoop = InbLoop;
	Timer->ExpireTime = InternalTime + (InFirstDelay >= 0.0f ? InFirstDelay : InRate);
	Timer->SetDuringTick = bTicking ? TickSerial : 0;
	Timers.Add(Timer);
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
	InternalSetTimer(Handle, MoveTemp(Copy), TFunction<void()>(), 1.0e-6f, false, 0.0f);
	return Handle;
}

void FTimerManager::ClearTimer(FTimerHandle& InHandle)
{
	if (FTimerData* Timer = Find(InHandle))
	{
		Timers.Remove(Timer);
		delete Timer;
	}
	InHandle.Invalidate();
}

void FTimerManager::ClearAllTimersForObject(const void* Object)
{
	if (!Object)
	{
		return;
	}
	for (int32 Index = Timers.Num() - 1; Index >= 0; --Index)
	{
		FTimerData* Timer = Timers[Index];
		if (Timer->Delegate.IsBoundToObject(Object))
		{
			Timers.RemoveAt(Index);
			delete Timer;
		}
	}
}

void FTimerManager::PauseTimer(FTimerHandle InHandle)
{
	if (FTimerData* Timer = Find(InHandle); Timer && !Timer->bPaused)
	{
		Timer->bPaused = true;
		Timer->PausedRemaining = Timer->ExpireTime - InternalTime;
	}
}

void FTimerManager::UnPauseTimer(FTimerHandle InHandle)
{
	if (FTimerData* Timer = Find(InHandle); Timer && Timer->bPaused)
	{
		Timer->bPaused = false;
		Timer->ExpireTime = InternalTime + Timer->PausedRemaining;
	}
}

bool FTimerManager::IsTimerActive(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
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

void FTimerManager::Tick(float DeltaTime)
{
	++TickSerial;
	bTicking = true;
	InternalTime += DeltaTime;
	for (;;)
	{
		// The due timer with the earliest expiry; ties go to the timer set first.
		FTimerData* Due = nullptr;
		for (FTimerData* Timer : Timers)
		{
			if (Timer->bPaused || Timer->SetDuringTick == TickSerial || Timer->ExpireTime > InternalTime)
			{
				continue;
			}
			if (!Due || Timer->ExpireTime < Due->ExpireTime)
			{
				Due = Timer;
			}
		}
		if (!Due)
		{
			break;
		}
		const uint64 Handle = Due->Handle;
		int32 CallCount = 1;
		if (Due->bLoop)
		{
			CallCount = static_cast<int32>((InternalTime - Due->ExpireTime) / Due->Rate) + 1;
			Due->ExpireTime += CallCount * static_cast<double>(Due->Rate);
			const FTimerDelegate Delegate = Due->Delegate;
			const TFunction<void()> Callback = Due->Callback;
			for (int32 Call = 0; Call < CallCount; ++Call)
			{
				FTimerHandle Probe;
				Probe.Handle = Handle;
				if (!Find(Probe))
				{
					break;
				}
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
		else
		{
			Timers.Remove(Due);
			const FTimerData Copy = *Due;
			delete Due;
			Copy.Execute();
		}
	}
	bTicking = false;
}
