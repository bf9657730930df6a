/*
 * Turns menu and panel requests into runs of the external Mod tool, with the data handed over in a
 * JSON file named on the command line. The menu entry leads to AddAssets, which merges the
 * selection into the project's list and passes the whole list to SaveSelection; that writes the
 * file, starts the tool and refreshes the panel when the run ends. Panels are held weakly, so a
 * closed one is simply skipped.
 */
#include "Editor/QuorvelPackagingActions.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorStartup.h"
#include "Common/QuorvelEditorTexts.h"
#include "Common/QuorvelEngineJson.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackaging.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelText.h"

#include "AssetRegistry/AssetData.h"
#include "ContentBrowserMenuContexts.h"
#include "Framework/Docking/TabManager.h"
#include "Misc/Paths.h"
#include "ToolMenus.h"

FQuorvelPackagingActions::FQuorvelPackagingActions(FQuorvelEditorModule& InModule)
	: Module(InModule)
{
}

void FQuorvelPackagingActions::AddMenuEntry(UToolMenu* Menu)
{
	const UContentBrowserAssetContextMenuContext* Context = Menu != nullptr ? Menu->FindContext<UContentBrowserAssetContextMenuContext>() : nullptr;
	if (Context == nullptr)
	{
		return;
	}
	TArray<FAssetData> Assets;
	for (UObject* Object : Context->GetSelectedObjects())
	{
		if (Object != nullptr)
		{
			Assets.Add(FAssetData(Object));
		}
	}
	const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
	// One matching asset is enough to show the entry; AddAssets filters the rest out when it runs.
	if (!Assets.ContainsByPredicate([&Plugin](const FAssetData& Asset) { return QuorvelPackaging::IsModContentAsset(Asset, Plugin); }))
	{
		return;
	}
	// The entry keeps its own copy of the asset data but a plain pointer to this object, which
	// must therefore outlive the menu.
	FQuorvelPackagingActions* Self = this;
	Menu->FindOrAddSection(TEXT("Quorvel"))
		.AddMenuEntry(TEXT("QuorvelAddPackaging"), QuorvelEditorTexts::Make(QuorvelEditorTexts::AddPackaging), QuorvelEditorTexts::Make(QuorvelEditorTexts::AddPackagingTip),
			FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([Self, Assets]() { Self->AddAssets(Assets); })));
}

void FQuorvelPackagingActions::AddAssets(const TArray<FAssetData>& Assets)
{
	if (!Module.CanRunModAction())
	{
		return;
	}
	const TSharedPtr<FJsonObject> Project = QuorvelEngineJson::ReadObjectFile(QuorvelModProject::GetModProjectFile());
	if (!Project.IsValid())
	{
		return;
	}
	FString Plugin;
	Project->TryGetStringField(TEXT("pluginName"), Plugin);
	TArray<FString> List = QuorvelPackaging::ReadUniqueStrings(*Project, TEXT("additionalAssets"));
	bool bModAsset = false;
	for (const FAssetData& Asset : Assets)
	{
		// Tested against the plugin name in the project file, whereas the menu used the one from
		// the export settings.
		if (!QuorvelPackaging::IsModContentAsset(Asset, Plugin))
		{
			continue;
		}
		bModAsset = true;
		const FString Package = Asset.PackageName.ToString();
		// Package names are compared ignoring case, so two assets of one package, or one already
		// listed, add a single line.
		if (!List.ContainsByPredicate([&Package](const FString& Known) { return Known.Equals(Package, ESearchCase::IgnoreCase); }))
		{
			List.Add(Package);
		}
	}
	// Also true when every Mod asset was listed already: the list is saved again and the tab still
	// opens. The tab does not wait for the save or depend on its success.
	if (bModAsset)
	{
		SaveSelection(List);
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Packaging));
	}
}

void FQuorvelPackagingActions::SaveModInfo(const FString& InfoFile, TFunction<void(bool)> OnComplete)
{
	if (!Module.CanRunModAction() || !Module.SaveDirtyPackagesForModAction())
	{
		// A refused start still answers the caller; otherwise the callback is handed on to the
		// tool run.
		OnComplete(false);
		return;
	}
	const FString Command = TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(QuorvelModProject::GetModProjectFile()) + TEXT(" --info-file ")
		+ QuorvelModTool::QuotePath(InfoFile);
	// A retry saves what the panel holds by then, through its own save and its guards; the file of
	// this run may be older than the author's later typing.
	const TWeakPtr<SQuorvelModInfo> Panel = ModInfoPanel;
	Module.RunModTool(Command, QuorvelEditorTexts::Make(QuorvelEditorTexts::SaveModInfoOperation), MoveTemp(OnComplete), nullptr, [Panel]() {
		if (const TSharedPtr<SQuorvelModInfo> Open = Panel.Pin())
		{
			Open->SaveChanges();
		}
	});
}

FString FQuorvelPackagingActions::GetSelectionFile()
{
	// A full path names the same file to the tool whatever its working directory is.
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/PackagingSelection.json"));
}

void FQuorvelPackagingActions::SaveSelection(const TArray<FString>& Packages)
{
	if (!Module.CanRunModAction() || !Module.SaveDirtyPackagesForModAction())
	{
		return;
	}
	const FString ModProject = QuorvelModProject::GetModProjectFile();
	TSharedPtr<FJsonObject> Selection;
	FString Error, Text;
	// The order matters: ToSharedRef needs a valid object, so it is reached only after the
	// metadata was read, and the file is written only from text that was serialized. The tool is
	// not started when a step fails.
	if (!QuorvelPackaging::ReadSourceMetadata(ModProject, Packages, Selection, Error)
		|| !QuorvelEngineJson::Write(Selection.ToSharedRef(), Text)
		|| !QuorvelFiles::WriteUtf8Atomic(GetSelectionFile(), Text, Error))
	{
		Module.ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
		return;
	}
	const FString Command = TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(ModProject) + TEXT(" --info-file ")
		+ QuorvelModTool::QuotePath(GetSelectionFile());
	// The run may end after the module has shut down. The callback holds this object by plain
	// pointer, so it checks the token before touching it. The run's result is ignored: the panel
	// is refreshed after a failure too.
	TWeakPtr<int32> Alive = Module.GetStartup().GetAliveToken();
	Module.RunModTool(Command, QuorvelEditorTexts::Make(QuorvelEditorTexts::PackagingSave), [this, Alive](bool) {
		if (Alive.IsValid())
		{
			RefreshPanel();
		}
	});
}

void FQuorvelPackagingActions::RefreshPanel()
{
	if (const TSharedPtr<SQuorvelPackagingPanel> Panel = PackagingPanel.Pin())
	{
		Panel->Refresh();
	}
}
