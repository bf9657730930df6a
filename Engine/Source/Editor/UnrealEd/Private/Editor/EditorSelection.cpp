/*
 * Holds a set of selected objects through weak pointers and announces changes, at once or, inside
 * a batch, when the outermost batch ends.
 */
#include "Editor/EditorEngine.h"

void FEditorSelection::Select(UObject* Object)
{
	if (Object && !IsSelected(Object))
	{
		Objects.Add(Object);
		Changed();
	}
}

void FEditorSelection::Deselect(UObject* Object)
{
	const int32 Removed = Objects.RemoveAll([Object](const TWeakObjectPtr<UObject>& Entry) { return Entry.Get() == Object; });
	if (Removed > 0)
	{
		Changed();
	}
}

void FEditorSelection::DeselectAll()
{
	if (Objects.Num() > 0)
	{
		Objects.Empty();
		Changed();
	}
}

bool FEditorSelection::IsSelected(const UObject* Object) const
{
	// Null must be ruled out first, since entries whose object is gone also yield null and would
	// match it.
	return Object && Objects.ContainsByPredicate([Object](const TWeakObjectPtr<UObject>& Entry) { return Entry.Get() == Object; });
}

TArray<UObject*> FEditorSelection::GetSelectedObjects() const
{
	TArray<UObject*> Result;
	for (const TWeakObjectPtr<UObject>& Entry : Objects)
	{
		if (UObject* Object = Entry.Get())
		{
			Result.Add(Object);
		}
	}
	return Result;
}

void FEditorSelection::EndBatchSelectOperation(bool bNotify)
{
	checkf(BatchDepth > 0, TEXT("EndBatchSelectOperation may only be called inside a batch"));
	// Batches nest: after two begins, the first end only lowers the depth to 1 and the second one
	// notifies. A batch that changed nothing stays silent.
	if (--BatchDepth == 0 && bChangedInBatch)
	{
		bChangedInBatch = false;
		if (bNotify)
		{
			SelectionChanged.Broadcast();
		}
	}
}

void FEditorSelection::Changed()
{
	if (BatchDepth > 0)
	{
		bChangedInBatch = true;
		return;
	}
	SelectionChanged.Broadcast();
}
