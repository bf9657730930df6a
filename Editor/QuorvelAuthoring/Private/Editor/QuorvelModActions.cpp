/*
 * Carries out the Mod menu's commands by handing the work to the workspace, the lifecycle code and
 * the outside tools, and reports failures as notifications or log lines. The export commands meet
 * in BuildAndExportMod: ExportAgain looks up the current target and passes it on, while
 * CanExportAgain and its tooltip judge from the same target. The target is looked up on each call,
 * so the menu follows changes to it.
 */
#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Common/QuorvelEngineJson.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackaging.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelModExport.h"
#include "Workspace/QuorvelExportTargets.h"
#include "Common/QuorvelModProject.h"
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

// The Mod menu's actions.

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
	// Translation Mods are left out without a message, like a blocked action.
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
		// Runs even when GEditor is null and no Blueprint window was opened.
		RequestSourceSave();
		return;
	}
	// A failure without its own text still gets a general message, so the notification is not
	// blank.
	if (Error.IsEmpty())
	{
		Error = QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::CreateFailed).ToString();
	}
	ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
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
	// Checked before the close request: otherwise the editor could shut down with no browser to
	// start.
	if (!IFileManager::Get().FileExists(*Launcher) || GEditor == nullptr)
	{
		return;
	}
	IMainFrameModule::Get().RequestCloseEditor();
	// The close request can be declined, for example at a save prompt. A queued QUIT_EDITOR
	// command is taken as the sign that it went through; without it the editor stays open and no
	// browser is started.
	if (!GEditor->DeferredCommands.ContainsByPredicate([](const FString& Command) { return Command.Equals(TEXT("QUIT_EDITOR"), ESearchCase::IgnoreCase); }))
	{
		return;
	}
	if (!FQuorvelToolTasks::StartModPicker(Launcher))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Could not reopen Mod browser: %s"), *Launcher);
	}
}

FString FQuorvelEditorModule::GetExportTarget() const
{
	return QuorvelExportTargets::GetExportTarget();
}

bool FQuorvelEditorModule::CanExportAgain() const
{
	return CanRunModAction() && !GetExportTarget().IsEmpty();
}

// Gives the block reason first and the missing target second, so the author sees the obstacle to
// clear first. With neither, the tip names the target.
FText FQuorvelEditorModule::GetExportAgainTooltip() const
{
	using namespace QuorvelEditorTexts;
	const FText Reason = GetModActionBlockReason();
	if (!Reason.IsEmpty())
	{
		return Reason;
	}
	const FString Target = GetExportTarget();
	if (Target.IsEmpty())
	{
		return Make(RebuildMissingOutputTip);
	}
	return FText::Format(Make(RebuildModTip), QuorvelText::FromSource(Target));
}

void FQuorvelEditorModule::ExportAgain()
{
	// The target is read again at the click, since it may have changed after the menu was drawn.
	const FString Target = GetExportTarget();
	if (Target.IsEmpty())
	{
		ShowNotification(QuorvelEditorTexts::Make(QuorvelEditorTexts::NoExportTarget), EQuorvelNotificationResult::Failure);
		return;
	}
	BuildAndExportMod(Target);
}
