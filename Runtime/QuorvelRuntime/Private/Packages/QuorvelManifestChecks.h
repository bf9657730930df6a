/*
 * Gives the payload, compatibility and catalog checks their refusal texts as compile-time
 * constants, grouped in one namespace per kind of check. A check uses a complete text as it
 * stands, or appends the name of the offending item to a text left open at its end. The number at
 * the front is not unique to one text: QV1126, QV1127 and QV1128 each cover several, so the
 * wording after it tells the cases apart.
 */
#pragma once

#include "CoreMinimal.h"
#include "Packages/QuorvelManifestMessages.h"
#include "QuorvelPropertyText.h"

// Texts of the manifest's payload, compatibility and catalog checks. A text that ends in ": " is
// followed by the item it names.

namespace QuorvelPayloadMessages
{
	// Complete as it stands, because the limit concerns the payload as a whole; the two texts
	// below need the item appended.
	inline constexpr const TCHAR* ExceedsLimits = TEXT("QV1102: payload exceeds configured limits");
	inline constexpr const TCHAR* SizeMismatch = TEXT("QV1103: payload size mismatch: ");
	inline constexpr const TCHAR* DigestMismatch = TEXT("QV1104: payload SHA-256 mismatch: ");
}


namespace QuorvelCompatibilityMessages
{
	inline constexpr const TCHAR* IdentityMismatch = TEXT("QV1101: game/engine/cook profile mismatch");
	inline constexpr const TCHAR* TranslationContract = TEXT("QV2508: translation Mod requires its exact SDK Contract");
	// Ends in "for " instead of a colon, yet it is also an open text that needs a name after it.
	inline constexpr const TCHAR* NoBuildProof = TEXT("QV1127: current SDK has no valid actual build proof for ");
	// ProofTargetPrefix + target + ProofLacksModule + module.
	inline constexpr const TCHAR* ProofTargetPrefix = TEXT("QV1127: ");
	// The leading space separates this part from the target before it. With target Game and module
	// Foo the joined text reads "QV1127: Game build proof lacks required module: Foo".
	inline constexpr const TCHAR* ProofLacksModule = TEXT(" build proof lacks required module: ");
	inline constexpr const TCHAR* ProofLacksCapabilityModule = TEXT("QV1127: build proof lacks capability module: ");
	inline constexpr const TCHAR* ProofLacksPluginEvidence = TEXT("QV1127: build proof lacks valid capability plugin evidence: ");
	inline constexpr const TCHAR* UnsupportedCapability = TEXT("QV1121: game does not support required capability: ");
	inline constexpr const TCHAR* MissingRuntimeModule = TEXT("QV1122: game/server lacks required Runtime module: ");
	inline constexpr const TCHAR* UsedClassRemoved = TEXT("QV1112: used public class removed: ");
	inline constexpr const TCHAR* UsedEventRemoved = TEXT("QV1125: used event removed, changed or no longer open: ");
	// This text and the next two share QV1126, but the first two name a map and its family, while
	// the third names a single package.
	inline constexpr const TCHAR* MapNotOpen = TEXT("QV1126: map is no longer open for scene modification: ");
	inline constexpr const TCHAR* MapFamilyIncomplete = TEXT("QV1126: map family is incomplete: ");
	inline constexpr const TCHAR* PackageOutsideMapFamily = TEXT("QV1126: package is outside the current map family: ");
	inline constexpr const TCHAR* UsedMemberRemoved = TEXT("QV1113: used public member removed, changed or denied: ");
	inline constexpr const TCHAR* UsedAssetRemoved = TEXT("QV1114: used public asset removed: ");
	inline constexpr const TCHAR* SlotPermissionRemoved = TEXT("QV1116: used skeleton Slot editing permission removed: ");
	inline constexpr const TCHAR* SocketPermissionRemoved = TEXT("QV1117: used Socket addition permission removed: ");
	inline constexpr const TCHAR* BlueprintPermissionRemoved = TEXT("QV1118: used Blueprint editing permission removed: ");
	inline constexpr const TCHAR* DataTablePermissionRemoved = TEXT("QV1119: used Data Table editing permission removed: ");
	inline constexpr const TCHAR* UsedMapRemoved = TEXT("QV1115: used public map removed: ");
	// A fault of the manifest version, so no item follows; the other two QV1128 texts end with the
	// event concerned.
	inline constexpr const TCHAR* StatefulNeedsV11 = TEXT("QV1128: stateful host events require manifest v11");
	inline constexpr const TCHAR* AsyncEventDiffers = TEXT("QV1128: compiled async event differs from signed metadata: ");
	inline constexpr const TCHAR* AsyncEventAbsent = TEXT("QV1128: signed async event is absent from its patch: ");
}

// A type entry whose "ancestors" is missing or not an array is refused as a malformed ancestor
// list (QV1203), so the error text always names the fault instead of keeping an earlier text.
namespace QuorvelCatalogMessages
{
	inline constexpr const TCHAR* InvalidHeader = TEXT("QV1200: invalid catalog header/count");
	inline constexpr const TCHAR* TranslationWithClasses = TEXT("QV2507: translation-only catalog must contain no classes");
	// Points at the manifest reader's own text, so both checks report a bad string in the same
	// words and a change there shows here too.
	inline constexpr const TCHAR* InvalidString = QuorvelManifestMessages::InvalidString;
	// One text stands for three faults, a bad type, a repeated type and a bad parent chain, and it
	// names no item.
	inline constexpr const TCHAR* InvalidType = TEXT("QV1201: invalid/duplicate catalog type or parent chain");
	inline constexpr const TCHAR* MissingAbstract = TEXT("QV1202: missing abstract flag");
	inline constexpr const TCHAR* MalformedAncestors = TEXT("QV1203: malformed/cyclic ancestor list");
	inline constexpr const TCHAR* FirstAncestorNotParent = TEXT("QV1204: first ancestor must be the immediate parent");
	inline constexpr const TCHAR* NoPermittedHostParent = TEXT("QV1205: type has no permitted public host parent: ");
	inline constexpr const TCHAR* EntryClassAbsent = TEXT("QV1206: entry class absent from catalog");
}
