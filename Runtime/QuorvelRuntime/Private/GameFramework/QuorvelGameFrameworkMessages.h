#pragma once

#include "CoreMinimal.h"

// Log lines of the game instance's start-up and network failure handling.
namespace QuorvelGameFrameworkMessages
{
	inline constexpr const TCHAR* LoadingMapFailedLog = TEXT("QV1520: loading map failed: %s");
	inline constexpr const TCHAR* RecoveredConnectionFailedLog = TEXT("QV2037: recovered connection failed: %s");
	inline constexpr const TCHAR* RestorationFailedLog = TEXT("Local profile restoration: %s");
	// A server's refusal that asks the client to prepare its Mod set first carries this code.
	inline constexpr const TCHAR* PrepareFirstCode = TEXT("QV2035");
}
