/*
 * Remembers which game folder the author picked and hands a chosen Mod package to the outside tool
 * for installation there. InstallModPackage drives the flow: it makes sure a game folder is known,
 * asks for the package, then builds the tool's parameters from both. The folder passes between the
 * steps through the per-project editor config, not through a member.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Workspace/QuorvelModTool.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "DesktopPlatformModule.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

// The game directory the author chose, and the installation of a Mod package into its Mods folder
// through the outside tool ("install <package> --mods-dir <folder>").

namespace
{
	const void* DialogParent()
	{
		return FSlateApplication::Get().FindBestParentWindowHandleForDialogs(nullptr);
	}
}

bool FQuorvelEditorModule::ChooseGameDirectory()
{
	const FString Known = QuorvelSDKWorkspace::GetGameDirectory();
	// A remembered folder that has since been deleted or moved falls through to the dialog instead
	// of failing later.
	if (!Known.IsEmpty() && IFileManager::Get().DirectoryExists(*Known))
	{
		return true;
	}
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (Platform == nullptr)
	{
		return false;
	}
	FString Chosen;
	if (!Platform->OpenDirectoryDialog(DialogParent(), QuorvelEditorTexts::Make(QuorvelEditorTexts::ChooseGameForAction).ToString(), FString(), Chosen))
	{
		return false;
	}
	GConfig->SetString(QuorvelSDKWorkspace::AuthoringSection, QuorvelSDKWorkspace::GameDirectoryKey, *FPaths::ConvertRelativePathToFull(Chosen),
		GEditorPerProjectIni);
	// SetString changes the cached config; the flush writes it to disk now, so the choice outlasts
	// this session.
	GConfig->Flush(false, GEditorPerProjectIni);
	return true;
}

FString FQuorvelEditorModule::GetGameModsDirectory() const
{
	const FString Game = QuorvelSDKWorkspace::GetGameDirectory();
	if (Game.IsEmpty())
	{
		return FString();
	}
	TArray<FString> Projects;
	IFileManager::Get().FindFiles(Projects, *Game, TEXT("uproject"));
	// The third argument is true when no .uproject file lies directly in the game folder;
	// subfolders are not searched.
	return QuorvelFiles::ResolveModsDirectory(Game, Game / TEXT("Saved"), Projects.Num() == 0, GetDefault<UQuorvelSettings>()->ModsSubdirectory);
}

void FQuorvelEditorModule::InstallModPackage()
{
	// The order matters: a blocked action returns before any dialog opens, and
	// GetGameModsDirectory below gives an empty path while no game folder is known.
	if (!CanRunModAction() || !ChooseGameDirectory())
	{
		return;
	}
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (Platform == nullptr)
	{
		ShowNotification(QuorvelEditorTexts::Make(QuorvelEditorTexts::DesktopPlatformMissing), EQuorvelNotificationResult::Failure);
		return;
	}
	TArray<FString> Files;
	const FString Title = QuorvelEditorTexts::Make(QuorvelEditorTexts::LoadModDialog).ToString();
	// Flags of 0 allow a single selection, so Files[0] is the whole choice; cancelling ends
	// quietly.
	if (!Platform->OpenFileDialog(DialogParent(), Title, FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()), FString(),
			TEXT("Quorvel Mod package (*.umod)|*.umod"), 0, Files) || Files.Num() == 0)
	{
		return;
	}
	const FString Params = TEXT("install ") + QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(Files[0])) + TEXT(" --mods-dir ")
		+ QuorvelModTool::QuotePath(GetGameModsDirectory());
	RunModTool(Params, QuorvelEditorTexts::Make(QuorvelEditorTexts::LoadModOperation));
}
