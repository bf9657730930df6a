#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Containers/Ticker.h"
#include "Delegates/DelegateCombinations.h"
#include "Modules/ModuleInterface.h"
#include "Widgets/SWidget.h"

class UToolMenu;

DECLARE_DELEGATE_RetVal_OneParam(TSharedRef<SWidget>, FOnGenerateAssetViewExtraStateIndicators, const FAssetData&);

// An icon and a tooltip the asset view shows on each asset.
struct FAssetViewExtraStateGenerator
{
	FAssetViewExtraStateGenerator(const FOnGenerateAssetViewExtraStateIndicators& InIconGenerator, const FOnGenerateAssetViewExtraStateIndicators& InToolTipGenerator)
		: IconGenerator(InIconGenerator), ToolTipGenerator(InToolTipGenerator)
	{
	}
	FOnGenerateAssetViewExtraStateIndicators IconGenerator;
	FOnGenerateAssetViewExtraStateIndicators ToolTipGenerator;
	FDelegateHandle Handle;
};

// The content browser: its selection, sync requests (recorded) and the asset context menu.
class CONTENTBROWSER_API IContentBrowserSingleton
{
public:
	struct FSyncRequest
	{
		TArray<FString> Paths;
		bool bFolders = false;
		bool bAllowLockedBrowsers = false;
		bool bFocusContentBrowser = true;
		bool bNewSpawnBrowser = false;
	};

	void GetSelectedAssets(TArray<FAssetData>& OutSelectedAssets) const { OutSelectedAssets = SelectedAssets; }
	void SetSelectedAssets(const TArray<FAssetData>& InAssets) { SelectedAssets = InAssets; }
	void SyncBrowserToAssets(const TArray<FAssetData>& Assets, bool bAllowLockedBrowsers = false, bool bFocusContentBrowser = true, FName InstanceName = NAME_None,
		bool bNewSpawnBrowser = false);
	void SyncBrowserToFolders(const TArray<FString>& FolderList, bool bAllowLockedBrowsers = false, bool bFocusContentBrowser = true, FName InstanceName = NAME_None,
		bool bNewSpawnBrowser = false);
	const TArray<FSyncRequest>& GetSyncRequests() const { return SyncRequests; }
	// The asset context menu as it opens for the selection: its context holds the selected
	// objects (loaded now).
	TSharedPtr<UToolMenu> GenerateAssetContextMenu() const;
	void ResetForTests();

private:
	TArray<FAssetData> SelectedAssets;
	TArray<FSyncRequest> SyncRequests;
};

// The module "ContentBrowser".
class CONTENTBROWSER_API FContentBrowserModule : public IModuleInterface
{
public:
	static const FName AssetContextMenuName;

	IContentBrowserSingleton& Get() const;
	FDelegateHandle AddAssetViewExtraStateGenerator(const FAssetViewExtraStateGenerator& Generator);
	void RemoveAssetViewExtraStateGenerator(const FDelegateHandle& Handle);
	const TArray<FAssetViewExtraStateGenerator>& GetAllAssetViewExtraStateGenerators() const { return Generators; }
	// The browser is ready once its module started and the first tick ran.
	bool IsReady() const { return bReady; }

	void StartupModule() override;
	void ShutdownModule() override;

private:
	TArray<FAssetViewExtraStateGenerator> Generators;
	bool bReady = false;
	FTSTicker::FDelegateHandle ReadyTicker;
};
