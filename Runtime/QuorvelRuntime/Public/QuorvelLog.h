#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

// The one log category of the Quorvel modules.
QUORVELRUNTIME_API DECLARE_LOG_CATEGORY_EXTERN(LogQuorvel, Log, All);
