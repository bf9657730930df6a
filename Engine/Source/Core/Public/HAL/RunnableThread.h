#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "HAL/Runnable.h"
#include "Templates/Function.h"

#include <memory>

enum EThreadPriority
{
	TPri_Normal,
	TPri_AboveNormal,
	TPri_BelowNormal,
	TPri_Highest,
	TPri_Lowest,
	TPri_SlightlyBelowNormal,
	TPri_TimeCritical,
	TPri_Num
};

enum class EThreadCreateFlags : int8
{
	None = 0,
	SMTExclusive = 1 << 0
};

struct FPlatformAffinity
{
	static uint64 GetNoAffinityMask() { return ~static_cast<uint64>(0); }
};

// A thread running an FRunnable. Create returns once the runnable's Init has run on the new thread,
// or nullptr when the thread could not be made. Priority, stack size and affinity are accepted and
// ignored. Deleting the thread stops the runnable and waits for it.
class CORE_API FRunnableThread
{
public:
	static FRunnableThread* Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize = 0, EThreadPriority InThreadPri = TPri_Normal,
		uint64 InThreadAffinityMask = FPlatformAffinity::GetNoAffinityMask(), EThreadCreateFlags InCreateFlags = EThreadCreateFlags::None);

	// Tests force creation failures: while the hook returns true for a thread name, Create fails.
	static void SetCreateFailureHook(TFunction<bool(const FString& ThreadName)> Hook);

	virtual ~FRunnableThread();
	FRunnableThread(const FRunnableThread&) = delete;
	FRunnableThread& operator=(const FRunnableThread&) = delete;

	// Calls Stop on the runnable and, when asked, waits for the thread to end.
	bool Kill(bool bShouldWait = true);
	void WaitForCompletion();
	void SetThreadPriority(EThreadPriority NewPriority) { Priority = NewPriority; }
	void Suspend(bool bShouldPause = true) { (void)bShouldPause; }

	const FString& GetThreadName() const { return ThreadName; }
	uint32 GetThreadID() const;
	EThreadPriority GetThreadPriority() const { return Priority; }

private:
	FRunnableThread() = default;

	struct FState;
	std::shared_ptr<FState> State;
	FRunnable* Runnable = nullptr;
	FString ThreadName;
	EThreadPriority Priority = TPri_Normal;
};

// Names of the live threads that the engine started (and the game thread).
class CORE_API FThreadManager
{
public:
	static FThreadManager& Get();
	FString GetThreadName(uint32 ThreadId);
	void AddThread(uint32 ThreadId, const FString& Name);
	void RemoveThread(uint32 ThreadId);
	int32 NumThreads();

private:
	struct FImpl;
	FImpl* Impl = nullptr;
	FThreadManager();
};
