/*
 * Runs delegates on a clock that moves on when Tick adds its DeltaTime. AddTicker queues a shared
 * element with its next fire time; Tick copies the list under the mutex and then calls the due
 * delegates without holding it, so a delegate may add or remove tickers. The bRemoved flag tells a
 * pass working on such a copy that an element has left the list.
 */
#include "Containers/Ticker.h"

namespace
{
	// Absorbs rounding in the summed times, which could otherwise leave a due element waiting for
	// one more tick.
	constexpr double FireTolerance = 1.0e-6;
}

FTSTicker::FTSTicker() = default;

FTSTicker::~FTSTicker()
{
	Reset();
}

FTSTicker& FTSTicker::GetCoreTicker()
{
	// Never destroyed: tickers may be removed during static destruction.
	static FTSTicker* Ticker = new FTSTicker();
	return *Ticker;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	TSharedPtr<FElement> Element = MakeShared<FElement>();
	Element->Delegate = InDelegate;
	Element->DelayTime = InDelay < 0.0f ? 0.0f : InDelay;
	Element->Owner = this;
	std::lock_guard<std::mutex> Lock(Mutex);
	Element->FireTime = CurrentTime + Element->DelayTime;
	Elements.Add(Element);
	return FDelegateHandle(Element);
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function)
{
	(void)InName;
	return AddTicker(FTickerDelegate::CreateLambda(MoveTemp(Function)), InDelay);
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	const TSharedPtr<FElement> Element = Handle.Pin();
	if (Element && Element->Owner)
	{
		Element->Owner->Remove(Element);
	}
}

void FTSTicker::Remove(const TSharedPtr<FElement>& Element)
{
	Element->bRemoved = true;
	std::lock_guard<std::mutex> Lock(Mutex);
	Elements.Remove(Element);
}

void FTSTicker::Tick(float DeltaTime)
{
	TArray<TSharedPtr<FElement>> Due;
	double Now = 0.0;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		CurrentTime += DeltaTime;
		Now = CurrentTime;
		Due = Elements;
	}
	for (const TSharedPtr<FElement>& Element : Due)
	{
		if (Element->bRemoved || Element->FireTime > Now + FireTolerance)
		{
			continue;
		}
		if (!Element->Delegate.IsBound())
		{
			Remove(Element);
			continue;
		}
		const bool bKeep = Element->Delegate.Execute(DeltaTime);
		if (!bKeep)
		{
			Remove(Element);
		}
		else if (!Element->bRemoved)
		{
			// Counts from Now, not from the planned fire time: with a delay of 1.0 and a tick
			// ending at 1.3, the next call is due at 2.3, so lateness is not made up.
			Element->FireTime = Now + Element->DelayTime;
		}
	}
}

void FTSTicker::Reset()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	for (const TSharedPtr<FElement>& Element : Elements)
	{
		Element->bRemoved = true;
	}
	Elements.Reset();
}

int32 FTSTicker::GetNumTickers() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Elements.Num();
}

double FTSTicker::GetCurrentTime() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return CurrentTime;
}
