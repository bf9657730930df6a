/*
 * Holds the content browser's state and records what it is asked to do. Sync calls append a
 * request to a list, and the asset context menu is generated from the current selection. One
 * shared singleton keeps the selection and requests, while the module object keeps the extra state
 * generators and the ready flag. StartupModule schedules the tick that sets the flag, and
 * ShutdownModule undoes both parts.
 */
#include "ContentBrowserModule.h"

#include "Containers/Ticker.h"
#include "ContentBrowserMenuContexts.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

const FName FContentBrowserModule::AssetContextMenuName(TEXT("ContentBrowser.AssetContextMenu"));

namespace
{
	IContentBrowserSingleton& Singleton()
	{
		// Created on first use and kept until the program ends, so its contents survive a module
		// shutdown unless they are cleared explicitly.
		static IContentBrowserSingleton Instance;
		return Instance;
	}

	IContentBrowserSingleton::FSyncRequest MakeRequest(bool bFolders, bool bAllowLockedBrowsers, bool bFocusContentBrowser, bool bNewSpawnBrowser)
	{
		IContentBrowserSingleton::FSyncRequest Request;
		Request.bFolders = bFolders;
		Request.bAllowLockedBrowsers = bAllowLockedBrowsers;
		Request.bFocusContentBrowser = bFocusContentBrowser;
		Request.bNewSpawnBrowser = bNewSpawnBrowser;
		return Request;
	}
}

void IContentBrowserSingleton::SyncBrowserToAssets(const TArray<FAssetData>& Assets, bool bAllowLockedBrowsers, bool bFocusContentBrowser, FName, bool bNewSpawnBrowser)
{
	FSyncRequest Request = MakeRequest(false, bAllowLockedBrowsers, bFocusContentBrowser, bNewSpawnBrowser);
	for (const FAssetData& Asset : Assets)
	{
		Request.Paths.Add(Asset.ObjectPath.ToString());
	}
	SyncRequests.Add(Request);
}

void IContentBrowserSingleton::SyncBrowserToFolders(const TArray<FString>& FolderList, bool bAllowLockedBrowsers, bool bFocusContentBrowser, FName, bool bNewSpawnBrowser)
{
	FSyncRequest Request = MakeRequest(true, bAllowLockedBrowsers, bFocusContentBrowser, bNewSpawnBrowser);
	Request.Paths = FolderList;
	SyncRequests.Add(Request);
}

TSharedPtr<UToolMenu> IContentBrowserSingleton::GenerateAssetContextMenu() const
{
	// The transient package is never saved, which suits an object made for one menu.
	UContentBrowserAssetContextMenuContext* Context = NewObject<UContentBrowserAssetContextMenuContext>(GetTransientPackage());
	for (const FAssetData& Asset : SelectedAssets)
	{
		// GetAsset loads the asset if needed. One that yields null is left out, so the context can
		// hold fewer objects than the selection.
		if (UObject* Object = Asset.GetAsset())
		{
			Context->SelectedObjects.Add(Object);
		}
	}
	UToolMenus::Get()->ExtendMenu(FContentBrowserModule::AssetContextMenuName);
	return UToolMenus::Get()->GenerateMenu(FContentBrowserModule::AssetContextMenuName, FToolMenuContext(Context));
}

void IContentBrowserSingleton::ResetForTests()
{
	SelectedAssets.Reset();
	SyncRequests.Reset();
}

IContentBrowserSingleton& FContentBrowserModule::Get() const
{
	return Singleton();
}

FDelegateHandle FContentBrowserModule::AddAssetViewExtraStateGenerator(const FAssetViewExtraStateGenerator& Generator)
{
	Generators.Add(Generator);
	FAssetViewExtraStateGenerator& Added = Generators.Last();
	// The handle is set on the stored copy, not on the caller's generator, so the returned value
	// is what RemoveAssetViewExtraStateGenerator needs. The reference is valid only until the
	// array changes.
	Added.Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
	return Added.Handle;
}

void FContentBrowserModule::RemoveAssetViewExtraStateGenerator(const FDelegateHandle& Handle)
{
	Generators.RemoveAll([&Handle](const FAssetViewExtraStateGenerator& Generator) { return Generator.Handle == Handle; });
}

void FContentBrowserModule::StartupModule()
{
	ReadyTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("ContentBrowserReady"), 0.0f, [this](float)
		{
			bReady = true;
			// Returning false ends the ticker after one run.
			return false;
		});
}

void FContentBrowserModule::ShutdownModule()
{
	// The ticker's lambda captures this, so it must not remain scheduled once the module goes
	// away.
	FTSTicker::RemoveTicker(ReadyTicker);
	Generators.Reset();
	bReady = false;
	Singleton().ResetForTests();
}

IMPLEMENT_MODULE(FContentBrowserModule, ContentBrowser)
