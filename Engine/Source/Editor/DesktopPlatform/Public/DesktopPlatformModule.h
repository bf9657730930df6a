#pragma once

#include "CoreMinimal.h"
#include "IDesktopPlatform.h"
#include "Modules/ModuleInterface.h"

// The module "DesktopPlatform". The platform may be absent (the dialog script decides), and then
// Get answers null.
class DESKTOPPLATFORM_API FDesktopPlatformModule : public IModuleInterface
{
public:
	static IDesktopPlatform* Get();
	static IDesktopPlatform* TryGet() { return Get(); }
};
