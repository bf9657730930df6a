#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Templates/Function.h"
#include "UObject/Object.h"

#include <type_traits>

// Names one timer of a timer manager. A default handle names none.
struct FTimerHandle
{
	bool IsValid() const { return Handle != 0; }
	void Invalidate() { Handle = 0; }
	bool operator==(const FTimerHandle& Other) const { return Handle == Other.Handle; }
	bool operator!=(const FTimerHandle& Other) const { return Handle != Other.Handle; }
	friend uint32 GetTypeHash(const FTimerHandle& InHandle) { return static_cast<uint32>(InHandle.Handle ^ (InHandle.Handle >> 32)); }
	FString ToString() const { return FString::Printf(TEXT("%llu"), Handle); }

private:
	friend class FTimerManager;
	uint64 Handle = 0;
};

DECLARE_DELEGATE(FTimerDelegate);

// Timers of one world, advanced by the world's tick on the engine's virtual clock.
//
// A timer fires when the manager's time reaches its expiry; a looping timer that missed several
// periods in one tick fires once per missed period. A timer set from inside a timer callback is
// first considered on the next tick. Setting a timer on a handle that names a live timer
// replaces that timer; a rate of zero or less clears it.
//
// Timers are indexed by handle and by the object their delegate is bound to, and due timers come
// from a queue ordered by expiry (ties: the timer set first), so clearing one object's timers
// touches only that object's timers and a tick only the timers that fire.
class ENGINE_API FTimerManager
{
public:
	FTimerManager();
	~FTimerManager();
	FTimerManager(const FTimerManager&) = delete;
	FTimerManager& operator=(const FTimerManager&) = delete;

	void SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool InbLoop, float InFirstDelay = -1.0f);
	void SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool InbLoop, float InFirstDelay = -1.0f);
	template <typename UserClass>
	void SetTimer(FTimerHandle& InOutHandle, UserClass* InObj, void (UserClass::*InTimerMethod)(), float InRate, bool InbLoop = false, float InFirstDelay = -1.0f)
	{
		if constexpr (std::is_base_of_v<UObject, UserClass>)
		{
			SetTimer(InOutHandle, FTimerDelegate::CreateUObject(InObj, InTimerMethod), InRate, InbLoop, InFirstDelay);
		}
		else
		{
			SetTimer(InOutHandle, FTimerDelegate::CreateRaw(InObj, InTimerMethod), InRate, InbLoop, InFirstDelay);
		}
	}
	FTimerHandle SetTimerForNextTick(const FTimerDelegate& InDelegate);

	// Removes the timer and invalidates the handle.
	void ClearTimer(FTimerHandle& InHandle);
	// Removes every timer whose delegate is bound to Object (also after Object died).
	void ClearAllTimersForObject(const void* Object);
	// The number of timers whose delegate is bound to Object.
	int32 GetNumTimersForObject(const void* Object) const;
	void PauseTimer(FTimerHandle InHandle);
	void UnPauseTimer(FTimerHandle InHandle);

	// A live timer that is not paused.
	bool IsTimerActive(FTimerHandle InHandle) const;
	bool IsTimerPaused(FTimerHandle InHandle) const;
	bool TimerExists(FTimerHandle InHandle) const;
	// -1 when the timer does not exist.
	float GetTimerRate(FTimerHandle InHandle) const;
	float GetTimerElapsed(FTimerHandle InHandle) const;
	float GetTimerRemaining(FTimerHandle InHandle) const;
	int32 GetNumTimers() const;

	void Tick(float DeltaTime);
	double GetTimeSeconds() const { return InternalTime; }

private:
	struct FTimerData;
	// One scheduled expiry; an entry whose timer is gone, paused or rescheduled is skipped.
	struct FQueued
	{
		double ExpireTime = 0.0;
		uint64 Handle = 0;
		uint64 Schedule = 0;
	};
	FTimerData* Find(FTimerHandle InHandle) const;
	void InternalSetTimer(FTimerHandle& InOutHandle, FTimerDelegate&& InDelegate, TFunction<void()>&& InCallback, float InRate, bool InbLoop,
		float InFirstDelay);
	void Schedule(FTimerData& Timer);
	void Remove(FTimerData* Timer);
	FTimerData* PopDue();

	TMap<uint64, FTimerData*> Timers;
	TMap<const void*, TSet<uint64>> TimersByObject;
	TArray<FQueued> Queue;
	// Timers set during the running tick, queued when it ends.
	TArray<uint64> SetThisTick;
	uint64 LastHandle = 0;
	uint64 LastSchedule = 0;
	double InternalTime = 0.0;
	bool bTicking = false;
};
