/*
 * Holds the fixed texts that the manifest readers write to their error output when they refuse a
 * manifest. Each begins with a QV code, and several texts can share one code, so the words after
 * it tell which check failed. The constants are plain character pointers: to append a key or path,
 * a caller first makes an FString of the text, as MissingString does.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of the manifest reader's refusals. A text that ends in ": " is followed by the item it names.
namespace QuorvelManifestMessages
{
	// A required string; followed by the key and "'".
	inline constexpr const TCHAR* InvalidString = TEXT("QV1001: missing/invalid string '");

	// Identity.
	inline constexpr const TCHAR* InvalidIdentity = TEXT("QV1008: invalid identity, hash, platform or container (v1 supports Win64 Pak only)");
	// Covers a "guid" that is missing, unreadable or zero, an id or plugin name that does not
	// match its digits, and a "fileStem" that is missing or contains "/", "\", ":" or "..".
	inline constexpr const TCHAR* InvalidGuidIdentity = TEXT("QV1008: invalid GUID-derived Mod identity or filename");
	// Also reported for a name longer than 100 characters.
	inline constexpr const TCHAR* MissingAuthor = TEXT("QV1008: missing Mod author name");
	// Also reported when the value is present but is not a SHA-256 in hexadecimal.
	inline constexpr const TCHAR* MissingSourceRevision = TEXT("QV1008: missing cooked source revision");
	// Only a key that is present can cause this; a manifest without "publisherPublicKey" is
	// accepted.
	inline constexpr const TCHAR* InvalidPublisherKey = TEXT("QV1016: invalid publisher public key");
	// The key is absent. A key that is present with a value other than "public" gets
	// InvalidPackageType instead.
	inline constexpr const TCHAR* MissingPackageType = TEXT("QV1017: missing Mod package type");
	inline constexpr const TCHAR* InvalidPackageType = TEXT("QV1017: invalid Mod package type");
	// Reported when "editableSource" is true. The key must still be present, as its absence is
	// refused with EditableSourceNotBoolean.
	inline constexpr const TCHAR* CookedWithSource = TEXT("QV1017: cooked runtime must contain no editable source");
	// The range in this text repeats the lower bound in ReadPackageKeys and MaxGameVersions, so a
	// change to either has to be made here as well.
	inline constexpr const TCHAR* GameVersionCount = TEXT("QV1015: supportedGameVersions must contain 1-64 game versions");
	inline constexpr const TCHAR* InvalidGameVersion = TEXT("QV1015: invalid or duplicate game version");
	// The class path has to start with "/", the plugin name and "/", end in "_C" and contain no
	// "..". Translation-only packages skip this check.
	inline constexpr const TCHAR* InvalidEntryClass = TEXT("QV1009: entryClass must be a generated Blueprint class in the mod namespace");

	// Payloads.
	inline constexpr const TCHAR* EditableSourceNotBoolean = TEXT("QV1010: editableSource must be boolean");
	// ReadPayloads reports this when "files" is missing, is no array, or has a count outside
	// bounds that depend on the package kind, the format version and the number of translations.
	inline constexpr const TCHAR* PayloadCountDiffers = TEXT("QV1010: payload count differs from editableSource");
	// "catalog.json" is required in both kinds of package, "content.pak" only when the package is
	// not translation-only.
	inline constexpr const TCHAR* RequiredPayloadMissing = TEXT("QV1010: required payload missing");
	// Also reported for a well-formed path that the package kind or format version does not
	// accept, such as "content.pak" in a translation-only package.
	inline constexpr const TCHAR* InvalidPayloadPath = TEXT("QV1011: invalid/duplicate payload path or hash");
	// The limit is MaxPayloadSize for each single file; VerifyFiles bounds the sum of the sizes
	// separately.
	inline constexpr const TCHAR* InvalidPayloadSize = TEXT("QV1014: payload size must be a finite nonnegative integer within limits");

	// Lists.
	inline constexpr const TCHAR* InvalidDependencyList = TEXT("QV1012: invalid dependency/conflict list");
	// Also covers a version that does not fit the rules of the format, and an "optional" flag
	// where none is allowed.
	inline constexpr const TCHAR* InvalidDependency = TEXT("QV1013: invalid, duplicate or self dependency/conflict");

	// Translation-only packages.
	inline constexpr const TCHAR* TranslationNotPublic = TEXT("QV2507: translation-only packages must be public and have no entry class");
	// A culture listed in "localizationPatches" has no matching entry in "files".
	inline constexpr const TCHAR* TranslationPayloadMissing = TEXT("QV2507: declared translation payload missing");
	inline constexpr const TCHAR* NoTranslations = TEXT("QV2507: translation-only package contains no translations");
	// Dependencies and conflicts do not lead to this refusal; CheckTranslationContributions looks
	// at the used host items, patches, override packages, events, replication, capabilities and
	// runtime modules.
	inline constexpr const TCHAR* TranslationWithGameplay = TEXT("QV2507: translation-only package contains gameplay contributions");

	// Localization metadata.
	inline constexpr const TCHAR* MissingLocalization = TEXT("QV2506: missing localization metadata object");
	// A missing "modType" is no error and means a content Mod.
	inline constexpr const TCHAR* UnknownModType = TEXT("QV2506: unknown Mod type");
	inline constexpr const TCHAR* InvalidLocalizationCount = TEXT("QV2506: invalid localization patch count");
	inline constexpr const TCHAR* InvalidLocalizationPath = TEXT("QV2506: invalid or duplicate localization culture/payload path");
	// Also reported when the default culture is no string or no valid culture.
	inline constexpr const TCHAR* DefaultCultureWithoutPayload = TEXT("QV2506: default localization culture has no declared payload");

	// Source manifest.
	inline constexpr const TCHAR* OldSourceProject = TEXT("QV1007: invalid single-file .umod author project; old packages must be recreated");
	inline constexpr const TCHAR* InvalidSourceCompatibility = TEXT("QV1008: invalid author project compatibility or entry class");
	inline constexpr const TCHAR* MissingSourceGameVersions = TEXT("QV1015: missing supported game versions");
	inline constexpr const TCHAR* InvalidSourceGameVersion = TEXT("QV1015: invalid supported game version");

	// Host use.
	inline constexpr const TCHAR* MissingUsedHost = TEXT("QV1110: missing usedHost compatibility record; rebuild the Mod");
	inline constexpr const TCHAR* InvalidUsedHost = TEXT("QV1110: invalid usedHost or override package list");
	inline constexpr const TCHAR* InvalidUsedHostMembers = TEXT("QV1110: invalid usedHost members");
	inline constexpr const TCHAR* MalformedUsedHostMember = TEXT("QV1110: malformed usedHost member");
	inline constexpr const TCHAR* InvalidCapabilityList = TEXT("QV1120: invalid authoring capability or runtime module list");
	inline constexpr const TCHAR* OverrideListDiffers = TEXT("QV1111: override package list and payload differ");
	inline constexpr const TCHAR* OverrideNotAllowed = TEXT("QV1111: override path not allowed by this game: ");

	// Patch lists.
	inline constexpr const TCHAR* SlotPatchesEmpty = TEXT("QV1112: Slot patch manifest has no patches");
	inline constexpr const TCHAR* InvalidSlotPatchCount = TEXT("QV1112: invalid Slot patch version or count");
	inline constexpr const TCHAR* InvalidSlotPatch = TEXT("QV1112: invalid or unapproved skeleton Slot patch");
	// The version named here is "formatVersion". ReadVersions accepts 5 to 11, so a manifest can
	// pass it and still be older than the format that one of these texts asks for.
	inline constexpr const TCHAR* NamespacedNeedsV7 = TEXT("QV1113: namespaced additions require manifest v7");
	inline constexpr const TCHAR* ForeignNameMap = TEXT("QV1113: missing or foreign Mod name map");
	inline constexpr const TCHAR* TooManySocketPatches = TEXT("QV1113: too many Socket patches");
	inline constexpr const TCHAR* InvalidSocketPatch = TEXT("QV1113: invalid or unapproved Socket patch");
	inline constexpr const TCHAR* InvalidFunctionPatchCount = TEXT("QV1114: invalid Blueprint function patch version or count");
	inline constexpr const TCHAR* InvalidFunctionPatch = TEXT("QV1114: invalid or unapproved Blueprint function patch");
	inline constexpr const TCHAR* InvalidDataPatchCount = TEXT("QV1119: invalid Data Table patch version or count");
	inline constexpr const TCHAR* InvalidDataPatch = TEXT("QV1119: invalid or unapproved Data Table patch");

	// Networking, events and maps.
	inline constexpr const TCHAR* IncompleteNetworking = TEXT("QV1123: incomplete v9 networking metadata; re-export the Mod");
	inline constexpr const TCHAR* InvalidReplicationEntry = TEXT("QV1123: invalid replication schema entry");
	inline constexpr const TCHAR* ReplicationDigestDiffers = TEXT("QV1123: replication schema digest differs");
	inline constexpr const TCHAR* MissingEventOrMapMetadata = TEXT("QV1124: missing v10 event or map metadata");
	inline constexpr const TCHAR* InvalidMapGroup = TEXT("QV1124: invalid or unapproved map group");
	inline constexpr const TCHAR* MapGroupPackage = TEXT("QV1124: map group contains an unauthorized or overlapping package: ");
	// ReadPayloads accepts a map Pak by the shape of its name alone, so whether a map group
	// declares it is a separate question with its own text.
	inline constexpr const TCHAR* UndeclaredMapPak = TEXT("QV1124: undeclared map Pak");
	inline constexpr const TCHAR* InvalidUsedEvent = TEXT("QV1124: invalid used host event");

	// Runtime proof and async execution.
	inline constexpr const TCHAR* InvalidRuntimeProof = TEXT("QV1127: invalid or duplicate runtime proof");
	inline constexpr const TCHAR* InvalidProofModule = TEXT("QV1127: invalid proof module name");
	inline constexpr const TCHAR* InvalidProofPlugin = TEXT("QV1127: invalid proof plugin name");
	inline constexpr const TCHAR* IncompletePluginEvidence = TEXT("QV1127: incomplete plugin build evidence");
	inline constexpr const TCHAR* InvalidPluginProof = TEXT("QV1127: invalid plugin version/descriptor proof");
	inline constexpr const TCHAR* ProofLacksModule = TEXT("QV1127: runtime proof lacks required module: ");
	inline constexpr const TCHAR* ProofNeedsV11 = TEXT("QV1127: new execution and proof metadata requires manifest v11");
	// The counterpart of ProofNeedsV11: that text is for the metadata in an older format, this one
	// for its absence in format 11.
	inline constexpr const TCHAR* MissingV11Proof = TEXT("QV1127: missing v11 runtime proof or async metadata");
	inline constexpr const TCHAR* GameProofRequired = TEXT("QV1127: actual Game runtime proof is required; Server is optional");
	inline constexpr const TCHAR* ForeignAsyncPatch = TEXT("QV1128: undeclared or foreign async execution patch");
	inline constexpr const TCHAR* InvalidAsyncFunction = TEXT("QV1128: invalid async function name");
	inline constexpr const TCHAR* DuplicateAsyncPatch = TEXT("QV1128: duplicate async patch");
}
