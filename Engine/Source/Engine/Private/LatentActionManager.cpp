/*
 * Keeps pending latent actions and advances them for one object or for all. Entries owns the
 * entries and their actions, while EntriesByObject indexes those not yet removed. Removal only
 * marks an entry; Compact deletes it later, when no ProcessLatentActions call is running, so
 * callbacks may add or remove actions during an update.
 */
#include "Engine/LatentActionManager.h"
#include "LatentActions.h"
#include "UObject/Class.h"

DEFINE_LOG_CATEGORY_STATIC(LogLatentActions, Log, All);

// RawObject is the index key and is compared only as an address, so the entry can still be
// unlisted after Object has gone stale.
struct FLatentActionManager::FEntry
{
	FWeakObjectPtr Object;
	const UObject* RawObject = nullptr;
	int32 UUID = INDEX_NONE;
	FPendingLatentAction* Action = nullptr;
	bool bRemoved = false;
};

FLatentActionManager::FLatentActionManager() = default;

FLatentActionManager::~FLatentActionManager()
{
	for (FEntry* Entry : Entries)
	{
		delete Entry->Action;
		delete Entry;
	}
}

void FLatentActionManager::AddNewAction(UObject* InActionObject, int32 UUID, FPendingLatentAction* NewAction)
{
	if (!NewAction)
	{
		return;
	}
	FEntry* Entry = new FEntry();
	Entry->Object = InActionObject;
	Entry->RawObject = InActionObject;
	Entry->UUID = UUID;
	Entry->Action = NewAction;
	Entries.Add(Entry);
	EntriesByObject.FindOrAdd(InActionObject).Add(Entry);
}

FPendingLatentAction* FLatentActionManager::FindAction(UObject* InActionObject, int32 UUID) const
{
	const TArray<FEntry*>* ObjectEntries = EntriesByObject.Find(InActionObject);
	if (!ObjectEntries)
	{
		return nullptr;
	}
	for (const FEntry* Entry : *ObjectEntries)
	{
		// The address may have been reused by a new object, so the weak pointer must still be
		// valid as well.
		if (Entry->UUID == UUID && Entry->Object.IsValid())
		{
			return Entry->Action;
		}
	}
	return nullptr;
}

void FLatentActionManager::MarkRemoved(FEntry* Entry)
{
	Entry->bRemoved = true;
	++RemovedCount;
	if (TArray<FEntry*>* ObjectEntries = EntriesByObject.Find(Entry->RawObject))
	{
		ObjectEntries->RemoveSingle(Entry);
		if (ObjectEntries->IsEmpty())
		{
			EntriesByObject.Remove(Entry->RawObject);
		}
	}
}

void FLatentActionManager::RemoveActionsForObject(TWeakObjectPtr<UObject> InObject)
{
	const UObject* Raw = InObject.Get(true);
	const TArray<FEntry*>* ObjectEntries = Raw ? EntriesByObject.Find(Raw) : nullptr;
	if (!ObjectEntries)
	{
		return;
	}
	// Taken first: an abort notice may add or remove actions.
	const TArray<FEntry*> Removed = *ObjectEntries;
	// The entries are all marked before the first notice goes out, so a callback that asks no
	// longer finds these actions.
	for (FEntry* Entry : Removed)
	{
		MarkRemoved(Entry);
	}
	for (FEntry* Entry : Removed)
	{
		Entry->Action->NotifyActionAborted();
	}
	Compact(false);
}

int32 FLatentActionManager::GetNumActionsForObject(TWeakObjectPtr<UObject> InObject) const
{
	const UObject* Raw = InObject.Get(true);
	const TArray<FEntry*>* ObjectEntries = Raw ? EntriesByObject.Find(Raw) : nullptr;
	return ObjectEntries ? ObjectEntries->Num() : 0;
}

int32 FLatentActionManager::GetNumActions() const
{
	return Entries.Num() - RemovedCount;
}

void FLatentActionManager::ProcessLatentActions(UObject* InObject, float DeltaTime)
{
	++ProcessingDepth;
	// Actions added while processing wait for the next call.
	TArray<FEntry*> Snapshot;
	if (!InObject)
	{
		Snapshot = Entries;
	}
	else if (const TArray<FEntry*>* ObjectEntries = EntriesByObject.Find(InObject))
	{
		Snapshot = *ObjectEntries;
	}
	for (FEntry* Entry : Snapshot)
	{
		if (Entry->bRemoved)
		{
			continue;
		}
		if (!Entry->Object.IsValid())
		{
			MarkRemoved(Entry);
			Entry->Action->NotifyObjectDestroyed();
			continue;
		}
		FLatentResponse Response(DeltaTime);
		Entry->Action->UpdateOperation(Response);
		// UpdateOperation may itself have removed this entry, in which case its response is
		// dropped.
		if (Entry->bRemoved)
		{
			continue;
		}
		if (Response.bRemoveAction)
		{
			// Marked before the links run, so the continued function no longer finds the finished
			// action and can start another with the same UUID.
			MarkRemoved(Entry);
		}
		for (const FLatentResponse::FExecutionInfo& Link : Response.LinksToExecute)
		{
			UObject* Target = Link.CallbackTarget.Get();
			if (!Target || Link.ExecutionFunction.IsNone())
			{
				continue;
			}
			UFunction* Function = Target->FindFunction(Link.ExecutionFunction);
			if (!Function)
			{
				UE_LOG(LogLatentActions, Warning, TEXT("Latent action continues at %s, which %s does not have"), *Link.ExecutionFunction.ToString(), *Target->GetName());
				continue;
			}
			// ProcessEvent takes the address of the parameter block, here just the link number, so
			// it needs a mutable copy.
			int32 LinkID = Link.LinkID;
			Target->ProcessEvent(Function, &LinkID);
		}
	}
	--ProcessingDepth;
	Compact(InObject == nullptr);
}

void FLatentActionManager::Compact(bool bAlways)
{
	// A run for one object waits until at least half the entries are removed: 4 of 10 is put off,
	// 5 of 10 is compacted. A run over all objects compacts whenever something was removed.
	if (ProcessingDepth > 0 || RemovedCount == 0 || (!bAlways && RemovedCount * 2 < Entries.Num()))
	{
		return;
	}
	int32 Kept = 0;
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		FEntry* Entry = Entries[Index];
		if (Entry->bRemoved)
		{
			delete Entry->Action;
			delete Entry;
			continue;
		}
		Entries[Kept++] = Entry;
	}
	Entries.SetNum(Kept);
	RemovedCount = 0;
}
