/*
 * Records object property values and swaps them back in for undo and redo. While a transaction is
 * open, GUndo points to it, and SaveObject stores a copy of an object's values before they change.
 * The outermost End moves a non-empty transaction to Queue, where the last UndoCount entries are
 * the undone ones. Applying a step exchanges recorded and live values, so the same step serves
 * both directions.
 */
#include "Editor/TransBuffer.h"

#include "Editor/EditorHookSlots.h"
#include "HAL/UnrealMemory.h"
#include "Logging/LogMacros.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditorTransactions, Log, All);

namespace
{
	constexpr uint32 RecordAlignment = 16;

	// The properties a transaction records: every reflected property but transient ones.
	template <typename FunctionType>
	void ForEachRecordedProperty(const UClass* Class, FunctionType&& Function)
	{
		for (FProperty* Property : TFieldIterator<FProperty>(Class))
		{
			if (!Property->HasAnyPropertyFlags(CPF_Transient))
			{
				Function(Property);
			}
		}
	}
}

FTransactionObjectRecord::FTransactionObjectRecord(UObject* InObject)
	: Object(InObject), Class(InObject->GetClass())
{
	// The buffer is laid out like the object, so a property's offset is valid in both. The minimum
	// of one byte covers a class without properties.
	const int32 Size = FMath::Max(Class->GetPropertiesSize(), 1);
	Values = static_cast<uint8*>(FMemory::MallocZeroed(Size, RecordAlignment));
	ForEachRecordedProperty(Class, [this, InObject](FProperty* Property)
	{
		// Plain data needs no construction in the zeroed buffer; other values must be constructed
		// before they are assigned to.
		if (!Property->HasAnyPropertyFlags(CPF_IsPlainOldData))
		{
			Property->InitializeValue_InContainer(Values);
		}
		Property->CopyCompleteValue_InContainer(Values, InObject);
	});
}

FTransactionObjectRecord::~FTransactionObjectRecord()
{
	// Goes by the stored class, since the object itself may be gone by now.
	ForEachRecordedProperty(Class, [this](FProperty* Property)
	{
		if (!Property->HasAnyPropertyFlags(CPF_NoDestructor))
		{
			Property->DestroyValue_InContainer(Values);
		}
	});
	FMemory::Free(Values);
}

// If the record holds 1 and the object 5, the object ends up with 1 and the record with 5; a
// second call reverses that. A destroyed object is skipped.
void FTransactionObjectRecord::Swap()
{
	UObject* Target = Object.Get();
	if (!Target)
	{
		return;
	}
	// Each value passes through a scratch value of its own size; most fit on the stack.
	constexpr int32 LocalSize = 256;
	alignas(RecordAlignment) uint8 Local[LocalSize];
	ForEachRecordedProperty(Class, [this, Target, &Local](FProperty* Property)
	{
		void* const Current = Property->ContainerPtrToValuePtr<void>(Target);
		void* const Recorded = Property->ContainerPtrToValuePtr<void>(Values);
		const int32 Size = Property->GetSize();
		// A value of 256 bytes uses the stack buffer; one of 257 is allocated and freed below.
		void* const Scratch = Size <= LocalSize ? Local : FMemory::MallocZeroed(Size, RecordAlignment);
		if (Property->HasAnyPropertyFlags(CPF_IsPlainOldData))
		{
			FMemory::Memcpy(Scratch, Current, Size);
			FMemory::Memcpy(Current, Recorded, Size);
			FMemory::Memcpy(Recorded, Scratch, Size);
		}
		else
		{
			// Local is reused for successive properties and may still contain bytes of an earlier
			// value.
			FMemory::Memzero(Scratch, Size);
			Property->InitializeValue(Scratch);
			Property->CopyCompleteValue(Scratch, Current);
			Property->CopyCompleteValue(Current, Recorded);
			Property->CopyCompleteValue(Recorded, Scratch);
			Property->DestroyValue(Scratch);
		}
		if (Scratch != Local)
		{
			FMemory::Free(Scratch);
		}
	});
}

bool FTransaction::SaveObject(UObject* Object)
{
	bool bAlreadyRecorded = false;
	if (!Object)
	{
		return false;
	}
	// Only the first save of an object counts, so the record keeps the state from before the
	// transaction's first change.
	Recorded.Add(Object, &bAlreadyRecorded);
	if (bAlreadyRecorded)
	{
		return false;
	}
	Records.Add(MakeUnique<FTransactionObjectRecord>(Object));
	return true;
}

bool FTransaction::ContainsObject(const UObject* Object) const
{
	return Recorded.Contains(Object);
}

// Sends no notifications. Each object has at most one record, so calling this twice restores the
// starting state.
void FTransaction::Exchange()
{
	for (const TUniquePtr<FTransactionObjectRecord>& Record : Records)
	{
		Record->Swap();
	}
}

void FTransaction::Apply()
{
	// All objects are told before any value changes, and told again only once all values are in
	// place, so no callback sees a half-applied step.
	TArray<UObject*> Objects;
	for (const TUniquePtr<FTransactionObjectRecord>& Record : Records)
	{
		if (UObject* Object = Record->GetObject())
		{
			Objects.Add(Object);
			Object->PreEditUndo();
		}
	}
	Exchange();
	for (UObject* Object : Objects)
	{
		// An earlier PostEditUndo may have invalidated this object.
		if (IsValid(Object))
		{
			Object->PostEditUndo();
		}
	}
}

UTransBuffer::~UTransBuffer()
{
	// GUndo may belong to another buffer, in which case it is left alone.
	if (Open && GUndo == Open.Get())
	{
		GUndo = nullptr;
	}
}

int32 UTransBuffer::Begin(const TCHAR* SessionContext, const FText& Description)
{
	// Nested calls join the open transaction, and only the outermost description is kept.
	if (ActiveCount++ == 0)
	{
		Open = MakeUnique<FTransaction>(SessionContext, Description);
		GUndo = Open.Get();
	}
	return Queue.Num();
}

int32 UTransBuffer::End()
{
	checkf(ActiveCount > 0, TEXT("End may only be called inside a transaction"));
	if (--ActiveCount > 0)
	{
		return ActiveCount;
	}
	GUndo = nullptr;
	// An empty transaction is dropped and leaves the undone steps available for redo. Otherwise,
	// with five steps of which two are undone, the queue shrinks to three and then grows to four.
	if (Open->NumObjects() > 0)
	{
		// A new step drops the steps that were undone.
		Queue.SetNum(Queue.Num() - UndoCount);
		UndoCount = 0;
		Queue.Add(MoveTemp(Open));
	}
	Open.Reset();
	return 0;
}

void UTransBuffer::Cancel(int32 StartIndex)
{
	(void)StartIndex;
	if (ActiveCount == 0)
	{
		return;
	}
	// Ends all nesting levels at once. The records are discarded without being applied, so objects
	// keep their current values.
	ActiveCount = 0;
	GUndo = nullptr;
	Open.Reset();
}

bool UTransBuffer::Undo(bool bCanRedo)
{
	if (!CanUndo())
	{
		return false;
	}
	// With five steps and one undone, this is index 3, the newest step still in effect.
	const int32 Index = Queue.Num() - 1 - UndoCount;
	Queue[Index]->Apply();
	if (bCanRedo)
	{
		++UndoCount;
	}
	else
	{
		Queue.RemoveAt(Index);
	}
	return true;
}

bool UTransBuffer::Redo()
{
	LastRedoError.Empty();
	// UndoCount also locates the step below: with five steps and two undone it is index 3, the one
	// undone last.
	if (!CanRedo())
	{
		return false;
	}
	// A bound slot judges the state the redo would produce: the recorded values stand in place
	// while it is asked, without telling the objects, and are taken back out before anything else
	// runs. Unbound, it allows everything and nothing is exchanged.
	FTransaction& Step = *Queue[Queue.Num() - UndoCount];
	if (FEditorHookSlots::LoadedPackageValidation.IsBound())
	{
		FString Error;
		Step.Exchange();
		const bool bAllowed = FEditorHookSlots::ValidateLoadedPackages(Error);
		Step.Exchange();
		if (!bAllowed)
		{
			// UndoCount is unchanged, so the refused step can be tried again.
			LastRedoError = Error;
			UE_LOG(LogEditorTransactions, Warning, TEXT("Redo refused: %s"), *Error);
			return false;
		}
	}
	Step.Apply();
	--UndoCount;
	return true;
}

const FTransaction* UTransBuffer::GetTransaction(int32 QueueIndex) const
{
	// QueueIndex counts back from the newest step, undone ones included: of five steps, 0 gives
	// index 4, and 5 gives -1 and so null.
	const int32 Index = Queue.Num() - 1 - QueueIndex;
	return Index >= 0 && Index < Queue.Num() ? Queue[Index].Get() : nullptr;
}

void UTransBuffer::Reset(const FText& Reason)
{
	(void)Reason;
	// Closes any open transaction first, so GUndo does not keep pointing to it.
	Cancel();
	Queue.Empty();
	UndoCount = 0;
}
