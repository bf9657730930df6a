#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Saves every folder set with the setters (and which were left to their defaults) and restores
// exactly that at the end of the scope. Restoring a folder's value read back through its accessor
// would fix a folder that was derived, so that it no longer follows a later SetProjectDir.
class CORE_API FScopedPathOverrides
{
public:
	FScopedPathOverrides();
	~FScopedPathOverrides();
	FScopedPathOverrides(const FScopedPathOverrides&) = delete;
	FScopedPathOverrides& operator=(const FScopedPathOverrides&) = delete;

private:
	FString Saved[6];
};
