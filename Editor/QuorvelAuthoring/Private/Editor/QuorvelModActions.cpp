#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Workspace/QuorvelModExport.h"
#include "Workspace/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelLog.h"
#include "QuorvelText.h"
#include "QuorvelUI.h"

#include "Editor.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IMainFrameModule.h"
#include "Misc/Paths.h"

// The Mod menu's actions and the panels' save callbacks. The packaging selection save and the
// packaging context entries are neighbours this build does not carry: their actions fail visibly
// and start nothing. The lifecycle action repairs and validates the lifecycle Blueprint; this engine
// has no asset editor window to open it in.

void FQuorvelEditorModule::ShowExportDialog()
{
	Export->ShowExportDialog();
}

void FQuorvelEditorModule::BuildAndExportMod(const FString& ExportPath)
{
	Export->BuildAndExportMod(ExportPath);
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
	const FString Arguments = FString::Printf(TEXT("-QuorvelWaitForEditorPid=%u"), FPlatformProcess::GetCurrentProcessId());
	FProcHandle Process = FPlatformProcess::CreateProc(*Launcher, *Arguments, true, false, false, nullptr, 0, *FPaths::GetPath(Launcher), nullptr);
	if (!Process.IsValid())
	{
		UE_LOG(LogQuorvel, Error, TEXT("Could not reopen Mod browser: %s"), *Launcher);
		return;
	}
	FPlatformProcess::CloseProc(Process);
}

void FQuorvelEditorModule::FillPackagingContextMenu(UToolMenu*)
{
	// The packaging content's context entry comes with the packaging panel's selection; until then
	// the section stays empty for every selection.
}

void FQuorvelEditorModule::SaveModInfo(const FString& InfoFile, TFunction<void(bool)> OnComplete)
{
	if (!CanRunModAction())
	{
		OnComplete(false);
		return;
	}
	const FString Command = TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(QuorvelModProject::GetModProjectFile()) + TEXT(" --info-file ")
		+ QuorvelModTool::QuotePath(InfoFile);
	RunModTool(Command, QuorvelEditorTexts::Make(QuorvelEditorTexts::SaveModInfoOperation), MoveTemp(OnComplete));
}

void FQuorvelEditorModule::SavePackagingSelection(const TArray<FString>&)
{
	ShowNotification(FText::FromString(NotAvailableInThisBuild(TEXT("the packaging content save"))), false);
}
