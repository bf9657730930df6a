#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEngineJson.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackaging.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Workspace/QuorvelModExport.h"
#include "Workspace/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelText.h"
#include "QuorvelUI.h"

#include "ContentBrowserMenuContexts.h"
#include "Editor.h"
#include "Framework/Docking/TabManager.h"
#include "ToolMenus.h"
#include "FileHelpers.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IMainFrameModule.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Subsystems/AssetEditorSubsystem.h"

// The Mod menu's actions, the panels' save callbacks and the packaging context entry.

void FQuorvelEditorModule::ShowExportDialog()
{
	Workspace->GetExport().ShowExportDialog();
}

void FQuorvelEditorModule::BuildAndExportMod(const FString& ExportPath)
{
	Workspace->GetExport().BuildAndExportMod(ExportPath);
}

void FQuorvelEditorModule::OpenModLifecycle()
{
	if (!CanRunModAction() || QuorvelModProject::IsTranslationMod())
	{
		return;
	}
	UBlueprint* Blueprint = nullptr;
	FString Error;
	if (QuorvelLifecycle::OpenLifecycleBlueprint(QuorvelModProject::GetModProjectFile(), Blueprint, Error))
	{
		if (GEditor != nullptr)
		{
			// The Blueprint editor comes with its module, which an editor that has not shown a
			// Blueprint yet may not have loaded.
			FModuleManager::Get().LoadModule(TEXT("Kismet"));
			GEditor->GetEditorSubsystem<UAssetEditorSubsystem>()->OpenEditorForAsset(Blueprint, EToolkitMode::Standalone, nullptr, true);
		}
		RequestSourceSave();
		return;
	}
	if (Error.IsEmpty())
	{
		Error = QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::CreateFailed).ToString();
	}
	ShowNotification(QuorvelText::FromSource(Error), false);
}

void FQuorvelEditorModule::OpenEditorUpdater()
{
	FString Message;
	if (!QuorvelUI::RunEditorUpdate(Message, false))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
	}
}

void FQuorvelEditorModule::ReopenModBrowser()
{
	const FString Launcher = GetLauncherPath();
	if (!IFileManager::Get().FileExists(*Launcher) || GEditor == nullptr)
	{
		return;
	}
	IMainFrameModule::Get().RequestCloseEditor();
	if (!GEditor->DeferredCommands.ContainsByPredicate([](const FString& Command) { return Command.Equals(TEXT("QUIT_EDITOR"), ESearchCase::IgnoreCase); }))
	{
		return;
	}
	if (!FQuorvelToolTasks::StartModPicker(Launcher))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Could not reopen Mod browser: %s"), *Launcher);
	}
}

void FQuorvelEditorModule::AddPackagingMenuEntry(UToolMenu* Menu)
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
	if (!Assets.ContainsByPredicate([&Plugin](const FAssetData& Asset) { return QuorvelPackaging::IsModContentAsset(Asset, Plugin); }))
	{
		return;
	}
	FQuorvelEditorModule* Self = this;
	Menu->FindOrAddSection(TEXT("Quorvel"))
		.AddMenuEntry(TEXT("QuorvelAddPackaging"), QuorvelEditorTexts::Make(QuorvelEditorTexts::AddPackaging), QuorvelEditorTexts::Make(QuorvelEditorTexts::AddPackagingTip),
			FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([Self, Assets]() { Self->AddAssetsToPackaging(Assets); })));
}

void FQuorvelEditorModule::AddAssetsToPackaging(const TArray<FAssetData>& Assets)
{
	if (!CanRunModAction())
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
		if (!QuorvelPackaging::IsModContentAsset(Asset, Plugin))
		{
			continue;
		}
		bModAsset = true;
		const FString Package = Asset.PackageName.ToString();
		if (!List.ContainsByPredicate([&Package](const FString& Known) { return Known.Equals(Package, ESearchCase::IgnoreCase); }))
		{
			List.Add(Package);
		}
	}
	if (bModAsset)
	{
		SavePackagingSelection(List);
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Packaging));
	}
}

void FQuorvelEditorModule::SaveModInfo(const FString& InfoFile, TFunction<void(bool)> OnComplete)
{
	if (!CanRunModAction() || !SaveDirtyPackagesForModAction())
	{
		OnComplete(false);
		return;
	}
	const FString Command = TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(QuorvelModProject::GetModProjectFile()) + TEXT(" --info-file ")
		+ QuorvelModTool::QuotePath(InfoFile);
	// A retry saves what the panel holds by then, through its own save and its guards; the file of
	// this run may be older than the author's later typing.
	const TWeakPtr<SQuorvelModInfo> Panel = ModInfoPanel;
	RunModTool(Command, QuorvelEditorTexts::Make(QuorvelEditorTexts::SaveModInfoOperation), MoveTemp(OnComplete), nullptr, [Panel]() {
		if (const TSharedPtr<SQuorvelModInfo> Open = Panel.Pin())
		{
			Open->SaveChanges();
		}
	});
}

FString FQuorvelEditorModule::GetPackagingSelectionFile()
{
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/PackagingSelection.json"));
}

void FQuorvelEditorModule::SavePackagingSelection(const TArray<FString>& Packages)
{
	if (!CanRunModAction() || !SaveDirtyPackagesForModAction())
	{
		return;
	}
	const FString ModProject = QuorvelModProject::GetModProjectFile();
	TSharedPtr<FJsonObject> Selection;
	FString Error, Text;
	if (!QuorvelPackaging::ReadSourceMetadata(ModProject, Packages, Selection, Error)
		|| !QuorvelEngineJson::Write(Selection.ToSharedRef(), Text)
		|| !QuorvelFiles::WriteUtf8Atomic(GetPackagingSelectionFile(), Text, Error))
	{
		ShowNotification(QuorvelText::FromSource(Error), false);
		return;
	}
	const FString Command = TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(ModProject) + TEXT(" --info-file ")
		+ QuorvelModTool::QuotePath(GetPackagingSelectionFile());
	TWeakPtr<int32> Alive = AliveToken;
	RunModTool(Command, QuorvelEditorTexts::Make(QuorvelEditorTexts::PackagingSave), [this, Alive](bool) {
		if (Alive.IsValid())
		{
			RefreshPackagingPanel();
		}
	});
}

void FQuorvelEditorModule::RefreshPackagingPanel()
{
	if (const TSharedPtr<SQuorvelPackagingPanel> Panel = PackagingPanel.Pin())
	{
		Panel->Refresh();
	}
}
