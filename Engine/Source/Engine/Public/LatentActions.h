#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

// What a latent action answers on each update: whether it is done, and which output links to
// trigger on its callback target.
class ENGINE_API FLatentResponse
{
public:
	explicit FLatentResponse(float InDeltaTime)
		: DeltaTime(InDeltaTime)
	{
	}

	FLatentResponse& DoneIf(bool Condition)
	{
		bRemoveAction |= Condition;
		return *this;
	}
	FLatentResponse& TriggerLink(FName ExecutionFunction, int32 LinkID, FWeakObjectPtr CallbackTarget)
	{
		LinksToExecute.Add(FExecutionInfo{ExecutionFunction, LinkID, CallbackTarget});
		return *this;
	}
	FLatentResponse& FinishAndTriggerIf(bool Condition, FName ExecutionFunction, int32 LinkID, FWeakObjectPtr CallbackTarget)
	{
		if (Condition)
		{
			bRemoveAction = true;
			TriggerLink(ExecutionFunction, LinkID, CallbackTarget);
		}
		return *this;
	}
	float ElapsedTime() const { return DeltaTime; }

private:
	friend struct FLatentActionManager;
	struct FExecutionInfo
	{
		FName ExecutionFunction;
		int32 LinkID = INDEX_NONE;
		FWeakObjectPtr CallbackTarget;
	};
	TArray<FExecutionInfo> LinksToExecute;
	bool bRemoveAction = false;
	float DeltaTime = 0.0f;
};

// An operation that a Blueprint waits on across ticks (a delay, a load, ...). The latent action
// manager owns it and deletes it when done or removed.
class ENGINE_API FPendingLatentAction
{
public:
	virtual ~FPendingLatentAction() = default;
	virtual void UpdateOperation(FLatentResponse& Response) { Response.DoneIf(true); }
	// The object the action belongs to is gone; the action is deleted afterwards.
	virtual void NotifyObjectDestroyed() {}
	// The action was removed before it finished (RemoveActionsForObject).
	virtual void NotifyActionAborted() {}
	virtual FString GetDescription() const { return FString(); }
};
