/*
 * Locates the updater under the engine folder and launches it without waiting, so true means
 * started, not finished.
 */
#include "QuorvelUI.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"

FString QuorvelUI::GetUpdaterPath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::EngineDir() / TEXT("Quorvel/Tools/QuorvelUpdater.exe"));
}

bool QuorvelUI::RunEditorUpdate(FString& Message, bool bCheckOnly)
{
	const FString Updater = GetUpdaterPath();
	if (!IFileManager::Get().FileExists(*Updater))
	{
		Message = UpdaterMissing;
		return false;
	}
	if (bCheckOnly)
	{
		return true;
	}
	// The updater runs with its own folder as working directory, whatever the editor's is.
	FProcHandle Process = FPlatformProcess::CreateProc(*Updater, TEXT(""), true, false, false, nullptr, 0, *FPaths::GetPath(Updater), nullptr);
	if (!Process.IsValid())
	{
		Message = UpdaterNotStarted;
		return false;
	}
	// Releases only our handle; the detached updater keeps running.
	FPlatformProcess::CloseProc(Process);
	return true;
}
