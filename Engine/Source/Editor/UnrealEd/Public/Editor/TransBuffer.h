#pragma once

#include "CoreMinimal.h"
#include "Misc/ITransaction.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "TransBuffer.generated.h"

// The recorded state of one object: the values of its reflected properties (transient ones
// excluded) in a block laid out like the object.
class UNREALED_API FTransactionObjectRecord
{
public:
	explicit FTransactionObjectRecord(UObject* Object);
	~FTransactionObjectRecord();
	FTransactionObjectRecord(const FTransactionObjectRecord&) = delete;
	FTransactionObjectRecord& operator=(const FTransactionObjectRecord&) = delete;

	UObject* GetObject() const { return Object.Get(); }
	// Exchanges the recorded values with the object's current ones, so applying twice restores.
	void Swap();

private:
	TWeakObjectPtr<UObject> Object;
	const UClass* Class = nullptr;
	uint8* Values = nullptr;
};

// One undoable step: the objects modified inside it, each recorded once, in first-modified order.
class UNREALED_API FTransaction : public ITransaction
{
public:
	FTransaction(const TCHAR* InContext, const FText& InTitle)
		: Context(InContext ? InContext : TEXT("")), Title(InTitle)
	{
	}
	bool SaveObject(UObject* Object) override;
	// Restores every recorded object (undo and redo alike: each exchanges states), then tells
	// the objects (PreEditUndo before, PostEditUndo after).
	void Apply();
	// Exchanges the recorded and current values without telling the objects; twice restores.
	void Exchange();
	int32 NumObjects() const { return Records.Num(); }
	bool ContainsObject(const UObject* Object) const;
	const FText& GetTitle() const { return Title; }
	const FString& GetContext() const { return Context; }

private:
	FString Context;
	FText Title;
	TArray<TUniquePtr<FTransactionObjectRecord>> Records;
	TSet<const UObject*> Recorded;
};

// The editor's undo history. Begin/End nest: the outermost pair makes one transaction, which
// GUndo points at while it is open. A new transaction drops the steps that were undone. Undo
// restores the newest step; redo first asks the loaded-package validation slot about the state
// the step would restore and, when it refuses, replays nothing.
UCLASS(Transient)
class UNREALED_API UTransBuffer : public UObject
{
	GENERATED_BODY()

public:
	~UTransBuffer() override;

	int32 Begin(const TCHAR* SessionContext, const FText& Description);
	// Closes one level; the outermost close ends the transaction (an empty one is dropped).
	// Returns the open levels left.
	int32 End();
	// Drops the open transaction with the objects recorded so far, restoring nothing.
	void Cancel(int32 StartIndex = 0);
	bool Undo(bool bCanRedo = true);
	bool Redo();
	bool CanUndo() const { return UndoCount < Queue.Num() && ActiveCount == 0; }
	bool CanRedo() const { return UndoCount > 0 && ActiveCount == 0; }
	bool IsActive() const { return ActiveCount > 0; }
	int32 GetQueueLength() const { return Queue.Num(); }
	int32 GetUndoCount() const { return UndoCount; }
	// The transaction Index steps back from the newest one (0 = newest), or null.
	const FTransaction* GetTransaction(int32 QueueIndex) const;
	void Reset(const FText& Reason);

	// Why the last redo was refused (empty after a redo that ran).
	const FString& GetLastRedoError() const { return LastRedoError; }

private:
	TArray<TUniquePtr<FTransaction>> Queue;
	TUniquePtr<FTransaction> Open;
	int32 ActiveCount = 0;
	int32 UndoCount = 0;
	FString LastRedoError;
};
