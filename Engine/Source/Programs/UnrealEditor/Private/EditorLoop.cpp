/*
 * Runs the editor process from its command line to its exit code. One status value carries the
 * result: PreInit's failure code, a status requested during start-up, a commandlet's code, or the
 * status of the exit that ended the tick loop. Both early returns come before GEditor exists and
 * so call only the engine loop's Exit; the later path tears the editor down through ShutDownEditor
 * first.
 */
#include "EditorLoop.h"

#include "Commandlets/CommandletRunner.h"
#include "Editor.h"
#include "EditorTextSource.h"
#include "Internationalization/TextLocalizationManager.h"
#include "LaunchEngineLoop.h"
#include "Logging/LogMacros.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "UObject/GarbageCollection.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditorLoop, Log, All);

namespace
{
	void QueueExecCmds(const TCHAR* CmdLine)
	{
		FString Commands;
		if (!FParse::Value(CmdLine, TEXT("-ExecCmds="), Commands, false))
		{
			return;
		}
		TArray<FString> Parts;
		// FParse::Value was told not to stop at separators, so the commas reach this split. "A,
		// ,B" gives A and B: the blank middle part is trimmed to nothing and dropped below.
		Commands.ParseIntoArray(Parts, TEXT(","), true);
		for (const FString& Part : Parts)
		{
			const FString Command = Part.TrimStartAndEnd();
			if (!Command.IsEmpty())
			{
				GEditor->DeferredCommands.Add(Command);
			}
		}
	}

	void ShutDownEditor()
	{
		FCoreDelegates::OnEnginePreExit.Broadcast();
		UEditorEngine::DestroyGlobalEditor();
		// Collected while the modules are still loaded, since EngineLoop.Exit runs only after this
		// function.
		CollectGarbage();
		FCoreDelegates::OnPreExit.Broadcast();
	}
}

int32 EditorMain(const TCHAR* CmdLine)
{
	FString CommandletName;
	const bool bCommandlet = FCommandletRunner::GetCommandletName(CmdLine, CommandletName);
	SetIsRunningCommandlet(bCommandlet);

	// The editor's texts come from its own install, ready before the start-up picks the language.
	FTextLocalizationManager::Get().RegisterTextSource(MakeShared<FEditorTextSource>(FEditorTextSource::GetInstalledFolder()));

	FEngineLoop EngineLoop(EBuildTargetType::Editor);
	int32 Status = EngineLoop.PreInit(CmdLine);
	if (Status != 0)
	{
		EngineLoop.Exit(Status);
		return Status;
	}
	if (EngineLoop.IsExitRequested())
	{
		Status = EngineLoop.GetExitStatus();
		UE_LOG(LogEditorLoop, Display, TEXT("Start-up requested an exit with %d"), Status);
		EngineLoop.Exit(Status);
		return Status;
	}

	UEditorEngine::CreateGlobalEditor();
	FCoreDelegates::OnPostEngineInit.Broadcast();
	if (bCommandlet)
	{
		// The modules started in the engine loop's start-up; an exit they asked for since is kept.
		Status = FCommandletRunner::Run(FCommandLine::Get(), []() {});
	}
	else
	{
		GEditor->OpenStartupMap();
		QueueExecCmds(CmdLine);
		while (!EngineLoop.IsExitRequested())
		{
			EngineLoop.Tick();
		}
		Status = EngineLoop.GetExitStatus();
	}
	ShutDownEditor();
	EngineLoop.Exit(Status);
	return Status;
}
