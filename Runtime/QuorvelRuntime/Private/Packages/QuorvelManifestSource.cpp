/*
 * Turns a Mod's source project JSON into an FQuorvelManifest, stopping with a message at the first
 * rule that fails. The guid is the root of the identity: namespace and id must be derived from it,
 * and the namespace becomes the plugin name that the entry class path must start with. ReadSource
 * fills Out as it goes, so after a false return Out may be half filled and only the error counts.
 * CheckSourceVersions holds the version rules and closes the read together with the dependencies.
 */
#include "QuorvelManifest.h"

#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelManifestMessages.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelFiles.h"

using QuorvelFailure::Fail;
using namespace QuorvelManifest;

bool FQuorvelManifest::ReadSource(const FString& Path, FQuorvelManifest& Out, FString& OutError)
{
	// Clears what an earlier read left, since the game versions below are appended to the array.
	Out = FQuorvelManifest();
	TSharedPtr<FJsonObject> Root;
	// Localization metadata comes first because bTranslationOnly, tested further down, decides
	// whether an entry class is required.
	if (!QuorvelFiles::ReadJson(Path, MaxManifestBytes, Root, OutError, &Out.ManifestSha256, nullptr)
		|| !ReadLocalizationMetadata(Root, Out, OutError))
	{
		return false;
	}
	const FJsonObject& Project = *Root;
	const FString OldProject = QuorvelManifestMessages::OldSourceProject;

	double Format = 0;
	if (!Project.TryGetNumberField(TEXT("formatVersion"), Format) || Format != 4.0)
	{
		return Fail(OutError, OldProject);
	}
	FString GuidText;
	if (!RequireStrictString(Project, TEXT("guid"), GuidText, OutError))
	{
		return false;
	}
	// An all-zero guid parses but fails IsValid, so it is refused as well.
	if (!FGuid::Parse(GuidText, Out.Guid) || !Out.Guid.IsValid())
	{
		return Fail(OutError, OldProject);
	}
	const FString Digits = GuidDigits(Out.Guid);
	FString Namespace;
	if (!RequireStrictString(Project, TEXT("namespace"), Namespace, OutError))
	{
		return false;
	}
	if (Namespace != TEXT("QV_") + Digits)
	{
		return Fail(OutError, OldProject);
	}
	if (!RequireStrictString(Project, TEXT("id"), Out.Id, OutError))
	{
		return false;
	}
	if (Out.Id != TEXT("mod.") + Digits)
	{
		return Fail(OutError, OldProject);
	}
	if (!RequireStrictString(Project, TEXT("name"), Out.Name, OutError) || !RequireStrictString(Project, TEXT("authorName"), Out.AuthorName, OutError)
		|| !RequireStrictString(Project, TEXT("version"), Out.Version, OutError)
		|| (!Out.bTranslationOnly && !RequireStrictString(Project, TEXT("entryClass"), Out.EntryClass, OutError))
		|| !RequireStrictString(Project, TEXT("gameId"), Out.GameId, OutError) || !RequireStrictString(Project, TEXT("hostContract"), Out.HostContract, OutError)
		|| !RequireStrictString(Project, TEXT("engineVersion"), Out.EngineVersion, OutError)
		|| !RequireStrictString(Project, TEXT("cookProfile"), Out.CookProfile, OutError))
	{
		return false;
	}
	double Api = 0;
	// The upper bound is the largest int32, which keeps the cast to ApiVersion in range.
	if (!Project.TryGetNumberField(TEXT("apiVersion"), Api) || !IsWholeNumber(Api, 1, 2147483647.0))
	{
		return Fail(OutError, OldProject);
	}
	Out.PluginName = Namespace;
	Out.ApiVersion = static_cast<int32>(Api);

	bool bEntryOk = true;
	if (!Out.bTranslationOnly)
	{
		// For a namespace QV_X the class must look like /QV_X/Main.Main_C; the slash after the
		// name keeps /QV_XY/ out.
		bEntryOk = Out.EntryClass.StartsWith(TEXT("/") + Out.PluginName + TEXT("/")) && Out.EntryClass.EndsWith(TEXT("_C"));
	}
	else if (Project.HasField(TEXT("entryClass")))
	{
		const TSharedPtr<FJsonValue> EntryClass = Project.TryGetField(TEXT("entryClass"));
		// A translation-only Mod may leave the field out or give an empty string; a null or a
		// number is refused.
		bEntryOk = EntryClass.IsValid() && EntryClass->Type == EJson::String && EntryClass->AsString().IsEmpty();
	}
	if (!QuorvelFiles::IsId(Out.GameId) || !QuorvelFiles::IsVersion(Out.Version) || !QuorvelFiles::IsPluginName(Out.PluginName)
		|| !IsSha256Hex(Out.HostContract) || !bEntryOk)
	{
		return Fail(OutError, QuorvelManifestMessages::InvalidSourceCompatibility);
	}

	const FJsonArray* Versions = nullptr;
	if (!Project.TryGetArrayField(TEXT("supportedGameVersions"), Versions) || Versions->Num() < 1 || Versions->Num() > MaxGameVersions)
	{
		return Fail(OutError, QuorvelManifestMessages::MissingSourceGameVersions);
	}
	for (const TSharedPtr<FJsonValue>& Value : *Versions)
	{
		if (!IsRequiredStringValue(Value))
		{
			return Fail(OutError, QuorvelManifestMessages::InvalidSourceGameVersion);
		}
		Out.SupportedGameVersions.Add(Value->AsString());
	}
	return CheckSourceVersions(Out.Version, Out.SupportedGameVersions, OutError)
		&& QuorvelManifest::ReadDependencies(Root, Out, QuorvelManifest::EVersionRules::Ranges, OutError);
}

bool FQuorvelManifest::CheckSourceVersions(const FString& Version, const TArray<FString>& GameVersions, FString& OutError)
{
	if (!QuorvelFiles::IsVersion(Version))
	{
		return Fail(OutError, QuorvelManifestMessages::InvalidSourceCompatibility);
	}
	// Counted again here because this method takes plain values and cannot rely on ReadSource
	// having checked them.
	if (GameVersions.Num() < 1 || GameVersions.Num() > MaxGameVersions)
	{
		return Fail(OutError, QuorvelManifestMessages::MissingSourceGameVersions);
	}
	TSet<FString> Seen;
	Seen.Reserve(GameVersions.Num());
	for (const FString& GameVersion : GameVersions)
	{
		bool bRepeated = false;
		// Add reports an earlier equal text through bRepeated, so 1.0, 1.1, 1.0 fails at the third
		// entry.
		Seen.Add(GameVersion, &bRepeated);
		if (!IsGameVersionText(GameVersion) || bRepeated)
		{
			return Fail(OutError, QuorvelManifestMessages::InvalidSourceGameVersion);
		}
	}
	return true;
}
