/*
 * Turns a packaged manifest or an author's source project from JSON into an FQuorvelManifest and
 * refuses the whole input at the first broken rule, with an error text for the caller. Read fills
 * the translation fields first, then runs one FManifestReader through a fixed chain of steps. Each
 * step checks one part of the JSON and writes to the shared manifest, and some leave sets that
 * later steps consult, so their order matters. ReadSource handles the smaller project format with
 * the same helpers, but without payload, patch or policy checks. After a failure the output holds
 * whatever was read before it.
 */
#include "QuorvelManifest.h"

#include "Common/QuorvelFailure.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelSettings.h"
#include "QuorvelVersionRange.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Base64.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "UObject/UObjectGlobals.h"

#include <cmath>

namespace
{
	// Longest text of a required string key.
	constexpr int32 MaxRequiredString = 1024;
	// Manifests and source projects are read up to 1 MiB.
	constexpr int64 MaxManifestBytes = 1048576;
	// The entry limits below are inclusive and are compared before a list is walked: 4096 strings
	// pass, while 4097 fail without one of them being copied.
	constexpr int32 MaxStringListEntries = 4096;
	constexpr int32 MaxPatchEntries = 4096;
	constexpr int32 MaxMembers = 16384;
	constexpr int32 MaxMapGroups = 64;
	constexpr int32 MaxEvents = 4096;
	constexpr int32 MaxAsyncPatches = 4096;
	constexpr int32 MaxGameVersions = 64;
	constexpr int32 MaxLocalizationPatches = 64;
	constexpr int32 MaxDependencies = 128;
	constexpr int32 MaxAuthorName = 100;
	// 16 GiB, as 16 * 1073741824 = 17179869184. A double holds whole numbers of this size exactly,
	// so neither the comparison nor the later cast to int64 rounds.
	constexpr double MaxPayloadSize = 17179869184.0;

	// Both slashes belong to the text, so only a complete folder name matches, not a folder whose
	// name merely contains it.
	const TCHAR* const GeneratedFolder = TEXT("/_Generated_/");

	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	using QuorvelFailure::Fail;

	FString MissingString(const TCHAR* Key)
	{
		return FString::Printf(TEXT("QV1001: missing/invalid string '%s'"), Key);
	}

	// A string key of 1 to 1024 characters.
	bool ReadRequired(const FJsonObject& Object, const TCHAR* Key, FString& Out)
	{
		// The value goes through a local, so Out keeps its former content when the key is missing,
		// empty or too long.
		FString Value;
		if (!Object.TryGetStringField(Key, Value) || Value.IsEmpty() || Value.Len() > MaxRequiredString)
		{
			return false;
		}
		Out = MoveTemp(Value);
		return true;
	}

	// ReadRequired that writes the QV1001 message of the key on failure.
	bool RequireString(const FJsonObject& Object, const TCHAR* Key, FString& Out, FString& OutError)
	{
		return ReadRequired(Object, Key, Out) || Fail(OutError, MissingString(Key));
	}

	// Infinity and NaN fail the finite test, and 2.5 fails because it truncates to 2. Both bounds
	// are inclusive. Callers cast the value to an integer only after this test, when it is known
	// to fit the target type.
	bool IsWholeNumber(double Value, double Min, double Max)
	{
		return std::isfinite(Value) && std::trunc(Value) == Value && Value >= Min && Value <= Max;
	}

	bool IsAsciiLetter(TCHAR Char)
	{
		return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z');
	}

	bool IsAsciiDigit(TCHAR Char)
	{
		return Char >= '0' && Char <= '9';
	}

	// Case-sensitive order of UTF-16 code units; upper-case letters sort before lower-case ones.
	bool CodeUnitLess(const FString& A, const FString& B)
	{
		const int32 Common = FMath::Min(A.Len(), B.Len());
		for (int32 Index = 0; Index < Common; ++Index)
		{
			// The first differing unit decides: "Zeta" sorts before "alpha" because 90 < 97. If
			// one text is a prefix of the other, the shorter one comes first. The cast keeps units
			// from 0x8000 upwards positive on platforms where the character type is signed.
			if (A[Index] != B[Index])
			{
				return static_cast<uint16>(A[Index]) < static_cast<uint16>(B[Index]);
			}
		}
		return A.Len() < B.Len();
	}

	// The object of an array element; an element of another kind reads as an object without keys.
	TSharedPtr<FJsonObject> ElementObject(const TSharedPtr<FJsonValue>& Value)
	{
		return Value.IsValid() ? Value->AsObject() : MakeShared<FJsonObject>();
	}

	// An invalid pointer counts as an element that is not a string, so callers handle both with
	// one failure branch.
	bool ElementString(const TSharedPtr<FJsonValue>& Value, FString& Out)
	{
		return Value.IsValid() && Value->TryGetString(Out);
	}

	// "mod." / "QV_" + the GUID's 32 upper-case hexadecimal digits, compared ignoring case.
	FString GuidDigits(const FGuid& Guid)
	{
		return Guid.ToString(EGuidFormats::Digits);
	}

	// Whether Package is P + "/_Generated_/" + ... for some P that is in both sets.
	bool IsGeneratedBelow(const FString& Package, const TSet<FString>& Policy, const TSet<FString>& GroupPackages)
	{
		// Each occurrence of the folder is tried, since the path may contain it more than once and
		// only one of the parents may qualify. For "/Game/Maps/Arena/_Generated_/Cell" the parent
		// is "/Game/Maps/Arena", which must be allowed by the policy and also listed in the group.
		// Restarting at At + 1 guarantees progress.
		for (int32 At = Package.Find(GeneratedFolder, ESearchCase::IgnoreCase, ESearchDir::FromStart, 0); At != INDEX_NONE;
			 At = Package.Find(GeneratedFolder, ESearchCase::IgnoreCase, ESearchDir::FromStart, At + 1))
		{
			const FString Parent = Package.Left(At);
			if (Policy.Contains(Parent) && GroupPackages.Contains(Parent))
			{
				return true;
			}
		}
		return false;
	}

	// The working state of one Read call: the parsed root, the manifest being filled and the sets
	// the later checks consult.
	struct FManifestReader
	{
		// Root, Out and Error are references to the caller's objects, so a reader must not outlive
		// the Read call that made it.
		const FJsonObject& Root;
		FQuorvelManifest& Out;
		FString& Error;
		// FString sets hash and compare without regard to case, so the policy and duplicate checks
		// below take "/Game/A" and "/game/a" as the same path.
		TSet<FString> Policy;
		// Empty until ReadPackageKeys sets it from the checked plugin name. IsOwnedObjectPath
		// refuses an empty root, so a patch step that ran earlier would reject its entries.
		FString NamespaceRoot;
		// Filled by ReadPayloads. The map group step and the override step compare their
		// declarations with it.
		TSet<FString> PayloadNames;
		// Packages and payloads of all map override groups read so far.
		TSet<FString> GroupPackages;
		TSet<FString> GroupPayloads;
		// Filled by ReadMapGroupsAndEvents and consulted by ReadAsyncPatches, which accepts only
		// events declared there.
		TSet<FString> EventIds;

		FManifestReader(const FJsonObject& InRoot, FQuorvelManifest& InOut, FString& InError, const TArray<FString>& InPolicy)
			: Root(InRoot), Out(InOut), Error(InError)
		{
			for (const FString& Package : InPolicy)
			{
				Policy.Add(Package);
			}
		}

		// The policy lists packages, while patches name objects, so the object part is cut off
		// first: "/Game/UI/Menu.Menu_C" is looked up as "/Game/UI/Menu".
		bool InPolicy(const FString& ObjectPath) const
		{
			return Policy.Contains(FPackageName::ObjectPathToPackageName(ObjectPath));
		}

		bool ReadVersions();
		bool ReadIdentity();
		bool ReadPackageKeys();
		bool ReadPayloads();
		bool ReadHostUse();
		bool ReadNetwork();
		bool ReadSlotPatches();
		bool ReadSocketPatches();
		bool ReadFunctionPatches();
		bool ReadDataPatches();
		bool ReadMembers();
		bool ReadMapGroupsAndEvents();
		bool ReadRuntimeProofs();
		bool ReadProof(const FJsonObject& Proof, TSet<FString>& Targets);
		bool ReadAsyncPatches(const FJsonArray& Entries);
		bool ReadOverridePackages();
		bool CheckTranslationContributions();
	};

	bool FManifestReader::ReadVersions()
	{
		// Formats 5 to 11 are accepted, and a missing, fractional or out-of-range number gives the
		// same message. The upper API bound is the largest int32, so both casts below keep their
		// value. Later steps branch on FormatVersion, which is why this step comes first.
		double Format = 0;
		double Api = 0;
		if (!Root.TryGetNumberField(TEXT("formatVersion"), Format) || !IsWholeNumber(Format, 5, 11)
			|| !Root.TryGetNumberField(TEXT("apiVersion"), Api) || !IsWholeNumber(Api, 1, 2147483647.0))
		{
			return Fail(Error, QuorvelManifest::OldPackageMessage);
		}
		Out.FormatVersion = static_cast<int32>(Format);
		Out.ApiVersion = static_cast<int32>(Api);
		return true;
	}

	// Reads who made the Mod and what it was built for, and ties the id and the plugin name to the
	// GUID. A translation-only Mod has no entry class, so that key is not required here;
	// ReadPackageKeys checks that it is absent or empty.
	bool FManifestReader::ReadIdentity()
	{
		FString Platform;
		FString Container;
		if (!RequireString(Root, TEXT("id"), Out.Id, Error) || !RequireString(Root, TEXT("name"), Out.Name, Error)
			|| !RequireString(Root, TEXT("version"), Out.Version, Error) || !RequireString(Root, TEXT("pluginName"), Out.PluginName, Error)
			|| (!Out.bTranslationOnly && !RequireString(Root, TEXT("entryClass"), Out.EntryClass, Error))
			|| !RequireString(Root, TEXT("gameId"), Out.GameId, Error) || !RequireString(Root, TEXT("hostContract"), Out.HostContract, Error)
			|| !RequireString(Root, TEXT("engineVersion"), Out.EngineVersion, Error)
			|| !RequireString(Root, TEXT("cookProfile"), Out.CookProfile, Error) || !RequireString(Root, TEXT("platform"), Platform, Error)
			|| !RequireString(Root, TEXT("container"), Container, Error))
		{
			return false;
		}
		// Platform and container have a single accepted value each, so they are checked in locals
		// and not stored in the manifest.
		if (!QuorvelFiles::IsId(Out.Id) || !QuorvelFiles::IsId(Out.GameId) || !QuorvelFiles::IsVersion(Out.Version)
			|| !QuorvelFiles::IsPluginName(Out.PluginName) || !IsSha256Hex(Out.HostContract) || Platform != TEXT("Win64") || Container != TEXT("pak"))
		{
			return Fail(Error, TEXT("QV1008: invalid identity, hash, platform or container (v1 supports Win64 Pak only)"));
		}

		const FString GuidMessage = TEXT("QV1008: invalid GUID-derived Mod identity or filename");
		FString GuidText;
		if (!ReadRequired(Root, TEXT("guid"), GuidText) || !FGuid::Parse(GuidText, Out.Guid) || !Out.Guid.IsValid())
		{
			return Fail(Error, GuidMessage);
		}
		const FString Digits = GuidDigits(Out.Guid);
		// The id and the plugin name are both derived from the GUID: with digits D they must be
		// "mod." + D and "QV_" + D. A changed GUID therefore needs both texts changed with it. The
		// file stem is free text, but without slashes, backslashes, colons or "..", so that it
		// stays a single file name.
		if (Out.Id != TEXT("mod.") + Digits || Out.PluginName != TEXT("QV_") + Digits || !ReadRequired(Root, TEXT("fileStem"), Out.FileStem)
			|| Out.FileStem.Contains(TEXT("/")) || Out.FileStem.Contains(TEXT("\\")) || Out.FileStem.Contains(TEXT(":"))
			|| Out.FileStem.Contains(TEXT("..")))
		{
			return Fail(Error, GuidMessage);
		}

		// ReadRequired alone would let through 1024 characters; an author name has the narrower
		// limit of 100.
		if (!ReadRequired(Root, TEXT("authorName"), Out.AuthorName) || Out.AuthorName.Len() > MaxAuthorName)
		{
			return Fail(Error, TEXT("QV1008: missing Mod author name"));
		}
		if (!ReadRequired(Root, TEXT("sourceRevision"), Out.SourceRevision) || !IsSha256Hex(Out.SourceRevision))
		{
			return Fail(Error, TEXT("QV1008: missing cooked source revision"));
		}
		return true;
	}

	bool FManifestReader::ReadPackageKeys()
	{
		if (Root.HasField(TEXT("publisherPublicKey")))
		{
			// The key is optional, but if present it must be the one Base64 text of 32 bytes. 32
			// bytes make ten groups of three and a rest of two, thus 11 * 4 = 44 characters
			// including one "=". The last group has two unused bits, so several texts could decode
			// to the same bytes; encoding again and comparing with case leaves only the canonical
			// one.
			TArray<uint8> KeyBytes;
			if (!Root.TryGetStringField(TEXT("publisherPublicKey"), Out.PublisherPublicKey) || Out.PublisherPublicKey.Len() != 44
				|| !FBase64::Decode(Out.PublisherPublicKey, KeyBytes) || KeyBytes.Num() != 32
				|| !FBase64::Encode(KeyBytes).Equals(Out.PublisherPublicKey, ESearchCase::CaseSensitive))
			{
				return Fail(Error, TEXT("QV1016: invalid publisher public key"));
			}
		}

		if (!Root.HasField(TEXT("packageType")))
		{
			return Fail(Error, TEXT("QV1017: missing Mod package type"));
		}
		FString PackageType;
		if (!Root.TryGetStringField(TEXT("packageType"), PackageType) || PackageType != TEXT("public"))
		{
			return Fail(Error, TEXT("QV1017: invalid Mod package type"));
		}

		// ReadIdentity skipped this key for translation-only packages. It may be missing or an
		// empty string, but any other value fails.
		if (Out.bTranslationOnly && Root.HasField(TEXT("entryClass"))
			&& (!Root.TryGetStringField(TEXT("entryClass"), Out.EntryClass) || !Out.EntryClass.IsEmpty()))
		{
			return Fail(Error, TEXT("QV2507: translation-only packages must be public and have no entry class"));
		}

		const FJsonArray* Versions = nullptr;
		if (!Root.TryGetArrayField(TEXT("supportedGameVersions"), Versions) || Versions->Num() < 1 || Versions->Num() > MaxGameVersions)
		{
			return Fail(Error, TEXT("QV1015: supportedGameVersions must contain 1-64 game versions"));
		}
		// At least one version is needed, and a repeated one is an error instead of being dropped.
		// The lookup is linear, which the limit of 64 entries keeps short.
		for (const TSharedPtr<FJsonValue>& Value : *Versions)
		{
			FString Version;
			if (!ElementString(Value, Version) || !IsGameVersionText(Version) || Out.SupportedGameVersions.Contains(Version))
			{
				return Fail(Error, TEXT("QV1015: invalid or duplicate game version"));
			}
			Out.SupportedGameVersions.Add(Version);
		}

		// All later ownership checks use this root, such as "/QV_" + digits + "/". It can be built
		// only after ReadIdentity has validated PluginName. The entry class must lie below it and
		// end in "_C", the suffix of a class generated from a Blueprint.
		NamespaceRoot = TEXT("/") + Out.PluginName + TEXT("/");
		if (!Out.bTranslationOnly
			&& (!Out.EntryClass.StartsWith(NamespaceRoot) || !Out.EntryClass.EndsWith(TEXT("_C")) || Out.EntryClass.Contains(TEXT(".."))))
		{
			return Fail(Error, TEXT("QV1009: entryClass must be a generated Blueprint class in the mod namespace"));
		}

		// The key must be present and false: a missing or non-boolean value gets its own message,
		// and true is refused for a cooked package.
		if (!Root.TryGetBoolField(TEXT("editableSource"), Out.bEditableSource))
		{
			return Fail(Error, TEXT("QV1010: editableSource must be boolean"));
		}
		if (Out.bEditableSource)
		{
			return Fail(Error, TEXT("QV1017: cooked runtime must contain no editable source"));
		}
		return true;
	}

	// Reads the payload list and matches it in both directions: each listed file must have an
	// accepted name, and the files that the package type and its translations need must be listed.
	// It relies on LocalizationPatches, which ReadLocalizationMetadata has filled before the
	// reader starts.
	bool FManifestReader::ReadPayloads()
	{
		const int32 Translations = Out.LocalizationPatches.Num();
		// Four fixed names are possible: content.pak, catalog.json, cover.png and override.pak.
		// From format 10 on, up to 64 map Paks join them, which gives 68. Each translation adds
		// one file, so a format 10 Mod with 3 translations may list 71.
		const int32 MaxFiles = Translations + (Out.FormatVersion >= 10 ? 68 : 4);
		const FJsonArray* Files = nullptr;
		if (!Root.TryGetArrayField(TEXT("files"), Files) || Files->Num() < (Out.bTranslationOnly ? 1 : 2) || Files->Num() > MaxFiles)
		{
			return Fail(Error, TEXT("QV1010: payload count differs from editableSource"));
		}

		TSet<FString> TranslationPayloads;
		for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
		{
			TranslationPayloads.Add(Patch.PayloadPath);
		}
		const FString BadPath = TEXT("QV1011: invalid/duplicate payload path or hash");
		for (const TSharedPtr<FJsonValue>& Value : *Files)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelPayload Payload;
			if (!RequireString(*Entry, TEXT("path"), Payload.Path, Error) || !RequireString(*Entry, TEXT("sha256"), Payload.Sha256, Error))
			{
				return false;
			}
			double Size = -1;
			if (!Entry->TryGetNumberField(TEXT("size"), Size) || !IsWholeNumber(Size, 0, MaxPayloadSize))
			{
				return Fail(Error, TEXT("QV1014: payload size must be a finite nonnegative integer within limits"));
			}
			Payload.Size = static_cast<int64>(Size);

			const FString& Path = Payload.Path;
			// "maps/" has 5 characters, the hash 64 and ".pak" 4, together 73. Only the shape is
			// checked here; ReadMapGroupsAndEvents later checks that the hash belongs to a
			// declared map.
			const bool bMapPak = Out.FormatVersion >= 10 && Path.Len() == 73 && Path.StartsWith(TEXT("maps/")) && Path.EndsWith(TEXT(".pak"))
				&& IsSha256Hex(Path.Mid(5, 64));
			// Paths are compared with a closed list instead of being parsed, so an unlisted folder
			// or file name fails. A translation-only package may carry its translations, the cover
			// and the catalog, but no Pak.
			bool bAccepted = TranslationPayloads.Contains(Path);
			if (!bAccepted && Out.bTranslationOnly)
			{
				bAccepted = Path == TEXT("cover.png") || Path == TEXT("catalog.json");
			}
			else if (!bAccepted)
			{
				bAccepted = bMapPak || Path == TEXT("content.pak") || Path == TEXT("catalog.json") || Path == TEXT("cover.png")
					|| Path == TEXT("override.pak");
			}
			if (!bAccepted || PayloadNames.Contains(Path) || !IsSha256Hex(Payload.Sha256))
			{
				return Fail(Error, BadPath);
			}
			PayloadNames.Add(Path);
			Out.Files.Add(MoveTemp(Payload));
		}

		if (!PayloadNames.Contains(TEXT("catalog.json")) || (!Out.bTranslationOnly && !PayloadNames.Contains(TEXT("content.pak"))))
		{
			return Fail(Error, TEXT("QV1010: required payload missing"));
		}
		// The loop above accepts translation files but does not demand them, so each declared
		// translation is looked up here.
		for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
		{
			if (!PayloadNames.Contains(Patch.PayloadPath))
			{
				return Fail(Error, TEXT("QV2507: declared translation payload missing"));
			}
		}
		if (Out.bTranslationOnly && Out.LocalizationPatches.Num() == 0)
		{
			return Fail(Error, TEXT("QV2507: translation-only package contains no translations"));
		}
		return true;
	}

	// Reads which host types, assets and maps the Mod uses, and the packages it overrides. All
	// four lists must exist, though they may be empty. ReadMembers, ReadMapGroupsAndEvents,
	// ReadRuntimeProofs and ReadOverridePackages build on what is checked here.
	bool FManifestReader::ReadHostUse()
	{
		const TSharedPtr<FJsonObject>* UsedHost = nullptr;
		if (!Root.TryGetObjectField(TEXT("usedHost"), UsedHost) || !UsedHost->IsValid())
		{
			return Fail(Error, TEXT("QV1110: missing usedHost compatibility record; rebuild the Mod"));
		}
		if (!QuorvelManifest::ReadStringList(**UsedHost, TEXT("types"), Out.UsedTypes)
			|| !QuorvelManifest::ReadStringList(**UsedHost, TEXT("assets"), Out.UsedAssets)
			|| !QuorvelManifest::ReadStringList(**UsedHost, TEXT("maps"), Out.UsedMaps)
			|| !QuorvelManifest::ReadStringList(Root, TEXT("overridePackages"), Out.OverridePackages))
		{
			return Fail(Error, TEXT("QV1110: invalid usedHost or override package list"));
		}
		// Both keys may be missing at this point, because formats before 9 do not need them;
		// ReadNetwork demands them from format 9 on.
		if (!QuorvelManifest::ReadIdentifierList(Root, TEXT("requiredCapabilities"), Out.RequiredCapabilities, 64, true)
			|| !QuorvelManifest::ReadIdentifierList(Root, TEXT("requiredRuntimeModules"), Out.RequiredRuntimeModules, 512, false))
		{
			return Fail(Error, TEXT("QV1120: invalid authoring capability or runtime module list"));
		}
		return true;
	}

	// Checks the replication schema against its declared digest. Before format 9 nothing is read,
	// and the digest and the schema keep their default values.
	bool FManifestReader::ReadNetwork()
	{
		if (Out.FormatVersion < 9)
		{
			return true;
		}
		const FString Incomplete = TEXT("QV1123: incomplete v9 networking metadata; re-export the Mod");
		const TSharedPtr<FJsonObject>* Network = nullptr;
		double Protocol = 0;
		if (!Root.HasField(TEXT("requiredCapabilities")) || !Root.HasField(TEXT("requiredRuntimeModules"))
			|| !Root.TryGetObjectField(TEXT("networkCompatibility"), Network) || !Network->IsValid()
			|| !(*Network)->TryGetNumberField(TEXT("protocol"), Protocol) || Protocol != 1.0
			|| !ReadRequired(**Network, TEXT("replicationDigest"), Out.ReplicationDigest) || !IsSha256Hex(Out.ReplicationDigest)
			|| !QuorvelManifest::ReadStringList(**Network, TEXT("replicationSchema"), Out.ReplicationSchema))
		{
			return Fail(Error, Incomplete);
		}
		// The digest covers the sorted entries, so the order in the JSON does not matter. The
		// order must be CodeUnitLess: the usual FString comparison ignores case and would join the
		// entries in another sequence, which gives another digest.
		Out.ReplicationSchema.Sort(CodeUnitLess);
		FString Schema;
		for (const FString& Entry : Out.ReplicationSchema)
		{
			// Entries are joined with a line feed after each one. If an entry could contain a line
			// break, the lists "a", "b" and "a\nb" would yield the same text and thus the same
			// digest.
			if (Entry.IsEmpty() || Entry.Contains(TEXT("\n")) || Entry.Contains(TEXT("\r")))
			{
				return Fail(Error, TEXT("QV1123: invalid replication schema entry"));
			}
			Schema += Entry;
			Schema += TEXT("\n");
		}
		if (QuorvelFiles::Sha256Text(Schema) != Out.ReplicationDigest)
		{
			return Fail(Error, TEXT("QV1123: replication schema digest differs"));
		}
		return true;
	}

	// Format 6 must have Slot patches, format 5 must not, and from format 7 on they are optional.
	// An array that is present needs 1 to 4096 entries.
	bool FManifestReader::ReadSlotPatches()
	{
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("slotPatches"), Patches))
		{
			return Out.FormatVersion != 6 || Fail(Error, TEXT("QV1112: Slot patch manifest has no patches"));
		}
		if (Out.FormatVersion < 6 || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, TEXT("QV1112: invalid Slot patch version or count"));
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelSlotPatchReference Patch;
			// The patch asset must belong to the Mod, while the skeleton must lie in a package
			// that the game's policy allows. Targets admits each skeleton once, so one Mod cannot
			// patch the same skeleton twice.
			if (!ReadRequired(*Entry, TEXT("assetPath"), Patch.AssetPath) || !ReadRequired(*Entry, TEXT("skeletonPath"), Patch.SkeletonPath)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.AssetPath, NamespaceRoot) || !FPackageName::IsValidObjectPath(Patch.SkeletonPath)
				|| Targets.Contains(Patch.SkeletonPath) || !InPolicy(Patch.SkeletonPath))
			{
				return Fail(Error, TEXT("QV1112: invalid or unapproved skeleton Slot patch"));
			}
			Targets.Add(Patch.SkeletonPath);
			Out.SlotPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	// Before format 7 the mere presence of either key is an error. From then on a Mod with content
	// needs a name map asset of its own even if it has no Socket patches, and the patch list may
	// be missing or empty.
	bool FManifestReader::ReadSocketPatches()
	{
		if (Out.FormatVersion < 7)
		{
			if (Root.HasField(TEXT("socketPatches")) || Root.HasField(TEXT("nameMapAsset")))
			{
				return Fail(Error, TEXT("QV1113: namespaced additions require manifest v7"));
			}
			return true;
		}
		if (!Out.bTranslationOnly
			&& (!ReadRequired(Root, TEXT("nameMapAsset"), Out.NameMapAsset) || !QuorvelManifest::IsOwnedObjectPath(Out.NameMapAsset, NamespaceRoot)))
		{
			return Fail(Error, TEXT("QV1113: missing or foreign Mod name map"));
		}
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("socketPatches"), Patches))
		{
			return true;
		}
		if (Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, TEXT("QV1113: too many Socket patches"));
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelSocketPatchReference Patch;
			if (!ReadRequired(*Entry, TEXT("assetPath"), Patch.AssetPath) || !ReadRequired(*Entry, TEXT("targetPath"), Patch.TargetPath)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.AssetPath, NamespaceRoot) || !FPackageName::IsValidObjectPath(Patch.TargetPath)
				|| Targets.Contains(Patch.TargetPath) || !InPolicy(Patch.TargetPath))
			{
				return Fail(Error, TEXT("QV1113: invalid or unapproved Socket patch"));
			}
			Targets.Add(Patch.TargetPath);
			Out.SocketPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	// Reads the references to Blueprint function patches. A present array needs format 8 or later
	// and at least one entry. ReadAsyncPatches later accepts only patch assets that were stored
	// here.
	bool FManifestReader::ReadFunctionPatches()
	{
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("functionPatches"), Patches))
		{
			return true;
		}
		if (Out.FormatVersion < 8 || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, TEXT("QV1114: invalid Blueprint function patch version or count"));
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelFunctionPatchReference Patch;
			// Beyond the ownership, policy and duplicate checks, the target must end in "_C",
			// because a function patch addresses the generated class and not the Blueprint asset.
			if (!ReadRequired(*Entry, TEXT("assetPath"), Patch.AssetPath) || !ReadRequired(*Entry, TEXT("targetClassPath"), Patch.TargetClassPath)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.AssetPath, NamespaceRoot)
				|| !FPackageName::IsValidObjectPath(Patch.TargetClassPath) || !Patch.TargetClassPath.EndsWith(TEXT("_C"))
				|| Targets.Contains(Patch.TargetClassPath) || !InPolicy(Patch.TargetClassPath))
			{
				return Fail(Error, TEXT("QV1114: invalid or unapproved Blueprint function patch"));
			}
			Targets.Add(Patch.TargetClassPath);
			Out.FunctionPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	bool FManifestReader::ReadDataPatches()
	{
		// The test for the key comes before the test for its type, so a "dataPatches" value that
		// is not an array fails instead of counting as absent.
		if (!Root.HasField(TEXT("dataPatches")))
		{
			return true;
		}
		const FJsonArray* Patches = nullptr;
		if (Out.FormatVersion < 9 || !Root.TryGetArrayField(TEXT("dataPatches"), Patches) || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, TEXT("QV1119: invalid Data Table patch version or count"));
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelDataPatchReference Patch;
			if (!ReadRequired(*Entry, TEXT("assetPath"), Patch.AssetPath) || !ReadRequired(*Entry, TEXT("targetTablePath"), Patch.TargetTablePath)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.AssetPath, NamespaceRoot)
				|| !FPackageName::IsValidObjectPath(Patch.TargetTablePath) || Targets.Contains(Patch.TargetTablePath)
				|| !InPolicy(Patch.TargetTablePath))
			{
				return Fail(Error, TEXT("QV1119: invalid or unapproved Data Table patch"));
			}
			Targets.Add(Patch.TargetTablePath);
			Out.DataPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	bool FManifestReader::ReadMembers()
	{
		// ReadHostUse has already established that "usedHost" is an object, so this step must run
		// after it. The members are read for all formats, and the array must exist even when it is
		// empty.
		const TSharedPtr<FJsonObject>& UsedHost = Root.GetObjectField(TEXT("usedHost"));
		const FJsonArray* Members = nullptr;
		if (!UsedHost.IsValid() || !UsedHost->TryGetArrayField(TEXT("members"), Members) || Members->Num() > MaxMembers)
		{
			return Fail(Error, TEXT("QV1110: invalid usedHost members"));
		}
		Out.UsedMembers.Reserve(Members->Num());
		for (const TSharedPtr<FJsonValue>& Value : *Members)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelUsedMember Member;
			// The kind decides how a member is to be understood, so only "function" and "property"
			// are accepted; the signature is stored as text and is not parsed here.
			if (!ReadRequired(*Entry, TEXT("classPath"), Member.ClassPath) || !ReadRequired(*Entry, TEXT("name"), Member.Name)
				|| !ReadRequired(*Entry, TEXT("kind"), Member.Kind) || !ReadRequired(*Entry, TEXT("signature"), Member.Signature)
				|| (Member.Kind != TEXT("function") && Member.Kind != TEXT("property")))
			{
				return Fail(Error, TEXT("QV1110: malformed usedHost member"));
			}
			Out.UsedMembers.Add(MoveTemp(Member));
		}
		return true;
	}

	// Reads the map override groups and the used host events that format 10 introduced. It needs
	// OverridePackages from ReadHostUse and PayloadNames from ReadPayloads. It leaves
	// GroupPackages for ReadOverridePackages and EventIds for ReadAsyncPatches.
	bool FManifestReader::ReadMapGroupsAndEvents()
	{
		if (Out.FormatVersion < 10)
		{
			return true;
		}
		const TSharedPtr<FJsonObject>& UsedHost = Root.GetObjectField(TEXT("usedHost"));
		const FJsonArray* Groups = nullptr;
		const FJsonArray* Events = nullptr;
		if (!Root.TryGetArrayField(TEXT("mapOverrideGroups"), Groups) || Groups->Num() > MaxMapGroups || !UsedHost.IsValid()
			|| !UsedHost->TryGetArrayField(TEXT("events"), Events) || Events->Num() > MaxEvents)
		{
			return Fail(Error, TEXT("QV1124: missing v10 event or map metadata"));
		}

		TSet<FString> Overrides;
		for (const FString& Package : Out.OverridePackages)
		{
			Overrides.Add(Package);
		}
		const FString BadGroup = TEXT("QV1124: invalid or unapproved map group");
		for (const TSharedPtr<FJsonValue>& Value : *Groups)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelMapOverrideGroup Group;
			if (!ReadRequired(*Entry, TEXT("mapPath"), Group.MapPath) || !ReadRequired(*Entry, TEXT("payloadPath"), Group.PayloadPath)
				|| !QuorvelManifest::ReadStringList(*Entry, TEXT("packages"), Group.Packages))
			{
				return Fail(Error, BadGroup);
			}
			// This set holds the current group alone. Generated packages must have their parent
			// map in the same group, so GroupPackages, which spans all groups, would be too wide
			// for that check.
			TSet<FString> ThisGroup;
			for (const FString& Package : Group.Packages)
			{
				ThisGroup.Add(Package);
			}
			// The Pak's name is computed from the map path, so a group cannot point to the Pak of
			// another map. The map must be allowed by the policy and be one of the group's own
			// packages, and a Pak may serve only one group.
			if (Group.Packages.Num() == 0 || !Policy.Contains(Group.MapPath)
				|| Group.PayloadPath != TEXT("maps/") + QuorvelFiles::Sha256Text(Group.MapPath) + TEXT(".pak")
				|| !PayloadNames.Contains(Group.PayloadPath) || GroupPayloads.Contains(Group.PayloadPath) || !ThisGroup.Contains(Group.MapPath))
			{
				return Fail(Error, BadGroup);
			}
			for (const FString& Package : Group.Packages)
			{
				// A package is authorized by the policy itself or as generated content below an
				// allowed map of this group. It must also appear in overridePackages and in no
				// earlier group. ReadOverridePackages counts on both rules when it compares the
				// two totals.
				const bool bAuthorized = Policy.Contains(Package) || IsGeneratedBelow(Package, Policy, ThisGroup);
				if (!bAuthorized || !FPackageName::IsValidLongPackageName(Package) || !Overrides.Contains(Package) || GroupPackages.Contains(Package))
				{
					return Fail(Error, TEXT("QV1124: map group contains an unauthorized or overlapping package: ") + Package);
				}
				GroupPackages.Add(Package);
			}
			GroupPayloads.Add(Group.PayloadPath);
			Out.MapOverrideGroups.Add(MoveTemp(Group));
		}
		// The groups were checked against the payloads above; this is the opposite direction,
		// which finds a map Pak that no group claims.
		for (const FString& Payload : PayloadNames)
		{
			if (Payload.StartsWith(TEXT("maps/")) && !GroupPayloads.Contains(Payload))
			{
				return Fail(Error, TEXT("QV1124: undeclared map Pak"));
			}
		}

		for (const TSharedPtr<FJsonValue>& Value : *Events)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelUsedEvent Event;
			// An event is named by a path below "/Game/", and an id may occur once, even if the
			// signatures differ.
			if (!ReadRequired(*Entry, TEXT("eventId"), Event.EventId) || !ReadRequired(*Entry, TEXT("signature"), Event.Signature)
				|| EventIds.Contains(Event.EventId) || !Event.EventId.StartsWith(TEXT("/Game/")) || Event.EventId.Contains(TEXT("..")))
			{
				return Fail(Error, TEXT("QV1124: invalid used host event"));
			}
			EventIds.Add(Event.EventId);
			Out.UsedEvents.Add(MoveTemp(Event));
		}
		return true;
	}

	// Checks one build's proof and appends it to the manifest only after all its parts pass.
	// Targets belongs to the caller and spans all proofs, so "Game" and "Server" can each occur
	// once. The contract id must equal the manifest's own HostContract.
	bool FManifestReader::ReadProof(const FJsonObject& Proof, TSet<FString>& Targets)
	{
		const FString Invalid = TEXT("QV1127: invalid or duplicate runtime proof");
		FQuorvelCapabilityProofInfo Info;
		if (!ReadRequired(Proof, TEXT("target"), Info.Target) || (Info.Target != TEXT("Game") && Info.Target != TEXT("Server"))
			|| Targets.Contains(Info.Target) || !ReadRequired(Proof, TEXT("contractId"), Info.ContractId) || Info.ContractId != Out.HostContract
			|| !ReadRequired(Proof, TEXT("pluginSourceSha256"), Info.PluginSourceSha256) || !IsSha256Hex(Info.PluginSourceSha256)
			|| !ReadRequired(Proof, TEXT("executableSha256"), Info.ExecutableSha256) || !IsSha256Hex(Info.ExecutableSha256)
			|| !QuorvelManifest::ReadStringList(Proof, TEXT("linkedModules"), Info.LinkedModules) || Info.LinkedModules.Num() > 512
			|| !QuorvelManifest::ReadStringList(Proof, TEXT("enabledPlugins"), Info.EnabledPlugins) || Info.EnabledPlugins.Num() > 128)
		{
			return Fail(Error, Invalid);
		}
		for (const FString& Module : Info.LinkedModules)
		{
			if (!QuorvelFiles::IsModuleName(Module))
			{
				return Fail(Error, TEXT("QV1127: invalid proof module name"));
			}
		}
		TSet<FString> Plugins;
		for (const FString& Plugin : Info.EnabledPlugins)
		{
			if (!QuorvelFiles::IsModuleName(Plugin))
			{
				return Fail(Error, TEXT("QV1127: invalid proof plugin name"));
			}
			Plugins.Add(Plugin);
		}

		const FJsonArray* Evidence = nullptr;
		// Equal counts, unique evidence names and the rule that each name is an enabled plugin
		// together give exactly one piece of evidence per plugin. With plugins A and B, evidence
		// for A twice has the right count but fails as a duplicate.
		if (!Proof.TryGetArrayField(TEXT("pluginEvidence"), Evidence) || Evidence->Num() != Info.EnabledPlugins.Num())
		{
			return Fail(Error, TEXT("QV1127: incomplete plugin build evidence"));
		}
		TSet<FString> EvidenceNames;
		for (const TSharedPtr<FJsonValue>& Value : *Evidence)
		{
			const TSharedPtr<FJsonObject>* Entry = nullptr;
			FQuorvelPluginBuildProof Build;
			// The version is read without ReadRequired because an empty text is allowed, up to 128
			// characters; the name and the descriptor hash must not be empty.
			if (!Value.IsValid() || !Value->TryGetObject(Entry) || !Entry->IsValid() || !ReadRequired(**Entry, TEXT("name"), Build.Name)
				|| !Plugins.Contains(Build.Name) || EvidenceNames.Contains(Build.Name) || !(*Entry)->TryGetStringField(TEXT("version"), Build.Version)
				|| Build.Version.Len() > 128 || !ReadRequired(**Entry, TEXT("descriptorSha256"), Build.DescriptorSha256)
				|| !IsSha256Hex(Build.DescriptorSha256))
			{
				return Fail(Error, TEXT("QV1127: invalid plugin version/descriptor proof"));
			}
			EvidenceNames.Add(Build.Name);
			Info.PluginEvidence.Add(MoveTemp(Build));
		}

		TSet<FString> Linked;
		for (const FString& Module : Info.LinkedModules)
		{
			Linked.Add(Module);
		}
		// Each proof has to link all required modules on its own. A module found in the Game proof
		// but not in the Server proof still fails the manifest.
		for (const FString& Module : Out.RequiredRuntimeModules)
		{
			if (!Linked.Contains(Module))
			{
				return Fail(Error, TEXT("QV1127: runtime proof lacks required module: ") + Module);
			}
		}
		Targets.Add(Info.Target);
		Out.RuntimeCapabilityProofs.Add(MoveTemp(Info));
		return true;
	}

	bool FManifestReader::ReadRuntimeProofs()
	{
		// Older formats must not carry either key, so that a manifest cannot declare data that its
		// format does not define.
		if (Out.FormatVersion < 11)
		{
			if (Root.HasField(TEXT("runtimeCapabilityProofs")) || Root.HasField(TEXT("asyncExecutionPatches")))
			{
				return Fail(Error, TEXT("QV1127: new execution and proof metadata requires manifest v11"));
			}
			return true;
		}
		const FJsonArray* Proofs = nullptr;
		const FJsonArray* Async = nullptr;
		// A Mod with content needs one or two proofs, and a translation-only Mod may have none.
		// The async array must exist in both cases, though it may be empty.
		if (!Root.TryGetArrayField(TEXT("runtimeCapabilityProofs"), Proofs) || Proofs->Num() < (Out.bTranslationOnly ? 0 : 1) || Proofs->Num() > 2
			|| !Root.TryGetArrayField(TEXT("asyncExecutionPatches"), Async) || Async->Num() > MaxAsyncPatches)
		{
			return Fail(Error, TEXT("QV1127: missing v11 runtime proof or async metadata"));
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Proofs)
		{
			const TSharedPtr<FJsonObject>* Proof = nullptr;
			if (!Value.IsValid() || !Value->TryGetObject(Proof) || !Proof->IsValid())
			{
				return Fail(Error, TEXT("QV1127: invalid or duplicate runtime proof"));
			}
			if (!ReadProof(**Proof, Targets))
			{
				return false;
			}
		}
		// A single Server proof is not enough. As soon as there is a proof, even in a
		// translation-only package, one of them must be for Game.
		if (!(Out.bTranslationOnly && Proofs->Num() == 0) && !Targets.Contains(TEXT("Game")))
		{
			return Fail(Error, TEXT("QV1127: actual Game runtime proof is required; Server is optional"));
		}
		return ReadAsyncPatches(*Async);
	}

	// Checks that each async entry refers to things declared earlier: its patch asset in
	// FunctionPatches and its event in EventIds. The executor must be a generated class in the
	// Mod's own namespace.
	bool FManifestReader::ReadAsyncPatches(const FJsonArray& Entries)
	{
		TSet<FString> PatchAssets;
		for (const FQuorvelFunctionPatchReference& Patch : Out.FunctionPatches)
		{
			PatchAssets.Add(Patch.AssetPath);
		}
		TSet<FString> Keys;
		for (const TSharedPtr<FJsonValue>& Value : Entries)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelAsyncExecutionReference Patch;
			if (!ReadRequired(*Entry, TEXT("patchAsset"), Patch.PatchAsset) || !ReadRequired(*Entry, TEXT("functionName"), Patch.FunctionName)
				|| Patch.FunctionName.Len() > 128 || !ReadRequired(*Entry, TEXT("eventId"), Patch.EventId)
				|| !ReadRequired(*Entry, TEXT("executorClass"), Patch.ExecutorClass)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.ExecutorClass, NamespaceRoot) || !Patch.ExecutorClass.EndsWith(TEXT("_C"))
				|| !PatchAssets.Contains(Patch.PatchAsset) || !EventIds.Contains(Patch.EventId))
			{
				return Fail(Error, TEXT("QV1128: undeclared or foreign async execution patch"));
			}
			// Reading the first character is valid because ReadRequired has refused an empty name.
			// Names are ASCII letters, digits and underscores without a leading digit: "Open_2"
			// passes and "2Open" fails.
			bool bNameOk = !IsAsciiDigit(Patch.FunctionName[0]);
			for (TCHAR Char : Patch.FunctionName)
			{
				bNameOk = bNameOk && (IsAsciiLetter(Char) || IsAsciiDigit(Char) || Char == '_');
			}
			if (!bNameOk)
			{
				return Fail(Error, TEXT("QV1128: invalid async function name"));
			}
			// One patch asset may hold several functions, so the asset and the function together
			// must be unique, not either of them alone.
			const FString Key = Patch.PatchAsset + TEXT("::") + Patch.FunctionName;
			if (Keys.Contains(Key))
			{
				return Fail(Error, TEXT("QV1128: duplicate async patch"));
			}
			Keys.Add(Key);
			Out.AsyncExecutionPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	bool FManifestReader::ReadOverridePackages()
	{
		const int32 GroupCount = GroupPackages.Num();
		// Each group package is also an override package and no list has duplicates, so a larger
		// override list means that some packages lie outside the map Paks. Those need
		// override.pak: with 5 overrides and 3 in groups, 2 remain and the file must be listed.
		// With 3 and 3 it must not be. Before format 10 the group count is 0, so any override
		// needs it.
		if (PayloadNames.Contains(TEXT("override.pak")) != (Out.OverridePackages.Num() > GroupCount))
		{
			return Fail(Error, TEXT("QV1111: override package list and payload differ"));
		}
		// Generated packages need not be in the policy; they pass because their map group has
		// already authorized them. "/Script/" names compiled code modules and is refused even if
		// the policy contains it.
		for (const FString& Package : Out.OverridePackages)
		{
			if (!FPackageName::IsValidLongPackageName(Package) || Package.StartsWith(TEXT("/Script/"))
				|| !(Policy.Contains(Package) || GroupPackages.Contains(Package)))
			{
				return Fail(Error, TEXT("QV1111: override path not allowed by this game: ") + Package);
			}
		}
		return true;
	}

	bool FManifestReader::CheckTranslationContributions()
	{
		if (!Out.bTranslationOnly)
		{
			return true;
		}
		// This comes last because it judges the filled manifest instead of the JSON, so every list
		// must have been read. A new kind of gameplay contribution has to be added to this
		// condition, or translation-only packages could carry it.
		const bool bEmpty = Out.UsedTypes.Num() == 0 && Out.UsedMembers.Num() == 0 && Out.UsedAssets.Num() == 0 && Out.UsedMaps.Num() == 0
			&& Out.OverridePackages.Num() == 0 && Out.SlotPatches.Num() == 0 && Out.SocketPatches.Num() == 0 && Out.FunctionPatches.Num() == 0
			&& Out.DataPatches.Num() == 0 && Out.MapOverrideGroups.Num() == 0 && Out.AsyncExecutionPatches.Num() == 0
			&& Out.UsedEvents.Num() == 0 && Out.ReplicationSchema.Num() == 0 && Out.RequiredCapabilities.Num() == 0
			&& Out.RequiredRuntimeModules.Num() == 0;
		return bEmpty || Fail(Error, TEXT("QV2507: translation-only package contains gameplay contributions"));
	}

	// Reads the "dependencies" or "conflicts" list into Into.
	bool ReadDependencyList(const FJsonObject& Root, const TCHAR* Key, bool bConflicts, FQuorvelManifest& Out, bool bRanges, FString& OutError)
	{
		if (!Root.HasField(Key))
		{
			return true;
		}
		const FJsonArray* Entries = nullptr;
		// Conflicts belong to the format with version ranges. Without ranges the key may still be
		// present, but only as an empty list.
		if (!Root.TryGetArrayField(Key, Entries) || Entries->Num() > MaxDependencies || (bConflicts && !bRanges && Entries->Num() > 0))
		{
			return Fail(OutError, TEXT("QV1012: invalid dependency/conflict list"));
		}
		TMap<FString, FString>& Into = bConflicts ? Out.Conflicts : Out.Dependencies;
		for (const TSharedPtr<FJsonValue>& Value : *Entries)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FString Id;
			FString Version;
			if (!RequireString(*Entry, TEXT("id"), Id, OutError) || !RequireString(*Entry, TEXT("version"), Version, OutError))
			{
				return false;
			}
			bool bOptional = false;
			// A missing "optional" means required. Without ranges, false is accepted and true is
			// not. In a conflict the key itself is an error, whatever its value.
			const bool bOptionalOk = !Entry->HasField(TEXT("optional"))
				|| (Entry->TryGetBoolField(TEXT("optional"), bOptional) && !bConflicts && (bRanges || !bOptional));
			const bool bVersionOk = bRanges ? QuorvelVersions::IsValidRange(Version) : QuorvelFiles::IsVersion(Version);
			// The comparison with Out.Id catches a Mod that names itself, so the id must have been
			// read before. Into is not cleared here, so entries from an earlier call would count
			// as duplicates.
			if (!bOptionalOk || !QuorvelFiles::IsId(Id) || Id == Out.Id || Into.Contains(Id) || !bVersionOk)
			{
				return Fail(OutError, TEXT("QV1013: invalid, duplicate or self dependency/conflict"));
			}
			Into.Add(Id, Version);
			if (bOptional)
			{
				Out.OptionalDependencies.Add(Id);
			}
		}
		return true;
	}
}

bool QuorvelManifest::IsOwnedObjectPath(const FString& Path, const FString& NamespaceRoot)
{
	if (NamespaceRoot.IsEmpty() || !Path.StartsWith(NamespaceRoot) || Path.Contains(TEXT("..")) || Path.Contains(TEXT(":")))
	{
		return false;
	}
	// The Mod's root is replaced by "/Game/" so that the engine's check of the path's form does
	// not depend on the Mod's root being mounted: "/QV_AB/Patches/P.P" is tested as
	// "/Game/Patches/P.P". The colon refused above would name an object inside another object.
	return FPackageName::IsValidObjectPath(TEXT("/Game/") + Path.RightChop(NamespaceRoot.Len()));
}

bool QuorvelManifest::ReadStringList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList)
{
	const FJsonArray* Values = nullptr;
	if (!Object.TryGetArrayField(Key, Values) || Values->Num() > MaxStringListEntries)
	{
		return false;
	}
	// Entries already in OutList count as seen, so a call on a filled list appends to it and
	// refuses repeats across both. Empty strings are accepted; callers that cannot use them check
	// for themselves. On failure the entries before the bad one stay in OutList.
	TSet<FString> Seen;
	for (const FString& Existing : OutList)
	{
		Seen.Add(Existing);
	}
	OutList.Reserve(OutList.Num() + Values->Num());
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		FString Text;
		if (!ElementString(Value, Text) || Text.Len() > MaxRequiredString || Seen.Contains(Text))
		{
			return false;
		}
		Seen.Add(Text);
		OutList.Add(MoveTemp(Text));
	}
	return true;
}

bool QuorvelManifest::ReadIdentifierList(const FJsonObject& Root, const FString& Key, TArray<FString>& OutList, int32 MaxCount, bool bCapabilityIds)
{
	// A missing key is a success and leaves the list as it was; callers that need the key must
	// test for it themselves.
	if (!Root.HasField(Key))
	{
		return true;
	}
	if (!ReadStringList(Root, Key, OutList) || OutList.Num() > MaxCount)
	{
		return false;
	}
	// Capability ids use lower-case letters, digits and "-" with up to 64 characters; module names
	// use letters of both cases, digits and "_" with up to 128. Both must begin with a letter, so
	// "nav-2" is a valid capability id and "2-nav" is not.
	const int32 MaxLength = bCapabilityIds ? 64 : 128;
	for (const FString& Entry : OutList)
	{
		if (Entry.IsEmpty() || Entry.Len() > MaxLength)
		{
			return false;
		}
		for (int32 Index = 0; Index < Entry.Len(); ++Index)
		{
			const TCHAR Char = Entry[Index];
			const bool bLetter = bCapabilityIds ? (Char >= 'a' && Char <= 'z') : IsAsciiLetter(Char);
			const bool bOther = IsAsciiDigit(Char) || Char == (bCapabilityIds ? TCHAR('-') : TCHAR('_'));
			if (!(bLetter || (Index > 0 && bOther)))
			{
				return false;
			}
		}
	}
	return true;
}

bool QuorvelManifest::ReadDependencies(const TSharedPtr<FJsonObject>& Root, FQuorvelManifest& Out, bool bRanges, FString& OutError)
{
	if (!Root.IsValid())
	{
		return Fail(OutError, TEXT("QV1012: invalid dependency/conflict list"));
	}
	// Conflicts are read only if the dependencies were valid, so the error text describes the
	// first bad list.
	return ReadDependencyList(*Root, TEXT("dependencies"), false, Out, bRanges, OutError)
		&& ReadDependencyList(*Root, TEXT("conflicts"), true, Out, bRanges, OutError);
}

bool FQuorvelManifest::IsSessionFormat(int32 FormatVersion)
{
	// One unsigned comparison covers both bounds and accepts formats 9, 10 and 11. 11 gives 2 and
	// passes, 12 gives 3 and fails, and 8 wraps around to 4294967295 and fails too.
	return static_cast<uint32>(FormatVersion) - 9u < 3u;
}

// Reads the Mod type and the translation references, for packages and source projects alike. It
// must run before the other checks, because bTranslationOnly decides whether an entry class is
// needed and LocalizationPatches decides which payloads are accepted.
bool FQuorvelManifest::ReadLocalizationMetadata(TSharedPtr<FJsonObject> Root, FQuorvelManifest& Out, FString& OutError)
{
	if (!Root.IsValid())
	{
		return Fail(OutError, TEXT("QV2506: missing localization metadata object"));
	}
	// These fields are reset here, so a call on a used manifest does not mix old translations with
	// new ones. A missing "modType" leaves the Mod a content Mod.
	Out.bTranslationOnly = false;
	Out.LocalizationPatches.Empty();
	Out.LocalizationDefaultCulture.Empty();

	if (Root->HasField(TEXT("modType")))
	{
		FString Type;
		if (!Root->TryGetStringField(TEXT("modType"), Type) || (Type != TEXT("content") && Type != TEXT("translation")))
		{
			return Fail(OutError, TEXT("QV2506: unknown Mod type"));
		}
		Out.bTranslationOnly = Type == TEXT("translation");
	}

	if (Root->HasField(TEXT("localizationPatches")))
	{
		const FJsonArray* Patches = nullptr;
		if (!Root->TryGetArrayField(TEXT("localizationPatches"), Patches) || Patches->Num() > MaxLocalizationPatches)
		{
			return Fail(OutError, TEXT("QV2506: invalid localization patch count"));
		}
		for (const TSharedPtr<FJsonValue>& Value : *Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelLocalizationPatchReference Patch;
			// The payload path is fixed by the culture: "de" must use "Translations/de.json".
			// Unique cultures therefore also give unique payload paths.
			bool bOk = ReadRequired(*Entry, TEXT("culture"), Patch.Culture) && ReadRequired(*Entry, TEXT("payloadPath"), Patch.PayloadPath)
				&& QuorvelLocalization::IsCulture(Patch.Culture)
				&& Patch.PayloadPath == TEXT("Translations/") + Patch.Culture + TEXT(".json");
			for (const FQuorvelLocalizationPatchReference& Earlier : Out.LocalizationPatches)
			{
				bOk = bOk && Earlier.Culture != Patch.Culture;
			}
			if (!bOk)
			{
				return Fail(OutError, TEXT("QV2506: invalid or duplicate localization culture/payload path"));
			}
			Out.LocalizationPatches.Add(MoveTemp(Patch));
		}
	}

	if (Root->HasField(TEXT("localizationDefaultCulture")))
	{
		// Stays false when the value is not a string, is not a culture or matches none of the
		// patches read above, so all three cases share one error. The patches must be read first
		// for this lookup.
		bool bDeclared = false;
		if (Root->TryGetStringField(TEXT("localizationDefaultCulture"), Out.LocalizationDefaultCulture)
			&& QuorvelLocalization::IsCulture(Out.LocalizationDefaultCulture))
		{
			for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
			{
				bDeclared = bDeclared || Patch.Culture == Out.LocalizationDefaultCulture;
			}
		}
		if (!bDeclared)
		{
			return Fail(OutError, TEXT("QV2506: default localization culture has no declared payload"));
		}
	}
	return true;
}

bool FQuorvelManifest::Read(const FString& ManifestPath, FQuorvelManifest& Out, FString& OutError, const TArray<FString>* OverridePolicy)
{
	// Without a policy argument the list comes from the settings object, which is read on the game
	// thread only. A caller on another thread has to pass its own list, and that list must stay
	// alive during the call.
	checkf(OverridePolicy || IsInGameThread(), TEXT("FQuorvelManifest::Read without an override policy may only be called on the game thread"));
	Out = FQuorvelManifest();
	const TArray<FString>& Policy = OverridePolicy ? *OverridePolicy : GetDefault<UQuorvelSettings>()->AllowedOverridePackages;

	TSharedPtr<FJsonObject> Root;
	if (!QuorvelFiles::ReadJson(ManifestPath, MaxManifestBytes, Root, OutError, &Out.ManifestSha256, nullptr)
		|| !ReadLocalizationMetadata(Root, Out, OutError))
	{
		return false;
	}

	FManifestReader Reader(*Root, Out, OutError, Policy);
	// The chain stops at the first failing step, and its order carries the dependencies: the
	// identity gives the namespace for the patches, the payloads and host lists precede the map
	// groups, function patches and events precede the async entries, and the map groups precede
	// the override check. Version ranges in dependencies start with format 9.
	return Reader.ReadVersions() && Reader.ReadIdentity() && Reader.ReadPackageKeys() && Reader.ReadPayloads() && Reader.ReadHostUse()
		&& Reader.ReadNetwork() && Reader.ReadSlotPatches() && Reader.ReadSocketPatches() && Reader.ReadFunctionPatches()
		&& Reader.ReadDataPatches() && Reader.ReadMembers() && Reader.ReadMapGroupsAndEvents() && Reader.ReadRuntimeProofs()
		&& Reader.ReadOverridePackages() && QuorvelManifest::ReadDependencies(Root, Out, Out.FormatVersion >= 9, OutError)
		&& Reader.CheckTranslationContributions();
}

// Reads an author project, which has its own format number 4. It stores no FormatVersion and reads
// no files, patches or proofs, so those fields keep their defaults and the result is not a full
// package manifest.
bool FQuorvelManifest::ReadSource(const FString& Path, FQuorvelManifest& Out, FString& OutError)
{
	Out = FQuorvelManifest();
	TSharedPtr<FJsonObject> Root;
	if (!QuorvelFiles::ReadJson(Path, MaxManifestBytes, Root, OutError, &Out.ManifestSha256, nullptr)
		|| !ReadLocalizationMetadata(Root, Out, OutError))
	{
		return false;
	}
	const FJsonObject& Project = *Root;
	const FString OldProject = TEXT("QV1007: invalid single-file .umod author project; old packages must be recreated");

	double Format = 0;
	if (!Project.TryGetNumberField(TEXT("formatVersion"), Format) || Format != 4.0)
	{
		return Fail(OutError, OldProject);
	}
	FString GuidText;
	if (!RequireString(Project, TEXT("guid"), GuidText, OutError))
	{
		return false;
	}
	if (!FGuid::Parse(GuidText, Out.Guid) || !Out.Guid.IsValid())
	{
		return Fail(OutError, OldProject);
	}
	const FString Digits = GuidDigits(Out.Guid);
	FString Namespace;
	if (!RequireString(Project, TEXT("namespace"), Namespace, OutError))
	{
		return false;
	}
	// As in a package, the namespace and the id must both follow from the GUID. The namespace is
	// kept in a local until the remaining keys are read and then becomes PluginName, since a
	// project has no key for that.
	if (Namespace != TEXT("QV_") + Digits)
	{
		return Fail(OutError, OldProject);
	}
	if (!RequireString(Project, TEXT("id"), Out.Id, OutError))
	{
		return false;
	}
	if (Out.Id != TEXT("mod.") + Digits)
	{
		return Fail(OutError, OldProject);
	}
	if (!RequireString(Project, TEXT("name"), Out.Name, OutError) || !RequireString(Project, TEXT("authorName"), Out.AuthorName, OutError)
		|| !RequireString(Project, TEXT("version"), Out.Version, OutError)
		|| (!Out.bTranslationOnly && !RequireString(Project, TEXT("entryClass"), Out.EntryClass, OutError))
		|| !RequireString(Project, TEXT("gameId"), Out.GameId, OutError) || !RequireString(Project, TEXT("hostContract"), Out.HostContract, OutError)
		|| !RequireString(Project, TEXT("engineVersion"), Out.EngineVersion, OutError)
		|| !RequireString(Project, TEXT("cookProfile"), Out.CookProfile, OutError))
	{
		return false;
	}
	double Api = 0;
	if (!Project.TryGetNumberField(TEXT("apiVersion"), Api) || !IsWholeNumber(Api, 1, 2147483647.0))
	{
		return Fail(OutError, OldProject);
	}
	Out.PluginName = Namespace;
	Out.ApiVersion = static_cast<int32>(Api);

	// A content project needs a class below its own namespace that ends in "_C". A translation
	// project may omit the key or leave it empty; a value of another type or with text in it
	// fails.
	bool bEntryOk = true;
	if (!Out.bTranslationOnly)
	{
		bEntryOk = Out.EntryClass.StartsWith(TEXT("/") + Out.PluginName + TEXT("/")) && Out.EntryClass.EndsWith(TEXT("_C"));
	}
	else if (Project.HasField(TEXT("entryClass")))
	{
		bEntryOk = Project.TryGetStringField(TEXT("entryClass"), Out.EntryClass) && Out.EntryClass.IsEmpty();
	}
	if (!QuorvelFiles::IsId(Out.GameId) || !QuorvelFiles::IsVersion(Out.Version) || !QuorvelFiles::IsPluginName(Out.PluginName)
		|| !IsSha256Hex(Out.HostContract) || !bEntryOk)
	{
		return Fail(OutError, TEXT("QV1008: invalid author project compatibility or entry class"));
	}

	const FJsonArray* Versions = nullptr;
	if (!Project.TryGetArrayField(TEXT("supportedGameVersions"), Versions) || Versions->Num() < 1 || Versions->Num() > MaxGameVersions)
	{
		return Fail(OutError, TEXT("QV1015: missing supported game versions"));
	}
	for (const TSharedPtr<FJsonValue>& Value : *Versions)
	{
		FString Version;
		if (!ElementString(Value, Version) || !IsGameVersionText(Version) || Out.SupportedGameVersions.Contains(Version))
		{
			return Fail(OutError, TEXT("QV1015: invalid supported game version"));
		}
		Out.SupportedGameVersions.Add(Version);
	}
	// Projects always use version ranges, so conflicts and optional dependencies are available
	// here whatever the package format.
	return QuorvelManifest::ReadDependencies(Root, Out, true, OutError);
}
