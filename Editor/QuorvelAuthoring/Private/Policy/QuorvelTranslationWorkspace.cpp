#include "Policy/QuorvelTranslationWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelManifest.h"

#include "Misc/CommandLine.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	using namespace QuorvelTranslations;

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	bool ReadString(const FJsonObject& Json, const TCHAR* Field, FString& OutValue)
	{
		const TSharedPtr<FJsonValue> Value = Json.GetField<EJson::String>(Field);
		if (!Value.IsValid())
		{
			return false;
		}
		OutValue = Value->AsString();
		return true;
	}

	// The Mod id, plugin name and GUID of the project file, agreeing with the template's.
	bool ReadIdentity(const FJsonObject& Project, const FJsonObject& Template, FQuorvelManifest& OutManifest)
	{
		FString TemplateId;
		FString TemplatePlugin;
		if (!ReadString(Project, TEXT("id"), OutManifest.Id) || !ReadPluginName(Project, OutManifest.PluginName)
			|| !ReadString(Template, TEXT("id"), TemplateId) || !ReadString(Template, TEXT("pluginName"), TemplatePlugin)
			|| !TemplateId.Equals(OutManifest.Id, ESearchCase::IgnoreCase) || !TemplatePlugin.Equals(OutManifest.PluginName, ESearchCase::IgnoreCase)
			|| !QuorvelFiles::IsId(OutManifest.Id) || !QuorvelFiles::IsPluginName(OutManifest.PluginName))
		{
			return false;
		}
		const FString Digits = OutManifest.PluginName.Mid(3);
		if (Digits.Len() != 32 || !FGuid::ParseExact(Digits, EGuidFormats::Digits, OutManifest.Guid))
		{
			return false;
		}
		return OutManifest.Id.Equals(TEXT("mod.") + OutManifest.Guid.ToString(EGuidFormats::Digits).ToLower(), ESearchCase::IgnoreCase);
	}

	// A sibling "project.json" of a "Mod.qvelproject": bound to the Contract and, for a
	// translation-only Mod, declaring the same Mod and translations.
	bool CheckSibling(const FString& Path, const FQuorvelManifest& Manifest, const UQuorvelContract* Contract, FString& OutError)
	{
		TSharedPtr<FJsonObject> Json;
		if (!ReadMetadataFile(Path, Json, OutError) || !CheckContractBinding(*Json, Contract, Manifest.bTranslationOnly, OutError))
		{
			return false;
		}
		if (!Manifest.bTranslationOnly)
		{
			return true;
		}
		FQuorvelManifest Sibling;
		FString Id;
		FString PluginName;
		if (!FQuorvelManifest::ReadLocalizationMetadata(Json, Sibling, OutError))
		{
			return false;
		}
		if (!SameLocalizationDeclarations(Manifest, Sibling) || !ReadString(*Json, TEXT("id"), Id) || !Id.Equals(Manifest.Id, ESearchCase::IgnoreCase)
			|| !ReadPluginName(*Json, PluginName) || !PluginName.Equals(Manifest.PluginName, ESearchCase::IgnoreCase))
		{
			return Fail(OutError, Messages::SourceDiffers);
		}
		return true;
	}

	const FQuorvelLocalizationPatchReference* FindPatch(const FQuorvelManifest& Manifest, const FString& Culture)
	{
		return Manifest.LocalizationPatches.FindByPredicate(
			[&Culture](const FQuorvelLocalizationPatchReference& Patch) { return Patch.Culture.Equals(Culture, ESearchCase::IgnoreCase); });
	}

	// The raw entries of a catalog file, without format, Contract or ownership checks, when the
	// SDK compatibility report of the Mod folder asks for a repair.
	bool ReadForRepair(const FString& ModDir, const FString& PayloadPath, TArray<FQuorvelTranslationEntry>& OutEntries)
	{
		TSharedPtr<FJsonObject> Report;
		FString Ignored;
		FString Status;
		if (!QuorvelFiles::ReadJson(ModDir / TEXT("Saved/Quorvel/SDKCompatibility.json"), MaxRepairBytes, Report, Ignored)
			|| !ReadString(*Report, TEXT("status"), Status) || !Status.Equals(TEXT("needsRepair"), ESearchCase::IgnoreCase))
		{
			return false;
		}
		TSharedPtr<FJsonObject> Payload;
		const TArray<TSharedPtr<FJsonValue>>* Rows = nullptr;
		if (!QuorvelFiles::ReadJson(PayloadPath, MaxRepairBytes, Payload, Ignored) || !Payload->TryGetArrayField(TEXT("entries"), Rows)
			|| Rows->Num() > QuorvelLocalization::MaxEntries)
		{
			return false;
		}
		TArray<FQuorvelTranslationEntry> Entries;
		Entries.Reserve(Rows->Num());
		for (const TSharedPtr<FJsonValue>& Row : *Rows)
		{
			const TSharedPtr<FJsonObject> Object = Row.IsValid() && Row->Type == EJson::Object ? Row->AsObject() : nullptr;
			FQuorvelTranslationEntry& Entry = Entries.AddDefaulted_GetRef();
			if (!Object.IsValid() || !ReadString(*Object, TEXT("namespace"), Entry.Namespace) || !ReadString(*Object, TEXT("key"), Entry.Key)
				|| !ReadString(*Object, TEXT("source"), Entry.Source) || !ReadString(*Object, TEXT("translation"), Entry.Translation))
			{
				return false;
			}
		}
		OutEntries = MoveTemp(Entries);
		return true;
	}
}

bool QuorvelTranslations::ReadMetadataFile(const FString& Path, TSharedPtr<FJsonObject>& OutJson, FString& OutError)
{
	if (!QuorvelFiles::IsRegularPath(Path))
	{
		return Fail(OutError, Messages::UnsafeWorkspace);
	}
	return QuorvelFiles::ReadJson(Path, MaxMetadataBytes, OutJson, OutError);
}

bool QuorvelTranslations::ResolveWorkspace(const FString& ProjectPath, const UQuorvelContract* Contract, FString& OutProjectPath,
	FQuorvelManifest& OutManifest, FString& OutError)
{
	OutError.Empty();
	OutProjectPath = ProjectPath;
	if (OutProjectPath.IsEmpty())
	{
		FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), OutProjectPath);
	}
	if (OutProjectPath.IsEmpty())
	{
		return Fail(OutError, Messages::NoProject);
	}
	OutProjectPath = FPaths::ConvertRelativePathToFull(OutProjectPath);
	const FString FileName = FPaths::GetCleanFilename(OutProjectPath);
	if (!FileName.Equals(TEXT("Mod.qvelproject"), ESearchCase::IgnoreCase) && !FileName.Equals(TEXT("project.json"), ESearchCase::IgnoreCase))
	{
		return Fail(OutError, Messages::NoProject);
	}
	const FString ModDir = FPaths::GetPath(OutProjectPath);

	TSharedPtr<FJsonObject> Project;
	TSharedPtr<FJsonObject> Template;
	if (!ReadMetadataFile(OutProjectPath, Project, OutError) || !ReadMetadataFile(ModDir / TEXT("manifest.template.json"), Template, OutError)
		|| !FQuorvelManifest::ReadLocalizationMetadata(Project, OutManifest, OutError)
		|| !CheckContractBinding(*Project, Contract, OutManifest.bTranslationOnly, OutError)
		|| !CheckContractBinding(*Template, Contract, OutManifest.bTranslationOnly, OutError))
	{
		return false;
	}
	if (!ReadIdentity(*Project, *Template, OutManifest))
	{
		return Fail(OutError, Messages::BadIdentity);
	}
	FQuorvelManifest TemplateDeclarations;
	if (!FQuorvelManifest::ReadLocalizationMetadata(Template, TemplateDeclarations, OutError))
	{
		return OutError.IsEmpty() ? Fail(OutError, Messages::TemplateDiffers) : false;
	}
	if (!SameLocalizationDeclarations(OutManifest, TemplateDeclarations))
	{
		return Fail(OutError, Messages::TemplateDiffers);
	}

	const FString Sibling = ModDir / TEXT("project.json");
	if (Sibling.Equals(OutProjectPath, ESearchCase::IgnoreCase) || !FPaths::FileExists(Sibling))
	{
		return true;
	}
	return CheckSibling(Sibling, OutManifest, Contract, OutError);
}

bool QuorvelTranslations::CheckContractBinding(const FJsonObject& Json, const UQuorvelContract* Contract, bool bTranslationOnly, FString& OutError)
{
	FString GameId;
	bool bBound = Contract != nullptr && ReadString(Json, TEXT("gameId"), GameId) && GameId.Equals(Contract->GameId, ESearchCase::IgnoreCase);
	if (bBound)
	{
		FString HostContract;
		const bool bHasContract = ReadString(Json, TEXT("hostContract"), HostContract);
		const TSharedPtr<FJsonValue> Api = Json.GetField<EJson::Number>(TEXT("apiVersion"));
		const bool bApiMatches = Api.IsValid() && Api->AsNumber() == static_cast<double>(Contract->ApiVersion);
		if (bTranslationOnly)
		{
			bBound = bHasContract && HostContract.Equals(Contract->ContractId, ESearchCase::IgnoreCase) && bApiMatches;
		}
		else
		{
			bBound = (bHasContract || !Json.HasField(TEXT("hostContract"))) && (bApiMatches || !Json.HasField(TEXT("apiVersion")));
		}
	}
	return bBound || Fail(OutError, Messages::OtherContract);
}

bool QuorvelTranslations::ReadPluginName(const FJsonObject& Json, FString& OutPluginName)
{
	FString PluginName;
	const bool bPlugin = ReadString(Json, TEXT("pluginName"), PluginName);
	if (!Json.HasField(TEXT("namespace")))
	{
		OutPluginName = PluginName;
		return bPlugin;
	}
	FString Namespace;
	if (!ReadString(Json, TEXT("namespace"), Namespace))
	{
		return false;
	}
	if (!bPlugin)
	{
		OutPluginName = Namespace;
		return true;
	}
	OutPluginName = PluginName;
	return PluginName.Equals(Namespace, ESearchCase::IgnoreCase);
}

bool QuorvelTranslations::SameLocalizationDeclarations(const FQuorvelManifest& A, const FQuorvelManifest& B)
{
	if (A.bTranslationOnly != B.bTranslationOnly || !A.LocalizationDefaultCulture.Equals(B.LocalizationDefaultCulture, ESearchCase::IgnoreCase)
		|| A.LocalizationPatches.Num() != B.LocalizationPatches.Num())
	{
		return false;
	}
	for (const FQuorvelLocalizationPatchReference& Patch : A.LocalizationPatches)
	{
		const bool bFound = B.LocalizationPatches.ContainsByPredicate([&Patch](const FQuorvelLocalizationPatchReference& Other) {
			return Other.Culture.Equals(Patch.Culture, ESearchCase::IgnoreCase) && Other.PayloadPath.Equals(Patch.PayloadPath, ESearchCase::IgnoreCase);
		});
		if (!bFound)
		{
			return false;
		}
	}
	return true;
}

bool QuorvelTranslations::IsOwnedByMod(const FString& Namespace, const FString& PluginName)
{
	return QuorvelLocalization::IsOwnedBy(Namespace, PluginName);
}

bool QuorvelTranslations::CheckCatalogOwnership(const FQuorvelTranslationCatalog& Catalog, const FQuorvelManifest& Manifest, FString& OutError)
{
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		if (QuorvelLocalization::OwnerOfNamespace(Entry.Namespace).IsEmpty())
		{
			continue;
		}
		if (Manifest.bTranslationOnly || !IsOwnedByMod(Entry.Namespace, Manifest.PluginName))
		{
			return Fail(OutError, QuorvelLocalization::Messages::ForeignNamespace);
		}
	}
	return true;
}

bool QuorvelTranslations::WriteJsonFile(const FString& Path, const TSharedRef<FJsonObject>& Json, FString& OutError)
{
	FString Text;
	FJsonSerializer::Serialize(Json, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	if (!QuorvelFiles::IsRegularPath(Path))
	{
		return Fail(OutError, Messages::UnsafeMetadataOutput);
	}
	return QuorvelFiles::WriteUtf8Atomic(Path, Text, OutError);
}

bool QuorvelTranslations::LoadCatalog(const FString& ProjectPath, const FString& Culture, const UQuorvelContract* Contract,
	FQuorvelTranslationCatalog& OutCatalog, FString& OutError)
{
	FString ResolvedPath;
	FQuorvelManifest Manifest;
	if (!ResolveWorkspace(ProjectPath, Contract, ResolvedPath, Manifest, OutError))
	{
		return false;
	}
	if (!QuorvelLocalization::IsCulture(Culture))
	{
		return Fail(OutError, Messages::BadCulture);
	}
	OutCatalog = FQuorvelTranslationCatalog();
	OutCatalog.Culture = Culture;
	const FQuorvelLocalizationPatchReference* Patch = FindPatch(Manifest, Culture);
	if (Patch == nullptr)
	{
		return QuorvelLocalization::ValidateCatalog(OutCatalog, Contract, OutError);
	}

	const FString ModDir = FPaths::GetPath(ResolvedPath);
	const FString PayloadPath = ModDir / Patch->PayloadPath;
	FQuorvelTranslationCatalog Read;
	bool bLoaded = QuorvelLocalization::ReadCatalog(PayloadPath, Culture, Contract, Read, OutError);
	if (bLoaded)
	{
		bLoaded = CheckCatalogOwnership(Read, Manifest, OutError);
	}
	else if (OutError.IsEmpty())
	{
		// The runtime's reader refuses a path through a link without a text of its own.
		OutError = Messages::UnsafeWorkspace;
	}
	if (bLoaded)
	{
		OutCatalog.Entries = MoveTemp(Read.Entries);
		return true;
	}
	if (ReadForRepair(ModDir, PayloadPath, OutCatalog.Entries))
	{
		OutError.Empty();
		return true;
	}
	return false;
}
