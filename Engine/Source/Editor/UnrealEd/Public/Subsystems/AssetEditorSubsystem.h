#pragma once

#include "CoreMinimal.h"
#include "EditorSubsystem.h"
#include "Templates/Function.h"
#include "Toolkits/AssetEditorToolkit.h"
#include "AssetEditorSubsystem.generated.h"

// Opens and finds the editors of assets. A world asset opens as the editor's map; other assets get
// the editor registered for their class (nearest class first), else the generic asset editor.
UCLASS()
class UNREALED_API UAssetEditorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()

public:
	using FEditorFactory = TFunction<TSharedRef<FAssetEditorToolkit>(UObject*)>;

	// Opens the asset's editor, or focuses the one already open. False when there is no asset, the
	// map cannot be opened (also during play) or the editor refuses the asset.
	bool OpenEditorForAsset(UObject* Asset, EToolkitMode::Type ToolkitMode = EToolkitMode::Standalone, TSharedPtr<IToolkitHost> OpenedFromLevelEditor = nullptr,
		bool bShowProgressWindow = true);
	// The open editor of the asset, or null; focuses it when asked.
	IAssetEditorInstance* FindEditorForAsset(UObject* Asset, bool bFocusIfOpen);
	TArray<UObject*> GetAllEditedAssets();
	void CloseAllEditorsForAsset(UObject* Asset);
	void CloseAllAssetEditors();

	// Editor modules register the editors of their asset classes, for the life of the process.
	static void RegisterEditorFactory(UClass* AssetClass, FEditorFactory Factory);
	static void UnregisterEditorFactory(UClass* AssetClass);

	// Tests stand in for editors that fail to open: an asset this answers false for is refused.
	TFunction<bool(UObject*)> CanOpenAssetForTesting;

	void Deinitialize() override;

private:
	TArray<TSharedRef<FAssetEditorToolkit>> OpenEditors;
};
