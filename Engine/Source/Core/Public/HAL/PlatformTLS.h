#pragma once

#include "CoreTypes.h"

struct CORE_API FPlatformTLS
{
	// A small id, unique per thread for the life of the process (never 0).
	static uint32 GetCurrentThreadId();
};
