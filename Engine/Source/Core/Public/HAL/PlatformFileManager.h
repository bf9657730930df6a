#pragma once

#include "CoreTypes.h"
#include "HAL/GenericPlatformFile.h"

// Holds the topmost platform file layer. The physical layer is the bottom of every chain; a layer
// set on top (a Pak layer, a test layer) must already point at its lower level.
class CORE_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();

	IPlatformFile& GetPlatformFile();
	void SetPlatformFile(IPlatformFile& NewTopmostPlatformFile);
	// The layer with this name in the current chain, or null.
	IPlatformFile* FindPlatformFile(const TCHAR* Name);
	// Takes a layer out of the chain (its upper neighbour then points at its lower level). The
	// physical layer cannot be removed.
	void RemovePlatformFile(IPlatformFile* PlatformFileToRemove);
	// The physical layer at the bottom of every chain.
	static IPlatformFile& GetPhysicalPlatformFile();

private:
	FPlatformFileManager();
};
