/*
 * Queues asset requests and finishes them later in a step of the test pump, loading each path
 * there with a blocking TryLoad. A request enters a list shared by the managers, is taken up by
 * CompletePendingRequests in the order it was made, and then has its delegate run. A manager also
 * keeps a strong reference and a weak one to its handles: the strong one keeps a request alive
 * when the caller drops the result, the weak one finds handles whose assets must be reported to
 * the garbage collector. Cancelling or releasing a handle drops its assets and delegate and takes
 * it out of its manager.
 */
#include "Engine/StreamableManager.h"

#include "Misc/TestPump.h"

namespace
{
	// Requests of every manager in the order they were made.
	TArray<TWeakPtr<FStreamableHandle>>& PendingRequests()
	{
		static TArray<TWeakPtr<FStreamableHandle>> Pending;
		return Pending;
	}
}

void FStreamableHandle::CancelHandle()
{
	if (bCanceled || bReleased)
	{
		return;
	}
	bCanceled = true;
	bStalled = false;
	CompleteDelegate.Unbind();
	LoadedAssets.Empty();
	if (OwningManager)
	{
		// Must stay the last step: Forget can drop the last strong reference and destroy this
		// handle.
		OwningManager->Forget(*this);
	}
}

void FStreamableHandle::ReleaseHandle()
{
	if (bCanceled || bReleased)
	{
		return;
	}
	bReleased = true;
	CompleteDelegate.Unbind();
	LoadedAssets.Empty();
	if (OwningManager)
	{
		OwningManager->Forget(*this);
	}
}

void FStreamableHandle::StartStalledHandle()
{
	bStalled = false;
}

UObject* FStreamableHandle::GetLoadedAsset() const
{
	for (UObject* Asset : LoadedAssets)
	{
		if (Asset)
		{
			return Asset;
		}
	}
	return nullptr;
}

void FStreamableHandle::GetLoadedAssets(TArray<UObject*>& OutLoadedAssets) const
{
	// Appends without emptying the output, and leaves out failed loads, so positions need not
	// match those of the requested paths.
	for (UObject* Asset : LoadedAssets)
	{
		if (Asset)
		{
			OutLoadedAssets.Add(Asset);
		}
	}
}

FStreamableManager::FStreamableManager()
{
	// The static initialiser registers the pump step once, however many managers are made.
	static const bool bStepAdded = []
	{
		FTestPump::AddStep(TEXT("StreamableCompletions"), CompletionPumpOrder, [](float) { FStreamableManager::CompletePendingRequests(); });
		return true;
	}();
	(void)bStepAdded;
}

FStreamableManager::~FStreamableManager()
{
	// A copy, because cancelling or releasing a handle calls Forget, which changes ActiveHandles.
	const TArray<TWeakPtr<FStreamableHandle>> Remaining = ActiveHandles;
	for (const TWeakPtr<FStreamableHandle>& Weak : Remaining)
	{
		if (const TSharedPtr<FStreamableHandle> Handle = Weak.Pin())
		{
			Handle->IsLoadingInProgress() ? Handle->CancelHandle() : Handle->ReleaseHandle();
			// Callers may hold the handle longer than the manager lives, so its back pointer is
			// cleared.
			Handle->OwningManager = nullptr;
		}
	}
	Handles.Empty();
	ActiveHandles.Empty();
}

void FStreamableManager::Forget(FStreamableHandle& Handle)
{
	Handles.RemoveAll([&Handle](const TSharedPtr<FStreamableHandle>& Held) { return Held.Get() == &Handle; });
	ActiveHandles.RemoveAll([&Handle](const TWeakPtr<FStreamableHandle>& Held) { return !Held.IsValid() || Held.Pin().Get() == &Handle; });
}

TSharedPtr<FStreamableHandle> FStreamableManager::RequestAsyncLoad(TArray<FSoftObjectPath> TargetsToStream, FStreamableDelegate DelegateToCall,
	TAsyncLoadPriority Priority, bool bManageActiveHandle, bool bStartStalled, FString DebugName)
{
	TSharedPtr<FStreamableHandle> Handle = MakeShared<FStreamableHandle>();
	Handle->RequestedAssets = MoveTemp(TargetsToStream);
	Handle->CompleteDelegate = MoveTemp(DelegateToCall);
	Handle->Priority = Priority;
	Handle->DebugName = MoveTemp(DebugName);
	Handle->bStalled = bStartStalled;
	Handle->bManaged = bManageActiveHandle;
	Handle->OwningManager = this;
	// Held here even when unmanaged; completion drops that reference, while a managed handle stays
	// until it is released or cancelled.
	Handles.Add(Handle);
	ActiveHandles.Add(Handle);
	PendingRequests().Add(Handle);
	return Handle;
}

TSharedPtr<FStreamableHandle> FStreamableManager::RequestAsyncLoad(const FSoftObjectPath& TargetToStream, FStreamableDelegate DelegateToCall,
	TAsyncLoadPriority Priority, bool bManageActiveHandle, bool bStartStalled, FString DebugName)
{
	TArray<FSoftObjectPath> Targets;
	Targets.Add(TargetToStream);
	return RequestAsyncLoad(MoveTemp(Targets), MoveTemp(DelegateToCall), Priority, bManageActiveHandle, bStartStalled, MoveTemp(DebugName));
}

UObject* FStreamableManager::LoadSynchronous(const FSoftObjectPath& Target)
{
	return Target.IsNull() ? nullptr : Target.TryLoad();
}

void FStreamableManager::AddReferencedObjects(FReferenceCollector& Collector)
{
	ActiveHandles.RemoveAll([](const TWeakPtr<FStreamableHandle>& Held) { return !Held.IsValid(); });
	for (const TWeakPtr<FStreamableHandle>& Weak : ActiveHandles)
	{
		if (const TSharedPtr<FStreamableHandle> Handle = Weak.Pin())
		{
			Collector.AddReferencedObjects(Handle->LoadedAssets);
		}
	}
}

void FStreamableManager::CompletePendingRequests()
{
	// Taken out of the shared list first, since a delegate run below may make new requests.
	TArray<TWeakPtr<FStreamableHandle>> Due = MoveTemp(PendingRequests());
	PendingRequests().Empty();
	TArray<TWeakPtr<FStreamableHandle>> StillStalled;
	for (const TWeakPtr<FStreamableHandle>& Weak : Due)
	{
		const TSharedPtr<FStreamableHandle> Handle = Weak.Pin();
		if (!Handle || !Handle->IsLoadingInProgress())
		{
			continue;
		}
		if (Handle->bStalled)
		{
			StillStalled.Add(Weak);
			continue;
		}
		for (const FSoftObjectPath& Path : Handle->RequestedAssets)
		{
			// A null path or failed load still adds an entry, which keeps the indices in step with
			// RequestedAssets.
			Handle->LoadedAssets.Add(Path.IsNull() ? nullptr : Path.TryLoad());
		}
		Handle->bLoadCompleted = true;
		if (Handle->OwningManager && !Handle->bManaged)
		{
			Handle->OwningManager->Handles.Remove(Handle);
		}
		// Moved to a local so that the callback can cancel or release its own handle without
		// destroying the delegate while it runs.
		FStreamableDelegate Delegate = MoveTemp(Handle->CompleteDelegate);
		Handle->CompleteDelegate.Unbind();
		Delegate.ExecuteIfBound();
	}
	// Stalled requests keep their place ahead of requests made during this step.
	StillStalled.Append(PendingRequests());
	PendingRequests() = MoveTemp(StillStalled);
}
