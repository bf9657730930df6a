#include "QuorvelAsyncOperations.h"

#include "QuorvelCancellableOperation.h"

#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "Engine/CancellableAsyncAction.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	const TCHAR* const CancellableOperationAdapterName = TEXT("Quorvel.CancellableOperation");
	const TCHAR* const CancellableAsyncActionAdapterName = TEXT("UE.CancellableAsyncAction");

	bool IsLive(const UObject* Object)
	{
		return Object != nullptr && IsValid(Object);
	}

	// The engine's asynchronous actions hold the strong-reference flag until they are ready to be
	// destroyed; both built-in adapters read activity from it.
	bool IsRunningAction(const UObject* Operation)
	{
		return IsLive(Operation) && Operation->HasAnyFlags(RF_StrongRefOnFrame);
	}

	class FCancellableOperationAdapter final : public IQuorvelAsyncOperationAdapter
	{
	public:
		FName GetName() const override { return FName(CancellableOperationAdapterName); }
		bool Supports(const UClass* Class) const override
		{
			return Class != nullptr && Class->IsChildOf(UBlueprintAsyncActionBase::StaticClass())
				&& Class->ImplementsInterface(UQuorvelCancellableOperation::StaticClass());
		}
		bool IsActive(UObject* Operation) const override { return IsRunningAction(Operation); }
		void Cancel(UObject* Operation) const override { IQuorvelCancellableOperation::Execute_CancelModOperation(Operation); }
	};

	class FCancellableAsyncActionAdapter final : public IQuorvelAsyncOperationAdapter
	{
	public:
		FName GetName() const override { return FName(CancellableAsyncActionAdapterName); }
		bool Supports(const UClass* Class) const override { return Class != nullptr && Class->IsChildOf(UCancellableAsyncAction::StaticClass()); }
		bool IsActive(UObject* Operation) const override { return IsRunningAction(Operation); }
		void Cancel(UObject* Operation) const override { CastChecked<UCancellableAsyncAction>(Operation)->Cancel(); }
	};

	struct FTrackedOperation
	{
		TWeakObjectPtr<UObject> Operation;
		TSharedRef<IQuorvelAsyncOperationAdapter> Adapter;
	};

	// Created on first use and kept for the life of the process.
	struct FRegistry
	{
		TSharedRef<IQuorvelAsyncOperationAdapter> CancellableOperation = MakeShared<FCancellableOperationAdapter>();
		TSharedRef<IQuorvelAsyncOperationAdapter> CancellableAsyncAction = MakeShared<FCancellableAsyncActionAdapter>();
		TArray<TSharedRef<IQuorvelAsyncOperationAdapter>> RegisteredAdapters;
		// Keyed by the object's address; the weak pointer tells whether that object still lives.
		TMap<const UObject*, FTrackedOperation> TrackedOperations;

		void Prune()
		{
			for (auto It = TrackedOperations.CreateIterator(); It; ++It)
			{
				if (!It->Value.Operation.IsValid())
				{
					It.RemoveCurrent();
				}
			}
		}

		// The live entry of Operation; an entry left by a dead object at the same address is dropped.
		FTrackedOperation* Find(const UObject* Operation)
		{
			FTrackedOperation* Entry = Operation ? TrackedOperations.Find(Operation) : nullptr;
			if (Entry && Entry->Operation.Get() != Operation)
			{
				TrackedOperations.Remove(Operation);
				return nullptr;
			}
			return Entry;
		}

		TSharedPtr<IQuorvelAsyncOperationAdapter> FindAdapter(const UClass* Class) const
		{
			for (const TSharedRef<IQuorvelAsyncOperationAdapter>& Adapter : RegisteredAdapters)
			{
				if (Adapter->Supports(Class))
				{
					return Adapter;
				}
			}
			if (CancellableOperation->Supports(Class))
			{
				return CancellableOperation;
			}
			if (CancellableAsyncAction->Supports(Class))
			{
				return CancellableAsyncAction;
			}
			return nullptr;
		}
	};

	FRegistry& Registry()
	{
		checkf(IsInGameThread(), TEXT("QuorvelAsyncOperations may only be called on the game thread"));
		static FRegistry Instance;
		return Instance;
	}

	// Clears every multicast delegate of the operation's class, inherited and deprecated ones too.
	void SilenceOutputs(UObject* Operation)
	{
		for (TFieldIterator<FMulticastDelegateProperty> It(Operation->GetClass(), EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It;
			 ++It)
		{
			It->ClearDelegate(Operation, It->ContainerPtrToValuePtr<void>(Operation));
		}
	}
}

bool QuorvelAsyncOperations::Register(const TSharedRef<IQuorvelAsyncOperationAdapter>& Adapter, FString& OutError)
{
	FRegistry& State = Registry();
	const FName Name = Adapter->GetName();
	const bool bTaken = Name.IsNone() || Name == FName(CancellableOperationAdapterName) || Name == FName(CancellableAsyncActionAdapterName)
		|| State.RegisteredAdapters.ContainsByPredicate([Name](const TSharedRef<IQuorvelAsyncOperationAdapter>& Other) { return Other->GetName() == Name; });
	if (bTaken)
	{
		OutError = DuplicateAdapterText;
		return false;
	}
	State.RegisteredAdapters.Add(Adapter);
	return true;
}

bool QuorvelAsyncOperations::Unregister(FName Name, FString& OutError)
{
	FRegistry& State = Registry();
	State.Prune();
	for (const TPair<const UObject*, FTrackedOperation>& Entry : State.TrackedOperations)
	{
		if (Entry.Value.Adapter->GetName() == Name)
		{
			OutError = AdapterInUseText;
			return false;
		}
	}
	return State.RegisteredAdapters.RemoveAll([Name](const TSharedRef<IQuorvelAsyncOperationAdapter>& Adapter) { return Adapter->GetName() == Name; }) > 0;
}

bool QuorvelAsyncOperations::Supports(const UClass* Class)
{
	return Registry().FindAdapter(Class).IsValid();
}

bool QuorvelAsyncOperations::Track(UObject* Operation)
{
	FRegistry& State = Registry();
	if (!IsLive(Operation))
	{
		return false;
	}
	if (State.Find(Operation))
	{
		return true;
	}
	TSharedPtr<IQuorvelAsyncOperationAdapter> Adapter = State.FindAdapter(Operation->GetClass());
	if (!Adapter)
	{
		return false;
	}
	// Stale entries are swept only when they could decide the limit, so tracking stays linear.
	if (State.TrackedOperations.Num() >= MaxTrackedOperations)
	{
		State.Prune();
		if (State.TrackedOperations.Num() >= MaxTrackedOperations)
		{
			return false;
		}
	}
	State.TrackedOperations.Add(Operation, FTrackedOperation{Operation, Adapter.ToSharedRef()});
	return true;
}

bool QuorvelAsyncOperations::IsTracked(const UObject* Operation)
{
	return Registry().Find(Operation) != nullptr;
}

bool QuorvelAsyncOperations::IsActive(UObject* Operation)
{
	const FTrackedOperation* Entry = Registry().Find(Operation);
	return Entry && Entry->Adapter->IsActive(Operation);
}

void QuorvelAsyncOperations::Release(const UObject* Operation)
{
	FRegistry& State = Registry();
	if (State.Find(Operation))
	{
		State.TrackedOperations.Remove(Operation);
	}
}

void QuorvelAsyncOperations::Cancel(UObject* Operation)
{
	FRegistry& State = Registry();
	const FTrackedOperation* Entry = State.Find(Operation);
	if (!Entry)
	{
		return;
	}
	const TSharedRef<IQuorvelAsyncOperationAdapter> Adapter = Entry->Adapter;
	State.TrackedOperations.Remove(Operation);
	if (!IsLive(Operation))
	{
		return;
	}
	SilenceOutputs(Operation);
	Adapter->Cancel(Operation);
	if (UBlueprintAsyncActionBase* Action = Cast<UBlueprintAsyncActionBase>(Operation))
	{
		Action->SetReadyToDestroy();
	}
}

int32 QuorvelAsyncOperations::NumTracked()
{
	return Registry().TrackedOperations.Num();
}
