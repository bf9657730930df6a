#pragma once

#include "CoreMinimal.h"

// Texts of session profiles: a server's Mod set in effect in place of the player's own.
namespace QuorvelSessionProfileMessages
{
	inline constexpr const TCHAR* Busy = TEXT("QV2023: session profile cannot be applied during another Mod operation");
	inline constexpr const TCHAR* BadMod = TEXT("QV2023: duplicate/incompatible session Mod");
	inline constexpr const TCHAR* OrderDiffers = TEXT("QV2023: server dependency order differs from verified runtime manifests");
	inline constexpr const TCHAR* LoadedPackages = TEXT("QV2024: loaded packages require session recovery before switching Mod sets");
	inline constexpr const TCHAR* MustRelease = TEXT("QV2024: leave-session recovery must release the loaded server profile");
	// Followed by the subsystem's last error.
	inline constexpr const TCHAR* NotApplied = TEXT("QV2025: complete server Mod set could not be applied: ");
	inline constexpr const TCHAR* NotReady = TEXT("QV2020: Mod set is not ready");
	// Followed by the Mod id.
	inline constexpr const TCHAR* Incomplete = TEXT("QV2020: participating Mods require a signed export with complete session metadata: ");
	inline constexpr const TCHAR* Applying = TEXT("Applying verified server Mod set");
	inline constexpr const TCHAR* Ready = TEXT("Server Mod set ready");
}
