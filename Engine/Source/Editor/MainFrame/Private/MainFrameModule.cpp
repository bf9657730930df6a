#include "Interfaces/IMainFrameModule.h"

#include "Editor.h"
#include "FileHelpers.h"
#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogMainFrame, Log, All);

bool IMainFrameModule::RequestCloseEditor()
{
	checkf(GEditor, TEXT("RequestCloseEditor may only be called in the editor"));
	if (!FEditorFileUtils::SaveDirtyPackages(true, true, true))
	{
		UE_LOG(LogMainFrame, Warning, TEXT("The editor stays open: a dirty package could not be saved"));
		return false;
	}
	GEditor->DeferredCommands.Add(TEXT("QUIT_EDITOR"));
	return true;
}

IMPLEMENT_MODULE(IMainFrameModule, MainFrame)
