#pragma once

#include "CoreMinimal.h"

// Two per-thread counters tie the package checks to the Blueprint compiler. The capability check
// depth is raised while the package save check validates a package (capability-only flag clear);
// content validation and Mod Blueprint validation read it to skip what the outer check covers. The
// catalog compile depth is raised by the Mod catalog writer around each Blueprint compile; the
// loaded-package validation then skips the automatic dependencies. Each raiser lowers its counter
// on every way out, so a scope object does it.
namespace QuorvelPackageChecks
{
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
}
