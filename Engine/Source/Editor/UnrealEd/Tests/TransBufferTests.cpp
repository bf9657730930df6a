/*
 * Checks the editor's undo buffer: which objects a transaction records, what undo and redo bring
 * back, and how the validation slot can refuse a redo. MakeObject supplies an object with known
 * values and Edit changes it inside one transaction, so each Edit is one undo step. The tests then
 * step through GEditor and read the fields along with PostEditUndoCalls, which rises with each
 * undo or redo applied to the object. The fixture creates a new editor for each test, so no steps
 * carry over.
 */
#include "EditorTestFixture.h"
#include "Reflected/EditorTestTypes.h"

#include "Editor/EditorHookSlots.h"
#include "Editor/TransBuffer.h"
#include "ScopedTransaction.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class TransBuffer : public FEditorTestFixture
	{
	protected:
		// The starting values are written outside any transaction, so they are the state that
		// undoing the first step returns to. RF_Standalone is added whatever Flags holds, which
		// keeps the object through garbage collection without a referencer.
		UEditorTestObject* MakeObject(const TCHAR* Name, EObjectFlags Flags = RF_Transactional)
		{
			UEditorTestObject* Object = NewObject<UEditorTestObject>(CreatePackage(TEXT("/Game/Edited")), FName(Name), EObjectFlags(Flags | RF_Standalone));
			Object->Value = 1;
			Object->Label = TEXT("one");
			Object->Numbers = {1};
			return Object;
		}

		static void Edit(UEditorTestObject* Object, int32 Value, const TCHAR* Label)
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Edit")));
			// Has to come before the writes: it records the state that undo restores, and a later
			// call would record the new values instead.
			Object->Modify();
			Object->Value = Value;
			Object->Label = Label;
			// Appends rather than replaces, so {1} edited with 2 becomes {1, 2} and undo has to
			// shrink the array again.
			Object->Numbers.Add(Value);
			Object->TransientValue = Value;
		}
	};
}

TEST_F(TransBuffer, UndoRestoresReflectedStateAndRedoReplaysIt)
{
	UEditorTestObject* Object = MakeObject(TEXT("Target"));
	TArray<UObject*> Modified;
	const FDelegateHandle Handle = FCoreUObjectDelegates::OnObjectModified.AddLambda([&Modified](UObject* Changed) { Modified.Add(Changed); });
	Edit(Object, 2, TEXT("two"));
	// Removed before the undo, so the list holds only what Edit itself reported.
	FCoreUObjectDelegates::OnObjectModified.Remove(Handle);
	EXPECT_EQ(Modified, (TArray<UObject*>{Object}));
	EXPECT_TRUE(Object->GetOutermost()->IsDirty());

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Object->Value, 1);
	EXPECT_EQ(Object->Label, TEXT("one"));
	EXPECT_EQ(Object->Numbers, (TArray<int32>{1}));
	EXPECT_EQ(Object->TransientValue, 2) << "transient properties are not recorded";
	EXPECT_EQ(Object->PostEditUndoCalls, 1);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Object->Value, 2);
	EXPECT_EQ(Object->Label, TEXT("two"));
	EXPECT_EQ(Object->Numbers, (TArray<int32>{1, 2}));
	// One call from the undo and one from the redo.
	EXPECT_EQ(Object->PostEditUndoCalls, 2);
	EXPECT_FALSE(GEditor->RedoTransaction()) << "nothing left to redo";
}

TEST_F(TransBuffer, RefusedRedoReplaysNothingAndKeepsTheRestoredState)
{
	UEditorTestObject* Object = MakeObject(TEXT("Target"));
	Edit(Object, 2, TEXT("two"));
	ASSERT_TRUE(GEditor->UndoTransaction());
	FEditorHookSlots::LoadedPackageValidation.BindLambda([](FString& OutError)
	{
		OutError = TEXT("a loaded package no longer matches");
		return false;
	});
	EXPECT_FALSE(GEditor->RedoTransaction());
	EXPECT_EQ(GEditor->Trans->GetLastRedoError(), TEXT("a loaded package no longer matches"));
	EXPECT_EQ(Object->Value, 1);
	EXPECT_EQ(Object->Label, TEXT("one"));
	// Still the one call from the undo: a refused redo does not notify the object.
	EXPECT_EQ(Object->PostEditUndoCalls, 1);

	FEditorHookSlots::LoadedPackageValidation.Unbind();
	EXPECT_TRUE(GEditor->RedoTransaction()) << "the step stays available once validation passes";
	EXPECT_EQ(Object->Value, 2);
}

// The slot sees the values the redo would bring back, not the restored ones; a refusal leaves
// the restored values without telling the object, and a passing redo replays as before.
TEST_F(TransBuffer, RedoIsJudgedOnTheStateItWouldRestore)
{
	UEditorTestObject* Object = MakeObject(TEXT("Target"));
	Edit(Object, 2, TEXT("two"));
	ASSERT_TRUE(GEditor->UndoTransaction());
	TArray<int32> Seen;
	// Captured by reference, so changing it later changes the slot's answer without a new binding.
	int32 Refused = 2;
	FEditorHookSlots::LoadedPackageValidation.BindLambda([Object, &Seen, &Refused](FString& OutError)
	{
		Seen.Add(Object->Value);
		OutError = TEXT("the step brings back a refused value");
		return Object->Value != Refused;
	});
	EXPECT_FALSE(GEditor->RedoTransaction());
	// The undo left Value at 1, yet the slot saw 2: the step's values are in place while it is
	// asked and are taken back after the refusal.
	EXPECT_EQ(Seen, TArray<int32>{2});
	EXPECT_EQ(Object->Value, 1);
	EXPECT_EQ(Object->Label, TEXT("one"));
	EXPECT_EQ(Object->Numbers, (TArray<int32>{1}));
	EXPECT_EQ(Object->PostEditUndoCalls, 1);

	// Now the current value, 1, is the refused one. The redo still passes because the slot is
	// again shown 2.
	Refused = 1;
	EXPECT_TRUE(GEditor->RedoTransaction()) << "the restored value alone does not refuse it";
	EXPECT_EQ(Seen, (TArray<int32>{2, 2}));
	EXPECT_EQ(Object->Value, 2);
	EXPECT_EQ(Object->Label, TEXT("two"));
	EXPECT_EQ(Object->PostEditUndoCalls, 2);
	FEditorHookSlots::LoadedPackageValidation.Unbind();
}

TEST_F(TransBuffer, NestedScopesMakeOneStepAndOnlyTransactionalObjectsAreRecorded)
{
	UEditorTestObject* First = MakeObject(TEXT("First"));
	UEditorTestObject* Second = MakeObject(TEXT("Second"));
	// Without RF_Transactional, Modify records nothing and returns false, so the 7 written below
	// survives the undo.
	UEditorTestObject* Plain = MakeObject(TEXT("Plain"), RF_NoFlags);
	{
		FScopedTransaction Outer(FText::FromString(TEXT("Outer")));
		EXPECT_TRUE(First->Modify());
		EXPECT_FALSE(First->Modify()) << "an object is recorded once per transaction";
		First->Value = 5;
		{
			// Opened while Outer is still open, so it joins that step instead of adding a second
			// one to the queue.
			FScopedTransaction Inner(FText::FromString(TEXT("Inner")));
			EXPECT_TRUE(Second->Modify());
			Second->Value = 6;
			EXPECT_FALSE(Plain->Modify());
			Plain->Value = 7;
		}
	}
	EXPECT_FALSE(Plain->Modify()) << "outside a transaction nothing is recorded";
	ASSERT_EQ(GEditor->Trans->GetQueueLength(), 1);
	// First counts once despite its two Modify calls, Second is the other, and Plain is absent.
	EXPECT_EQ(GEditor->Trans->GetTransaction(0)->NumObjects(), 2);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(First->Value, 1);
	EXPECT_EQ(Second->Value, 1);
	EXPECT_EQ(Plain->Value, 7);
	EXPECT_FALSE(GEditor->UndoTransaction());
}

TEST_F(TransBuffer, ANewStepDropsUndoneStepsAndCancelledOrEmptyScopesLeaveNone)
{
	UEditorTestObject* Object = MakeObject(TEXT("Target"));
	Edit(Object, 2, TEXT("two"));
	Edit(Object, 3, TEXT("three"));
	ASSERT_TRUE(GEditor->UndoTransaction());
	Edit(Object, 4, TEXT("four"));
	// The undo took back the step to 3 and the next edit dropped it, leaving the steps to 2 and to
	// 4.
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 2);
	EXPECT_FALSE(GEditor->RedoTransaction());
	{
		FScopedTransaction Empty(FText::FromString(TEXT("Nothing")));
	}
	{
		FScopedTransaction Cancelled(FText::FromString(TEXT("Cancelled")));
		Object->Modify();
		Object->Value = 9;
		// Discards the record but leaves the written value, so Value stays 9 with no step that
		// leads back from it.
		Cancelled.Cancel();
	}
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 2);
	EXPECT_EQ(Object->Value, 9) << "a cancelled transaction restores nothing";
	ASSERT_TRUE(GEditor->UndoTransaction());
	// Undoing the step to 4 writes the state recorded before it, 2, over the 9 from the cancelled
	// scope.
	EXPECT_EQ(Object->Value, 2);
}

TEST_F(TransBuffer, UndoSkipsObjectsThatAreGone)
{
	UEditorTestObject* Kept = MakeObject(TEXT("Kept"));
	UEditorTestObject* Gone = MakeObject(TEXT("Gone"));
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Both")));
		Kept->Modify();
		Gone->Modify();
		Kept->Value = 2;
	}
	// The flag would keep Gone through the collection, so it is cleared first. The step was
	// recorded with both objects, and the undo must pass over the missing one and still restore
	// Kept.
	Gone->ClearFlags(RF_Standalone);
	Gone->MarkAsGarbage();
	CollectGarbage();
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Kept->Value, 1);
}
