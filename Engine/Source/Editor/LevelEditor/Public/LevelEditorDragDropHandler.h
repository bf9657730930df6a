#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "LevelEditorDragDropHandler.generated.h"

class AActor;
class FViewport;
class ULevel;
class UWorld;
struct FAssetData;

// Decides whether objects dragged onto a level may be dropped. The preview runs while the drag
// hovers; the pre-drop check runs before the drop. A subclass sets bCanDrop and HintText.
//
// The viewport asks by coordinates: the preview for one dragged asset, then the drop, which the
// base handler carries out by placing an actor for each dropped static mesh into the world's
// current level (the new actors are appended to OutNewActors).
UCLASS()
class LEVELEDITOR_API ULevelEditorDragDropHandler : public UObject
{
	GENERATED_BODY()

public:
	virtual bool PreviewDropObjectsAtCursor(ULevel* DestLevel, const TArray<UObject*>& DroppedObjects);
	virtual bool PreDropObjectsAtCursor(ULevel* DestLevel, const TArray<UObject*>& DroppedObjects);
	virtual bool PreviewDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport, const FAssetData& AssetData);
	virtual bool PreDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport, const TArray<UObject*>& DroppedObjects,
		TArray<AActor*>& OutNewActors);
	bool GetCanDrop() const { return bCanDrop; }
	FText GetPreviewDropHintText() const { return HintText; }

protected:
	bool bCanDrop = true;
	FText HintText;
};
