/*
 * Holds fixed diagnostic texts as inline constants, so every source file that includes the header
 * shares one definition. Each text starts with its QV code and a colon.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of entry activation, execution scopes, the type registry and registered content.
namespace QuorvelWorldMessages
{
	inline constexpr const TCHAR* NoActiveWorld = TEXT("QV1600: no active game world");
	inline constexpr const TCHAR* InvalidEntryBase = TEXT("QV1601: invalid entry base");
	inline constexpr const TCHAR* DependencyActivation = TEXT("QV1602: dependency activation failed");
	inline constexpr const TCHAR* EntryConstruction = TEXT("QV1603: entry construction failed");
	// Shares its code with the next text, so QV1711 alone does not tell the two failures apart.
	inline constexpr const TCHAR* EntryScope = TEXT("QV1711: Entry execution scope could not be created");
	// A format string, unlike its neighbours: it needs two string arguments, the Mod first, and
	// must be passed to a formatting call as a literal format.
	inline constexpr const TCHAR* CreatedObjectUntrackedLog = TEXT("QV1711: created object could not be registered to Mod %s: %s");
	inline constexpr const TCHAR* NotInCatalog = TEXT("QV1700: class not in the verified catalog");
	inline constexpr const TCHAR* UnexpectedLoad = TEXT("QV1701: class could not load or resolved through an unexpected redirect");
	inline constexpr const TCHAR* HierarchyDiffers = TEXT("QV1702: actual class hierarchy/flags differ from the catalog");
	inline constexpr const TCHAR* Reinstanced = TEXT("QV1703: class is deprecated or reinstanced");
	inline constexpr const TCHAR* NotActiveNamespace = TEXT("QV1810: stable content registration must belong to an active Mod namespace");
	inline constexpr const TCHAR* DifferentDefinition = TEXT("QV1811: stable content ID already has a different definition");
}
