/*
 * Holds the texts that the load order walk, SetModOrder and the map override pass put into a Mod's
 * Info.Error or an error parameter; some codes cover two texts, so a code alone does not tell
 * which check failed.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of the load order, the process profile and map overrides. A text that ends in ": " is
// followed by the item it names.
namespace QuorvelLifecycleMessages
{
	inline constexpr const TCHAR* NoContract = TEXT("QV1400: no host contract; compile one in Tools > Quorvel before loading mods");
	// Goes to the Mod where the walk closes the loop: if A and B need each other, a walk from A
	// gives A this text and B the Dependency text naming A.
	inline constexpr const TCHAR* Cycle = TEXT("QV1500: dependency cycle");
	inline constexpr const TCHAR* Dependency = TEXT("QV1501: missing, disabled, cyclic, failed or version-mismatched dependency: ");
	// Ends in a space without a colon, but is completed the same way, with the id of the other
	// Mod.
	inline constexpr const TCHAR* Conflict = TEXT("QV1507: declared conflict with ");
	inline constexpr const TCHAR* NotInMenu = TEXT("QV1511: sorting is only available in the configured safe menu");
	inline constexpr const TCHAR* UnknownOrDuplicate = TEXT("QV1513: order contains an unknown or duplicate Mod");
	inline constexpr const TCHAR* IncompleteOrder = TEXT("QV1513: order must contain every discovered Mod");
	inline constexpr const TCHAR* OrderCycle = TEXT("QV1514: dependency cycle prevents ordering");
	inline constexpr const TCHAR* ConflictingProfiles = TEXT("QV1523: conflicting Mod profiles share this process; use separate game/PIE processes");
	inline constexpr const TCHAR* SharedProfileInUse = TEXT("QV1523: end the other PIE/game instances before changing the shared Mod profile");
	inline constexpr const TCHAR* ServerSetInUse = TEXT("QV2034: move connected players into session recovery before changing the server Mod set");
	inline constexpr const TCHAR* MapDependencyFailed = TEXT("QV1320: map override dependency failed: ");
	inline constexpr const TCHAR* MapPakUnavailable = TEXT("QV1320: map Pak is unavailable: ");
}
