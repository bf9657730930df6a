/*
 * Turns a manifest file into an FQuorvelManifest, refusing it at the first rule it breaks. Read
 * parses the JSON, takes the localization metadata and then runs the FReader steps in a fixed
 * order over one shared Root, Out and Error. Later steps depend on earlier ones: the format
 * version chooses payload limits and dependency rules, the plugin name gives the namespace root,
 * and the translation flag decides which keys are required. After a failure Out may be partly
 * filled, so only a true result makes it usable.
 */
#include "QuorvelManifest.h"

#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelManifestMessages.h"
#include "Packages/QuorvelManifestReader.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Misc/Base64.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

using QuorvelFailure::Fail;

namespace
{
	// Tighter than the 1024 characters that ReadRequired allows by itself.
	constexpr int32 MaxAuthorName = 100;
	// 16 GiB (16 * 1024 * 1024 * 1024), a value that a double holds exactly.
	constexpr double MaxPayloadSize = 17179869184.0;
}

namespace QuorvelManifest
{
	bool FReader::ReadVersions()
	{
		double Format = 0;
		double Api = 0;
		// The upper bound of "apiVersion" is the largest int32, so neither cast below can
		// overflow.
		if (!Root.TryGetNumberField(TEXT("formatVersion"), Format) || !IsWholeNumber(Format, 5, 11)
			|| !Root.TryGetNumberField(TEXT("apiVersion"), Api) || !IsWholeNumber(Api, 1, 2147483647.0))
		{
			return Fail(Error, QuorvelManifest::OldPackageMessage);
		}
		Out.FormatVersion = static_cast<int32>(Format);
		Out.ApiVersion = static_cast<int32>(Api);
		return true;
	}

	bool FReader::ReadIdentity()
	{
		FString Platform;
		FString Container;
		// The chain stops at the first bad key, so Error names that one. The entry class is
		// skipped for translation-only packages, whose flag ReadLocalizationMetadata has already
		// set.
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
		// Platform and container are only checked, not kept in Out.
		if (!QuorvelFiles::IsId(Out.Id) || !QuorvelFiles::IsId(Out.GameId) || !QuorvelFiles::IsVersion(Out.Version)
			|| !QuorvelFiles::IsPluginName(Out.PluginName) || !IsSha256Hex(Out.HostContract) || Platform != TEXT("Win64") || Container != TEXT("pak"))
		{
			return Fail(Error, QuorvelManifestMessages::InvalidIdentity);
		}

		const FString GuidMessage = QuorvelManifestMessages::InvalidGuidIdentity;
		FString GuidText;
		if (!ReadRequired(Root, TEXT("guid"), GuidText) || !FGuid::Parse(GuidText, Out.Guid) || !Out.Guid.IsValid())
		{
			return Fail(Error, GuidMessage);
		}
		// The GUID fixes both names: 01234567-89AB-CDEF-0123-456789ABCDEF requires the id
		// "mod.0123456789ABCDEF0123456789ABCDEF" and the plugin name
		// "QV_0123456789ABCDEF0123456789ABCDEF".
		const FString Digits = GuidDigits(Out.Guid);
		// The stem has to be a bare file name, so separators, a drive or stream colon and ".." are
		// refused.
		if (Out.Id != TEXT("mod.") + Digits || Out.PluginName != TEXT("QV_") + Digits || !ReadRequired(Root, TEXT("fileStem"), Out.FileStem)
			|| Out.FileStem.Contains(TEXT("/")) || Out.FileStem.Contains(TEXT("\\")) || Out.FileStem.Contains(TEXT(":"))
			|| Out.FileStem.Contains(TEXT("..")))
		{
			return Fail(Error, GuidMessage);
		}

		if (!ReadRequired(Root, TEXT("authorName"), Out.AuthorName) || Out.AuthorName.Len() > MaxAuthorName)
		{
			return Fail(Error, QuorvelManifestMessages::MissingAuthor);
		}
		if (!ReadRequired(Root, TEXT("sourceRevision"), Out.SourceRevision) || !IsSha256Hex(Out.SourceRevision))
		{
			return Fail(Error, QuorvelManifestMessages::MissingSourceRevision);
		}
		return true;
	}

	bool FReader::ReadPackageKeys()
	{
		if (Root.HasField(TEXT("publisherPublicKey")))
		{
			TArray<uint8> KeyBytes;
			// 32 bytes make 11 Base64 groups of 4, hence 44 characters. The last group has spare
			// bits, so different texts can decode to the same bytes; encoding again and comparing
			// with case admits one spelling per key.
			if (!Root.TryGetStringField(TEXT("publisherPublicKey"), Out.PublisherPublicKey) || Out.PublisherPublicKey.Len() != 44
				|| !FBase64::Decode(Out.PublisherPublicKey, KeyBytes) || KeyBytes.Num() != 32
				|| !FBase64::Encode(KeyBytes).Equals(Out.PublisherPublicKey, ESearchCase::CaseSensitive))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidPublisherKey);
			}
		}

		if (!Root.HasField(TEXT("packageType")))
		{
			return Fail(Error, QuorvelManifestMessages::MissingPackageType);
		}
		FString PackageType;
		if (!Root.TryGetStringField(TEXT("packageType"), PackageType) || PackageType != TEXT("public"))
		{
			return Fail(Error, QuorvelManifestMessages::InvalidPackageType);
		}

		// A translation-only package may carry the key as long as its text is empty.
		if (Out.bTranslationOnly && Root.HasField(TEXT("entryClass"))
			&& (!Root.TryGetStringField(TEXT("entryClass"), Out.EntryClass) || !Out.EntryClass.IsEmpty()))
		{
			return Fail(Error, QuorvelManifestMessages::TranslationNotPublic);
		}

		const FJsonArray* Versions = nullptr;
		if (!Root.TryGetArrayField(TEXT("supportedGameVersions"), Versions) || Versions->Num() < 1 || Versions->Num() > MaxGameVersions)
		{
			return Fail(Error, QuorvelManifestMessages::GameVersionCount);
		}
		for (const TSharedPtr<FJsonValue>& Value : *Versions)
		{
			FString Version;
			if (!ElementString(Value, Version) || !IsGameVersionText(Version) || Out.SupportedGameVersions.Contains(Version))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidGameVersion);
			}
			Out.SupportedGameVersions.Add(Version);
		}

		// Needs the plugin name from ReadIdentity. The closing "/" keeps a longer name with the
		// same beginning from matching.
		NamespaceRoot = TEXT("/") + Out.PluginName + TEXT("/");
		if (!Out.bTranslationOnly
			&& (!Out.EntryClass.StartsWith(NamespaceRoot) || !Out.EntryClass.EndsWith(TEXT("_C")) || Out.EntryClass.Contains(TEXT(".."))))
		{
			return Fail(Error, QuorvelManifestMessages::InvalidEntryClass);
		}

		if (!Root.TryGetBoolField(TEXT("editableSource"), Out.bEditableSource))
		{
			return Fail(Error, QuorvelManifestMessages::EditableSourceNotBoolean);
		}
		if (Out.bEditableSource)
		{
			return Fail(Error, QuorvelManifestMessages::CookedWithSource);
		}
		return true;
	}

	bool FReader::ReadPayloads()
	{
		const int32 Translations = Out.LocalizationPatches.Num();
		// The 4 stands for content.pak, catalog.json, cover.png and override.pak; format 10 adds
		// room for 64 map Paks. With two translations the limit is 6 before format 10 and 70 from
		// then on.
		const int32 MaxFiles = Translations + (Out.FormatVersion >= 10 ? 68 : 4);
		const FJsonArray* Files = nullptr;
		if (!Root.TryGetArrayField(TEXT("files"), Files) || Files->Num() < (Out.bTranslationOnly ? 1 : 2) || Files->Num() > MaxFiles)
		{
			return Fail(Error, QuorvelManifestMessages::PayloadCountDiffers);
		}

		TSet<FString> TranslationPayloads;
		for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
		{
			TranslationPayloads.Add(Patch.PayloadPath);
		}
		const FString BadPath = QuorvelManifestMessages::InvalidPayloadPath;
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
				return Fail(Error, QuorvelManifestMessages::InvalidPayloadSize);
			}
			Payload.Size = static_cast<int64>(Size);

			const FString& Path = Payload.Path;
			// 73 characters are "maps/" (5), 64 hexadecimal digits and ".pak" (4), so the digits
			// start at index 5.
			const bool bMapPak = Out.FormatVersion >= 10 && Path.Len() == 73 && Path.StartsWith(TEXT("maps/")) && Path.EndsWith(TEXT(".pak"))
				&& IsSha256Hex(Path.Mid(5, 64));
			// Declared translation files are accepted in both kinds of package; the fixed names
			// depend on the kind.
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
			return Fail(Error, QuorvelManifestMessages::RequiredPayloadMissing);
		}
		// The loop above accepted translation files without requiring them, so each declared one
		// is looked up here.
		for (const FQuorvelLocalizationPatchReference& Patch : Out.LocalizationPatches)
		{
			if (!PayloadNames.Contains(Patch.PayloadPath))
			{
				return Fail(Error, QuorvelManifestMessages::TranslationPayloadMissing);
			}
		}
		if (Out.bTranslationOnly && Out.LocalizationPatches.Num() == 0)
		{
			return Fail(Error, QuorvelManifestMessages::NoTranslations);
		}
		return true;
	}

	// Has to run after the readers that fill these lists, since a list not yet read would count as
	// empty. That is why Read calls it last.
	bool FReader::CheckTranslationContributions()
	{
		if (!Out.bTranslationOnly)
		{
			return true;
		}
		const bool bEmpty = Out.UsedTypes.Num() == 0 && Out.UsedMembers.Num() == 0 && Out.UsedAssets.Num() == 0 && Out.UsedMaps.Num() == 0
			&& Out.OverridePackages.Num() == 0 && Out.SlotPatches.Num() == 0 && Out.SocketPatches.Num() == 0 && Out.FunctionPatches.Num() == 0
			&& Out.DataPatches.Num() == 0 && Out.MapOverrideGroups.Num() == 0 && Out.AsyncExecutionPatches.Num() == 0
			&& Out.UsedEvents.Num() == 0 && Out.ReplicationSchema.Num() == 0 && Out.RequiredCapabilities.Num() == 0
			&& Out.RequiredRuntimeModules.Num() == 0;
		return bEmpty || Fail(Error, QuorvelManifestMessages::TranslationWithGameplay);
	}
}

bool FQuorvelManifest::IsSessionFormat(int32 FormatVersion)
{
	// True for 9, 10 and 11 with one comparison: 11 gives 2, while 8 wraps round to 4294967295 and
	// fails, as do other values below 9.
	return static_cast<uint32>(FormatVersion) - 9u < 3u;
}

bool FQuorvelManifest::Read(const FString& ManifestPath, FQuorvelManifest& Out, FString& OutError, const TArray<FString>* OverridePolicy)
{
	checkf(OverridePolicy || IsInGameThread(), TEXT("FQuorvelManifest::Read without an override policy may only be called on the game thread"));
	// The readers append to the lists in Out and refuse duplicates, so entries left from an
	// earlier read would make a good manifest fail.
	Out = FQuorvelManifest();
	// Without a policy the list comes from the settings object, hence the game thread check above.
	// Policy is a reference, so the caller's array must stay unchanged during the read.
	const TArray<FString>& Policy = OverridePolicy ? *OverridePolicy : GetDefault<UQuorvelSettings>()->AllowedOverridePackages;

	TSharedPtr<FJsonObject> Root;
	if (!QuorvelFiles::ReadJson(ManifestPath, QuorvelManifest::MaxManifestBytes, Root, OutError, &Out.ManifestSha256, nullptr)
		|| !ReadLocalizationMetadata(Root, Out, OutError))
	{
		return false;
	}

	QuorvelManifest::FReader Reader(*Root, Out, OutError, Policy);
	// Evaluation stops at the first step that returns false, which leaves that step's message in
	// OutError. ReadDependencies comes after ReadIdentity because it compares each entry with
	// Out.Id.
	return Reader.ReadVersions() && Reader.ReadIdentity() && Reader.ReadPackageKeys() && Reader.ReadPayloads() && Reader.ReadHostUse()
		&& Reader.ReadNetwork() && Reader.ReadSlotPatches() && Reader.ReadSocketPatches() && Reader.ReadFunctionPatches()
		&& Reader.ReadDataPatches() && Reader.ReadMembers() && Reader.ReadMapGroupsAndEvents() && Reader.ReadRuntimeProofs()
		&& Reader.ReadOverridePackages() && QuorvelManifest::ReadDependencies(Root, Out,
			Out.FormatVersion >= 9 ? QuorvelManifest::EVersionRules::Ranges : QuorvelManifest::EVersionRules::ExactVersions, OutError)
		&& Reader.CheckTranslationContributions();
}
