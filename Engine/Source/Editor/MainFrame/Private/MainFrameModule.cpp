#include "Interfaces/IMainFrameModule.h"

#include "Editor.h"
#include "FileHelpers.h"
#include "Framework/Docking/TabManager.h"
#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogMainFrame, Log, All);

bool IMainFrameModule::RequestCloseEditor()
{
	checkf(GEditor, TEXT("RequestCloseEditor may only be called in the editor"));
	// Every open tab is asked first, as a close of the main window asks them: one that says no
	// (unsaved typing it keeps, a save it runs) keeps the editor open.
	if (!FGlobalTabmanager::Get()->CanCloseManager())
	{
		UE_LOG(LogMainFrame, Display, TEXT("The editor stays open: an open tab may not close"));
		return false;
	}
	if (!FEditorFileUtils::SaveDirtyPackages(true, true, true))
	{
		UE_LOG(LogMainFrame, Warning, TEXT("The editor stays open: a dirty package could not be saved"));
		return false;
	}
	GEditor->DeferredCommands.Add(TEXT("QUIT_EDITOR"));
	return true;
}

IMPLEMENT_MODULE(IMainFrameModule, MainFrame)
