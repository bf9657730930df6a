/*
 * Passes each dialog call on to the dialog script, reducing the parent window handle to whether
 * one was given, and hands out a shared platform object while the script reports a platform.
 */
#include "DesktopPlatformModule.h"

#include "Framework/Application/DialogScript.h"
#include "Modules/ModuleManager.h"

bool IDesktopPlatform::SaveFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
	const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames)
{
	return FDialogScript::Get().AskFiles(FDialogScript::EKind::SaveFile, ParentWindowHandle != nullptr, DialogTitle, DefaultPath, DefaultFile, FileTypes, Flags, OutFilenames);
}

bool IDesktopPlatform::OpenFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
	const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames)
{
	return FDialogScript::Get().AskFiles(FDialogScript::EKind::OpenFile, ParentWindowHandle != nullptr, DialogTitle, DefaultPath, DefaultFile, FileTypes, Flags, OutFilenames);
}

bool IDesktopPlatform::OpenDirectoryDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, FString& OutFolderName)
{
	TArray<FString> Folders;
	// Cleared before asking, so a cancelled dialog leaves an empty name and not the caller's
	// earlier value.
	OutFolderName.Reset();
	if (!FDialogScript::Get().AskFiles(FDialogScript::EKind::OpenDirectory, ParentWindowHandle != nullptr, DialogTitle, DefaultPath, FString(), FString(), 0, Folders))
	{
		return false;
	}
	// A true answer is taken to carry at least one entry; the first is the chosen folder.
	OutFolderName = Folders[0];
	return true;
}

IDesktopPlatform* FDesktopPlatformModule::Get()
{
	static IDesktopPlatform Platform;
	// Availability is asked on each call, so a caller must be ready for null even if an earlier
	// call gave a platform.
	return FDialogScript::Get().IsDesktopPlatformAvailable() ? &Platform : nullptr;
}

IMPLEMENT_MODULE(FDesktopPlatformModule, DesktopPlatform)
