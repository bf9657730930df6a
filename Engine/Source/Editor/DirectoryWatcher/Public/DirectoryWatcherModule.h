#pragma once

#include "CoreMinimal.h"
#include "IDirectoryWatcher.h"
#include "Modules/ModuleInterface.h"
#include "Templates/UniquePtr.h"

// The module "DirectoryWatcher": its watcher exists while the module is loaded.
class DIRECTORYWATCHER_API FDirectoryWatcherModule : public IModuleInterface
{
public:
	void StartupModule() override;
	void ShutdownModule() override;
	IDirectoryWatcher* Get() { return Watcher.Get(); }

private:
	TUniquePtr<IDirectoryWatcher> Watcher;
	FDelegateHandle PumpStep;
};
