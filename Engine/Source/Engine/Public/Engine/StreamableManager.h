#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Templates/SharedPointer.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPath.h"

struct FStreamableManager;

DECLARE_DELEGATE(FStreamableDelegate);

using TAsyncLoadPriority = int32;

// One asynchronous load request. Its manager holds it while it loads (and afterwards when the
// request asked to be managed); once it completed, its loaded objects stay alive while the handle
// exists, until it is released or cancelled or the manager goes away.
struct ENGINE_API FStreamableHandle : public TSharedFromThis<FStreamableHandle>
{
	bool HasLoadCompleted() const { return bLoadCompleted; }
	bool WasCanceled() const { return bCanceled; }
	// Not yet completed, cancelled or released.
	bool IsLoadingInProgress() const { return !bLoadCompleted && !bCanceled && !bReleased; }
	// Completed or loading, and neither cancelled nor released.
	bool IsActive() const { return !bCanceled && !bReleased; }
	bool IsStalled() const { return bStalled; }
	bool HasLoadCompletedOrStalled() const { return bLoadCompleted || bStalled; }

	// Stops the request: its delegate is never called and its objects are let go.
	void CancelHandle();
	// Lets go of the loaded objects; a request still loading is dropped without its delegate.
	void ReleaseHandle();
	// Lets a request made stalled start loading.
	void StartStalledHandle();

	// The first requested object that loaded (null before completion or when it failed to load).
	UObject* GetLoadedAsset() const;
	void GetLoadedAssets(TArray<UObject*>& LoadedAssets) const;
	const TArray<FSoftObjectPath>& GetRequestedAssets() const { return RequestedAssets; }
	const FString& GetDebugName() const { return DebugName; }
	TAsyncLoadPriority GetPriority() const { return Priority; }

private:
	friend struct FStreamableManager;

	TArray<FSoftObjectPath> RequestedAssets;
	TArray<UObject*> LoadedAssets;
	FStreamableDelegate CompleteDelegate;
	FString DebugName;
	TAsyncLoadPriority Priority = 0;
	FStreamableManager* OwningManager = nullptr;
	bool bLoadCompleted = false;
	bool bCanceled = false;
	bool bReleased = false;
	bool bStalled = false;
	bool bManaged = false;
};

// Loads objects by path on request and reports on the game thread.
//
// Requests complete on the first pump of the game thread after they were made (the test pump's
// step "StreamableCompletions", after the game-thread queue), in the order they were made:
// the objects load, the handle completes and its delegate runs. A request made during that step
// completes on the next pump. A stalled request waits until it is started. Paths that do not
// load leave null entries; the request still completes.
struct ENGINE_API FStreamableManager : public FGCObject
{
	static constexpr TAsyncLoadPriority DefaultAsyncLoadPriority = 0;
	// The order of the completion step within one pump (after game-thread completions).
	static constexpr int32 CompletionPumpOrder = 450;

	FStreamableManager();
	~FStreamableManager() override;
	FStreamableManager(const FStreamableManager&) = delete;
	FStreamableManager& operator=(const FStreamableManager&) = delete;

	TSharedPtr<FStreamableHandle> RequestAsyncLoad(TArray<FSoftObjectPath> TargetsToStream, FStreamableDelegate DelegateToCall = FStreamableDelegate(),
		TAsyncLoadPriority Priority = DefaultAsyncLoadPriority, bool bManageActiveHandle = false, bool bStartStalled = false,
		FString DebugName = FString(TEXT("RequestAsyncLoad ArrayDelegate")));
	TSharedPtr<FStreamableHandle> RequestAsyncLoad(const FSoftObjectPath& TargetToStream, FStreamableDelegate DelegateToCall = FStreamableDelegate(),
		TAsyncLoadPriority Priority = DefaultAsyncLoadPriority, bool bManageActiveHandle = false, bool bStartStalled = false,
		FString DebugName = FString(TEXT("RequestAsyncLoad SingleDelegate")));

	// Loads at once on the calling thread.
	UObject* LoadSynchronous(const FSoftObjectPath& Target);

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("FStreamableManager"); }

private:
	friend struct FStreamableHandle;

	// Completes the requests that were waiting when the pump step began.
	static void CompletePendingRequests();

	void Forget(FStreamableHandle& Handle);

	// Requests still loading and managed requests.
	TArray<TSharedPtr<FStreamableHandle>> Handles;
	// Every request not released or cancelled, for the loaded objects it keeps alive.
	TArray<TWeakPtr<FStreamableHandle>> ActiveHandles;
};
