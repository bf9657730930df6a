#include "Engine/LatentActionManager.h"
#include "LatentActions.h"
#include "UObject/Class.h"

DEFINE_LOG_CATEGORY_STATIC(LogLatentActions, Log, All);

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
}

FPendingLatentAction* FLatentActionManager::FindAction(UObject* InActionObject, int32 UUID) const
{
	for (const FEntry* Entry : Entries)
	{
		if (!Entry->bRemoved && Entry->RawObject == InActionObject && Entry->UUID == UUID && Entry->Object.IsValid())
		{
			return Entry->Action;
		}
	}
	return nullptr;
}

void FLatentActionManager::RemoveActionsForObject(TWeakObjectPtr<UObject> InObject)
{
	const UObject* Raw = InObject.Get(true);
	if (!Raw)
	{
		return;
	}
	for (FEntry* Entry : Entries)
	{
		if (!Entry->bRemoved && Entry->RawObject == Raw)
		{
			Entry->bRemoved = true;
			Entry->Action->NotifyActionAborted();
		}
	}
	Compact();
}

int32 FLatentActionManager::GetNumActionsForObject(TWeakObjectPtr<UObject> InObject) const
{
	const UObject* Raw = InObject.Get(true);
	int32 Count = 0;
	for (const FEntry* Entry : Entries)
	{
		Count += !Entry->bRemoved && Raw && Entry->RawObject == Raw ? 1 : 0;
	}
	return Count;
}

int32 FLatentActionManager::GetNumActions() const
{
	int32 Count = 0;
	for (const FEntry* Entry : Entries)
	{
		Count += Entry->bRemoved ? 0 : 1;
	}
	return Count;
}

void FLatentActionManager::ProcessLatentActions(UObject* InObject, float DeltaTime)
{
	++ProcessingDepth;
	// Actions added while processing wait for the next call.
	const TArray<FEntry*> Snapshot = Entries;
	for (FEntry* Entry : Snapshot)
	{
		if (Entry->bRemoved || (InObject && Entry->RawObject != InObject))
		{
			continue;
		}
		if (!Entry->Object.IsValid())
		{
			Entry->bRemoved = true;
			Entry->Action->NotifyObjectDestroyed();
			continue;
		}
		FLatentResponse Response(DeltaTime);
		Entry->Action->UpdateOperation(Response);
		if (Entry->bRemoved)
		{
			continue;
		}
		if (Response.bRemoveAction)
		{
			Entry->bRemoved = true;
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
			int32 LinkID = Link.LinkID;
			Target->ProcessEvent(Function, &LinkID);
		}
	}
	--ProcessingDepth;
	Compact();
}

void FLatentActionManager::Compact()
{
	if (ProcessingDepth > 0)
	{
		return;
	}
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		FEntry* Entry = Entries[Index];
		if (Entry->bRemoved)
		{
			Entries.RemoveAt(Index);
			delete Entry->Action;
			delete Entry;
		}
	}
}
