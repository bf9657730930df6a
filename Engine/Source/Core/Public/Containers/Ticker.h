#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

#include <atomic>
#include <mutex>

// Returns false to stop ticking.
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

// The thread-safe ticker. Tick(DeltaTime) advances the ticker's own time and fires due tickers:
// - a ticker fires at most once per Tick, then waits until now + its delay (delay 0: every Tick);
// - tickers fire in the order they were added;
// - a ticker added during a Tick first fires in the next Tick;
// - returning false, RemoveTicker (also from inside a tick, also for a ticker not yet reached in
//   the current Tick) or a binding whose object died removes it.
// Times within 1 microsecond count as reached, so float delays and pump steps of the same value
// always meet. The core ticker is ticked by the engine loop and, in tests, by the test pump.
class CORE_API FTSTicker
{
public:
	struct FElement;
	using FDelegateHandle = TWeakPtr<FElement>;

	FTSTicker();
	~FTSTicker();
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	static FTSTicker& GetCoreTicker();

	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function);
	// Safe from any thread and inside a tick; an invalid handle is ignored.
	static void RemoveTicker(FDelegateHandle Handle);

	void Tick(float DeltaTime);
	// Removes every ticker (tests).
	void Reset();
	int32 GetNumTickers() const;
	double GetCurrentTime() const;

	struct FElement
	{
		double FireTime = 0.0;
		float DelayTime = 0.0f;
		FTickerDelegate Delegate;
		FTSTicker* Owner = nullptr;
		std::atomic<bool> bRemoved{false};
	};

private:
	void Remove(const TSharedPtr<FElement>& Element);

	mutable std::mutex Mutex;
	TArray<TSharedPtr<FElement>> Elements;
	double CurrentTime = 0.0;
};
