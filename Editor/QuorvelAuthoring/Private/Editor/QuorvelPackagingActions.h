#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FQuorvelEditorModule;
class SQuorvelModInfo;
class SQuorvelPackagingPanel;
class UToolMenu;
struct FAssetData;

// The Mod's packaging content and information as the panels save them: the packaging save writes
// "Quorvel/PackagingSelection.json" in the project's saved folder and runs "set-mod-info" with it,
// and its end refreshes the newest packaging panel; the information save runs "set-mod-info" with
// the panel's file. Both are Mod actions, after the dirty packages are saved.
class FQuorvelPackagingActions
{
public:
	explicit FQuorvelPackagingActions(FQuorvelEditorModule& InModule);

	// The asset context menu's "Add to packaging content", when a selected asset is Mod content.
	void AddMenuEntry(UToolMenu* Menu);
	// Adds the Mod assets among Assets to the manual references, saves and shows the packaging tab.
	void AddAssets(const TArray<FAssetData>& Assets);
	void SaveModInfo(const FString& InfoFile, TFunction<void(bool)> OnComplete);
	void SaveSelection(const TArray<FString>& Packages);
	void RefreshPanel();
	static FString GetSelectionFile();

	// The newest panels, kept by the tab spawners. A retried information save saves what the panel
	// holds by then.
	void SetPackagingPanel(const TWeakPtr<SQuorvelPackagingPanel>& Panel) { PackagingPanel = Panel; }
	void SetModInfoPanel(const TWeakPtr<SQuorvelModInfo>& Panel) { ModInfoPanel = Panel; }

private:
	FQuorvelEditorModule& Module;
	TWeakPtr<SQuorvelPackagingPanel> PackagingPanel;
	TWeakPtr<SQuorvelModInfo> ModInfoPanel;
};
