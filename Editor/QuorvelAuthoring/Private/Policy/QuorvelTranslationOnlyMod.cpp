#include "Policy/QuorvelTranslationOnlyMod.h"

#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelManifest.h"
#include "Policy/QuorvelTranslationWorkspace.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

namespace
{
	using namespace QuorvelTranslations;

	// Keys a translation-only Mod leaves absent or empty, in the order they are checked.
	const TCHAR* const ContributionKeys[] = {TEXT("additionalAssets"), TEXT("overridePackages"), TEXT("publishedMaps"), TEXT("declaredHostAssets"),
		TEXT("declaredHostMaps"), TEXT("deletedOverridePackages"), TEXT("slotPatches"), TEXT("socketPatches"), TEXT("functionPatches"), TEXT("dataPatches"),
		TEXT("mapOverrideGroups"), TEXT("asyncExecutionPatches")};
	const TCHAR* const PackageEndings[] = {TEXT(".uasset"), TEXT(".umap"), TEXT(".pak"), TEXT(".uexp"), TEXT(".ubulk")};

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}


	bool NamesNoEntry(const FJsonObject& Json)
	{
		return !Json.HasField(TEXT("entryClass")) || (Json.HasTypedField<EJson::String>(TEXT("entryClass")) && Json.GetStringField(TEXT("entryClass")).IsEmpty());
	}

	bool IsEmptyArray(const FJsonObject& Json, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		return !Json.HasField(Key) || (Json.HasTypedField<EJson::Array>(Key) && Json.TryGetArrayField(Key, Array) && Array->Num() == 0);
	}

	bool IsPackageFile(const FString& Name)
	{
		for (const TCHAR* Ending : PackageEndings)
		{
			if (Name.EndsWith(Ending, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	// Walks "Content" from a stack of folders, within the folder and file limits.
	bool CheckContent(const FString& ContentDir, FString& OutError)
	{
		TArray<FString> Pending;
		if (FPaths::DirectoryExists(ContentDir))
		{
			Pending.Add(ContentDir);
		}
		int32 Folders = 0;
		int64 Files = 0;
		IFileManager& FileManager = IFileManager::Get();
		while (!Pending.IsEmpty())
		{
			const FString Folder = Pending.Pop();
			if (++Folders > MaxContentFolders)
			{
				return Fail(OutError, Messages::TooManyContentFolders);
			}
			if (!QuorvelFiles::IsRegularPath(Folder))
			{
				return Fail(OutError, Messages::UnsafeContentFolder);
			}
			TArray<FString> Names;
			FileManager.FindFiles(Names, *(Folder / TEXT("*")), true, false);
			Files += Names.Num();
			if (Files > MaxContentFiles)
			{
				return Fail(OutError, Messages::TooManyContentFiles);
			}
			if (Names.ContainsByPredicate(IsPackageFile))
			{
				return Fail(OutError, Messages::PackagesInTranslationMod);
			}
			TArray<FString> Children;
			FileManager.FindFiles(Children, *(Folder / TEXT("*")), false, true);
			for (const FString& Child : Children)
			{
				Pending.Add(Folder / Child);
			}
		}
		return true;
	}

	bool CheckTranslationOnlyRules(const FJsonObject& Project, const FJsonObject& Template, const FString& ModDir, FString& OutError)
	{
		if (!NamesNoEntry(Template) || !NamesNoEntry(Project))
		{
			return Fail(OutError, Messages::EntryInTranslationMod);
		}
		for (const TCHAR* Key : ContributionKeys)
		{
			if (!IsEmptyArray(Project, Key) || !IsEmptyArray(Template, Key))
			{
				return Fail(OutError, Messages::ContributionsInTranslationMod + FString(Key));
			}
		}
		return CheckContent(ModDir / TEXT("Content"), OutError);
	}
}

bool QuorvelTranslations::ValidateTranslationOnlyMod(const FString& ProjectPath, const UQuorvelContract* Contract, FString& OutError)
{
	FString ResolvedPath;
	FQuorvelManifest Manifest;
	if (!ResolveWorkspace(ProjectPath, Contract, ResolvedPath, Manifest, OutError))
	{
		return false;
	}
	const FString ModDir = FPaths::GetPath(ResolvedPath);
	TSharedPtr<FJsonObject> Project;
	TSharedPtr<FJsonObject> Template;
	if (!ReadMetadataFile(ResolvedPath, Project, OutError) || !ReadMetadataFile(ModDir / TEXT("manifest.template.json"), Template, OutError))
	{
		return false;
	}
	if (Manifest.bTranslationOnly && !CheckTranslationOnlyRules(*Project, *Template, ModDir, OutError))
	{
		return false;
	}
	for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
	{
		FQuorvelTranslationCatalog Catalog;
		if (!QuorvelLocalization::ReadCatalog(ModDir / Patch.PayloadPath, Patch.Culture, Contract, Catalog, OutError))
		{
			// The catalog reader refuses a path through a link without a text of its own.
			return OutError.IsEmpty() ? Fail(OutError, Messages::UnsafeWorkspace) : false;
		}
		if (!CheckCatalogOwnership(Catalog, Manifest, OutError))
		{
			return false;
		}
	}
	return true;
}
