#pragma once

#include "CoreMinimal.h"

class FOutputDevice;
class UPackage;

// Two per-thread counters tie the package checks to the Blueprint compiler. The capability check
// depth is raised while the package save check validates a package (capability-only flag clear);
// content validation and Mod Blueprint validation read it to skip what the outer check covers. The
// catalog compile depth is raised by the Mod catalog writer around each Blueprint compile; the
// loaded-package validation then skips the automatic dependencies. Each raiser lowers its counter
// on every way out, so a scope object does it.
namespace QuorvelPackageChecks
{
	// The published editable map whose external content is being saved did not load.
	inline const FString MapCannotLoad = TEXT("QV2400: published map cannot load: ");

	int32 GetCapabilityCheckDepth();
	int32 GetCatalogCompileDepth();

	// Raises a counter of this thread for its lifetime (when bRaise).
	class FDepthScope
	{
	public:
		enum class ECounter : uint8
		{
			CapabilityCheck,
			CatalogCompile
		};
		explicit FDepthScope(ECounter InCounter, bool bInRaise = true);
		~FDepthScope();
		FDepthScope(const FDepthScope&) = delete;
		FDepthScope& operator=(const FDepthScope&) = delete;

	private:
		ECounter Counter;
		bool bRaise;
	};

	// The package save gate. PluginName is the Mod's, captured when the hook is bound.
	bool CheckPackageSave(UPackage* Package, bool bCapabilityOnly, FString& OutError, FString PluginName);
	// The engine's save permission: a package is written only to its own file, the file the engine
	// maps its name to, with the asset or the map extension (compared without regard to case). A
	// refusal names both files on Error when one is given.
	bool CheckSavePermission(UPackage* Package, const FString& Filename, FOutputDevice* Error);
	// The validation of loaded SDK content (before a transaction is replayed, before a play run).
	bool ValidateLoadedPackages(FString& OutError);
}
