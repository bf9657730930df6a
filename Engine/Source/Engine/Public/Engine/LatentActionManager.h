#pragma once

#include "CoreMinimal.h"
#include "Templates/UniquePtr.h"
#include "UObject/Class.h"
#include "UObject/ObjectMacros.h"
#include "UObject/WeakObjectPtr.h"
#include "LatentActionManager.generated.h"

class FPendingLatentAction;

// Where a latent action continues when it completes: the callback target's function, called
// with the link number.
USTRUCT(BlueprintType)
struct ENGINE_API FLatentActionInfo
{
	GENERATED_BODY()

	UPROPERTY()
	int32 Linkage = -1;
	UPROPERTY()
	int32 UUID = -1;
	UPROPERTY()
	FName ExecutionFunction;
	UPROPERTY()
	UObject* CallbackTarget = nullptr;

	FLatentActionInfo() = default;
	FLatentActionInfo(int32 InLinkage, int32 InUUID, const TCHAR* InFunctionName, UObject* InCallbackTarget)
		: Linkage(InLinkage), UUID(InUUID), ExecutionFunction(InFunctionName), CallbackTarget(InCallbackTarget)
	{
	}
};

// The latent actions of one world, by the object they belong to. The world's tick processes
// every action once per tick, in the order they were added; a finished action triggers its
// links after it is removed. Actions of objects that are gone are told so and deleted.
// Actions are indexed by object, so finding or removing one object's actions touches only
// them; removed actions are deleted in batches.
struct ENGINE_API FLatentActionManager
{
	FLatentActionManager();
	~FLatentActionManager();
	FLatentActionManager(const FLatentActionManager&) = delete;
	FLatentActionManager& operator=(const FLatentActionManager&) = delete;

	// Takes ownership of NewAction.
	void AddNewAction(UObject* InActionObject, int32 UUID, FPendingLatentAction* NewAction);
	// The live action of the object with the id, or null.
	template <typename TActionType>
	TActionType* FindExistingAction(UObject* InActionObject, int32 UUID)
	{
		return static_cast<TActionType*>(FindAction(InActionObject, UUID));
	}
	// Aborts and deletes every action of the object (NotifyActionAborted first).
	void RemoveActionsForObject(TWeakObjectPtr<UObject> InObject);
	int32 GetNumActionsForObject(TWeakObjectPtr<UObject> InObject) const;
	int32 GetNumActions() const;
	// Updates the actions of InObject, or of every object when null, by DeltaTime.
	void ProcessLatentActions(UObject* InObject, float DeltaTime);

private:
	struct FEntry;
	FPendingLatentAction* FindAction(UObject* InActionObject, int32 UUID) const;
	void MarkRemoved(FEntry* Entry);
	// Deletes removed actions; bAlways skips the batching threshold.
	void Compact(bool bAlways);

	// Every action in the order added, removed ones until the next compaction.
	TArray<FEntry*> Entries;
	// The live actions of each object, in the order added.
	TMap<const UObject*, TArray<FEntry*>> EntriesByObject;
	int32 RemovedCount = 0;
	int32 ProcessingDepth = 0;
};
