#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"

// The module "MainFrame": the editor's main window, here only its close request.
class MAINFRAME_API IMainFrameModule : public IModuleInterface
{
public:
	// Closing first asks every open tab's can-close test; the first that answers no keeps the
	// editor open (answer false) and no later tab is asked. Then it asks about the dirty packages: they are saved (no person is there to answer,
	// so the answer is to save). When every one was saved the editor is asked to quit with the
	// deferred command "QUIT_EDITOR" (carried out on its next tick) and the answer is true; when a
	// save was refused or failed nothing is lost: the editor stays open, the packages stay dirty
	// and the answer is false.
	virtual bool RequestCloseEditor();

	static IMainFrameModule& Get() { return FModuleManager::LoadModuleChecked<IMainFrameModule>(TEXT("MainFrame")); }
};
