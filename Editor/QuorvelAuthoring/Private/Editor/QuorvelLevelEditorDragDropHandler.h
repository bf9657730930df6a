#pragma once

#include "CoreMinimal.h"
#include "LevelEditorDragDropHandler.h"
#include "QuorvelLevelEditorDragDropHandler.generated.h"

class FQuorvelEditorModule;
class UQuorvelContract;
class UWorld;

// The level editor's drag-drop handler while a Mod is authored: actors may be placed only into maps
// the author may edit (QuorvelScenePlacement::CanPlaceActors). A refused preview disables the drop
// with the reason as hint; a refused drop logs QV2325, shows the reason for 7 s and creates nothing.
UCLASS()
class UQuorvelLevelEditorDragDropHandler : public ULevelEditorDragDropHandler
{
	GENERATED_BODY()

public:
	bool PreviewDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport, const FAssetData& AssetData) override;
	bool PreDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport, const TArray<UObject*>& DroppedObjects,
		TArray<AActor*>& OutNewActors) override;
};

namespace QuorvelScenePlacement
{
	inline constexpr float RefusalSeconds = 7.0f;

	// May actors be placed into the world's current map; OutReason is the refusal's text.
	bool CanPlaceActors(const UQuorvelContract& Contract, const UWorld* World, FText& OutReason);
	// Replaces the level editor's drag-drop handler once the editor exists; attempted once per
	// module lifetime (bInstalled), and left alone when another plugin owns the handler factory.
	void InstallDropGuard(bool& bInstalled);
	// Unbinds the handler factory when it is this module's.
	void RemoveDropGuard();
}
