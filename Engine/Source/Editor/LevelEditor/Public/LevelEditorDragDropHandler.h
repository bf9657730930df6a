#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "LevelEditorDragDropHandler.generated.h"

class ULevel;

// Decides whether objects dragged onto a level may be dropped. The preview runs while the drag
// hovers; the pre-drop check runs before the drop. A subclass sets bCanDrop and HintText.
UCLASS()
class LEVELEDITOR_API ULevelEditorDragDropHandler : public UObject
{
	GENERATED_BODY()

public:
	virtual bool PreviewDropObjectsAtCursor(ULevel* DestLevel, const TArray<UObject*>& DroppedObjects);
	virtual bool PreDropObjectsAtCursor(ULevel* DestLevel, const TArray<UObject*>& DroppedObjects);
	bool GetCanDrop() const { return bCanDrop; }
	FText GetPreviewDropHintText() const { return HintText; }

protected:
	bool bCanDrop = true;
	FText HintText;
};
