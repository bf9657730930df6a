#pragma once

#include "CoreMinimal.h"
#include "Common/QuorvelCheckDepth.h"

class FOutputDevice;
class UPackage;

// The package checks: the save gate, the engine's save permission and the validation of loaded
// content. The depth counters they share with the Blueprint compiler are in QuorvelCheckDepth.h.
namespace QuorvelPackageChecks
{
	// The published editable map whose external content is being saved did not load.
	inline const FString MapCannotLoad = TEXT("QV2400: published map cannot load: ");

	// The package save gate. PluginName is the Mod's, captured when the hook is bound.
	bool CheckPackageSave(UPackage* Package, bool bCapabilityOnly, FString& OutError, FString PluginName);
	// The engine's save permission: a package is written only to its own file, the file the engine
	// maps its name to, with the asset or the map extension (compared without regard to case). A
	// refusal names both files on Error when one is given.
	bool CheckSavePermission(UPackage* Package, const FString& Filename, FOutputDevice* Error);
	// The validation of loaded SDK content (before a transaction is replayed, before a play run).
	bool ValidateLoadedPackages(FString& OutError);
}
