/*
 * Gathers the refusal texts of Mod content and override mounts, each opening with its QV code. A
 * code can cover more than one text: QV1301, QV1302 and QV1303 have two each and QV1315 has three,
 * so the code alone does not tell which check refused.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of Mod content and override mounts. A text that ends in ": " is followed by the item it names.
namespace QuorvelPakMessages
{
	// Shares QV1303 with NoPakLayer; only the words tell the editor case from the general one.
	inline constexpr const TCHAR* NoEditorPakLayer = TEXT("QV1303: could not initialize the PakFile layer for editor Mod loading");
	inline constexpr const TCHAR* NoPakLayer = TEXT("QV1303: no PakFile layer available for Mod loading");
	inline constexpr const TCHAR* OverrideNotGameContent = TEXT("QV1314: override Pak does not target game Content");
	inline constexpr const TCHAR* OverrideEscapes = TEXT("QV1315: override Pak path escapes Content");
	// Names no file, unlike the two package texts below, so nothing is appended to it.
	inline constexpr const TCHAR* OverrideUnsupportedFile = TEXT("QV1315: override Pak contains an unsupported file");
	inline constexpr const TCHAR* OverrideUndeclaredPackage = TEXT("QV1315: override Pak contains undeclared package: ");
	inline constexpr const TCHAR* OverrideMissingPackage = TEXT("QV1316: override Pak is missing declared package: ");
	inline constexpr const TCHAR* UnsafeNamespace = TEXT("QV1300: unsafe plugin namespace");
	// Says "this Mod" where DifferentSourceMounted says "this Mod namespace": a log search for one
	// full text misses the other, while QV1301 finds both.
	inline constexpr const TCHAR* DifferentContentMounted = TEXT("QV1301: this Mod still has different content mounted; stop and restart PIE, or close referenced editor assets");
	inline constexpr const TCHAR* NamespaceRegistered = TEXT("QV1302: namespace is already registered (disable the authoring plugin when testing external packages)");
	inline constexpr const TCHAR* MountFailed = TEXT("QV1304: Pak mount failed");
	inline constexpr const TCHAR* InvalidSourceContent = TEXT("QV1305: invalid source Content or Mod namespace");
	inline constexpr const TCHAR* DifferentSourceMounted = TEXT("QV1301: this Mod namespace still has different content mounted; stop and restart PIE, or close referenced editor assets");
	inline constexpr const TCHAR* SourceNamespaceRegistered = TEXT("QV1302: Mod namespace is already registered");
	inline constexpr const TCHAR* InvalidOverrideOwner = TEXT("QV1310: invalid override owner");
	inline constexpr const TCHAR* DifferentOverrideMounted = TEXT("QV1311: a different override Pak is already mounted; restart required");
	// Override counterpart of the QV1303 texts, under a code of its own.
	inline constexpr const TCHAR* OverrideLayerUnavailable = TEXT("QV1312: PakFile layer unavailable");
	inline constexpr const TCHAR* InvalidOverrideIndex = TEXT("QV1313: invalid override Pak index");
	inline constexpr const TCHAR* OverrideMountFailed = TEXT("QV1317: override Pak mount failed");
	// Unmount refusals come in pairs: QV1306 and QV1307 for Mod content, QV1318 and QV1319 for
	// overrides, the first of each pair for packages still in use.
	inline constexpr const TCHAR* StillReferenced = TEXT("QV1306: Mod packages are still referenced; restart the game to switch");
	inline constexpr const TCHAR* UnmountFailed = TEXT("QV1307: Pak could not be unmounted; restart the game");
	inline constexpr const TCHAR* OverridesStillLoaded = TEXT("QV1318: override packages are still loaded; restart to complete unload");
	inline constexpr const TCHAR* OverrideUnmountFailed = TEXT("QV1319: override Pak unmount failed; restart required");
}
