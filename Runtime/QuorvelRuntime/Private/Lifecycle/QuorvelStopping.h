#pragma once

#include "CoreMinimal.h"

// Texts of stopping Mods, per Mod in the result of StopMods.
namespace QuorvelStopMessages
{
	inline constexpr const TCHAR* NotFound = TEXT("Mod not found");
	inline constexpr const TCHAR* StillReferenced = TEXT("Mod disabled; named definitions or added table row storage remain referenced; restart required");
}
