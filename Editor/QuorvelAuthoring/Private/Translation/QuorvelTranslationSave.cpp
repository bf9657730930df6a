/*
 * Changes a language's payload and its declarations across several JSON files so that they succeed
 * or fail together. Both operations resolve the workspace, edit the manifest in memory, put its
 * declarations into the parsed JSON of each metadata file and keep the current texts as backups,
 * all before the first write. Saving writes the payload ahead of the metadata and removing deletes
 * it after the metadata, so a language is not declared on disk while its payload is missing. When
 * a metadata write fails, the backups are written back in reverse order and paths that resist are
 * added to the error.
 */
#include "Translation/QuorvelTranslationSave.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelManifest.h"
#include "Policy/QuorvelTranslationOnlyMod.h"
#include "Policy/QuorvelTranslationWorkspace.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace
{
	using namespace QuorvelTranslations;

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	// A file that an operation writes, with what it held before.
	struct FStagedFile
	{
		FString Path;
		TSharedPtr<FJsonObject> Json;
		bool bExisted = false;
		FString Previous;
	};

	// Replaces just the two localization fields, so whatever else the file holds is kept. With no
	// patches left the array is written empty, while an empty default culture removes its field
	// instead of storing an empty string.
	void SetDeclarations(FJsonObject& Json, const FQuorvelManifest& Manifest)
	{
		TArray<TSharedPtr<FJsonValue>> Patches;
		for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
		{
			TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("culture"), Patch.Culture);
			Object->SetStringField(TEXT("payloadPath"), Patch.PayloadPath);
			Patches.Add(MakeShared<FJsonValueObject>(Object));
		}
		Json.SetArrayField(TEXT("localizationPatches"), Patches);
		if (Manifest.LocalizationDefaultCulture.IsEmpty())
		{
			Json.RemoveField(TEXT("localizationDefaultCulture"));
		}
		else
		{
			Json.SetStringField(TEXT("localizationDefaultCulture"), Manifest.LocalizationDefaultCulture);
		}
	}

	bool ReadStaged(const FString& Path, FStagedFile& OutFile, FString& OutError)
	{
		OutFile.Path = Path;
		return ReadMetadataFile(Path, OutFile.Json, OutError);
	}

	// Keeps what the file holds now; false when it exists and cannot be read as text.
	bool Backup(FStagedFile& File)
	{
		// A missing file is a valid state: it succeeds with bExisted false, which later tells
		// Restore to delete the file rather than write an empty one.
		File.bExisted = FPaths::FileExists(File.Path);
		return !File.bExisted || FFileHelper::LoadFileToString(File.Previous, *File.Path);
	}

	// Puts back Files[Count - 1] down to Files[0]: the previous text, or no file where there was
	// none. The paths that could not be restored, joined by ", ". The file whose write failed is
	// put back too: the atomic writer may have replaced it before its read-back check failed.
	FString Restore(const TArray<FStagedFile>& Files, int32 Count)
	{
		TArray<FString> Failed;
		for (int32 Index = Count - 1; Index >= 0; --Index)
		{
			const FStagedFile& File = Files[Index];
			FString Ignored;
			// The delete flags do not demand that the file exists, override read-only and keep the
			// log quiet. The writer's own message is dropped, since the caller reports paths only.
			const bool bRestored = File.bExisted ? QuorvelFiles::WriteUtf8Atomic(File.Path, File.Previous, Ignored)
												 : IFileManager::Get().Delete(*File.Path, false, true, true);
			if (!bRestored)
			{
				Failed.Add(File.Path);
			}
		}
		return FString::Join(Failed, TEXT(", "));
	}

	FString WithRestoreFailures(const FString& Message, const TCHAR* Prefix, const FString& Failed)
	{
		return Failed.IsEmpty() ? Message : Message + Prefix + Failed;
	}

	// The metadata files a save writes, in order: a "project.json" that is not the project file
	// itself, the template, the project file.
	TArray<FString> SaveTargets(const FString& ProjectFile)
	{
		const FString ModDir = FPaths::GetPath(ProjectFile);
		TArray<FString> Targets;
		const FString Sibling = ModDir / TEXT("project.json");
		// Case is ignored so that a project file named "Project.json" is not listed twice. In that
		// case the result is two targets, the template and the project file; otherwise an existing
		// sibling makes it three.
		if (!Sibling.Equals(ProjectFile, ESearchCase::IgnoreCase) && FPaths::FileExists(Sibling))
		{
			Targets.Add(Sibling);
		}
		Targets.Add(ModDir / TEXT("manifest.template.json"));
		Targets.Add(ProjectFile);
		return Targets;
	}
}

bool QuorvelTranslations::SaveTranslations(const FString& ProjectPath, const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract,
	FString& OutError)
{
	FString ProjectFile;
	FQuorvelManifest Manifest;
	// The order matters: ResolveWorkspace fills ProjectFile and Manifest, and the ownership check
	// needs that manifest.
	if (!ResolveWorkspace(ProjectPath, Contract, ProjectFile, Manifest, OutError) || !QuorvelLocalization::ValidateCatalog(Catalog, Contract, OutError)
		|| !CheckCatalogOwnership(Catalog, Manifest, OutError))
	{
		return false;
	}
	const FString ModDir = FPaths::GetPath(ProjectFile);
	// The slash operator binds tighter than plus, so the extension is appended to the file name:
	// culture "de" gives "<ModDir>/Translations/de.json".
	const FString PayloadPath = ModDir / TEXT("Translations") / Catalog.Culture + TEXT(".json");
	if (!QuorvelFiles::IsRegularPath(PayloadPath))
	{
		return Fail(OutError, Messages::UnsafePayloadOutput);
	}
	const FQuorvelLocalizationPatchReference* Declared = Manifest.LocalizationPatches.FindByPredicate(
		[&Catalog](const FQuorvelLocalizationPatchReference& Patch) { return Patch.Culture.Equals(Catalog.Culture, ESearchCase::IgnoreCase); });
	// The search above ignores case, so a hit can still be spelled differently. With "pt-BR"
	// declared, saving "pt-br" stops here instead of adding a second entry for the same language.
	if (Declared != nullptr && !Declared->Culture.Equals(Catalog.Culture, ESearchCase::CaseSensitive))
	{
		return Fail(OutError, Messages::CultureDiffersByCase);
	}
	if (Declared == nullptr)
	{
		Manifest.LocalizationPatches.Add({Catalog.Culture, TEXT("Translations/") + Catalog.Culture + TEXT(".json")});
	}
	if (Manifest.LocalizationDefaultCulture.IsEmpty())
	{
		Manifest.LocalizationDefaultCulture = Catalog.Culture;
	}

	TArray<FStagedFile> Files;
	// Index 0 is the payload. It gets a path and a backup but no Json, because WriteCatalog writes
	// it; the metadata loop below therefore starts at 1.
	Files.AddDefaulted_GetRef().Path = PayloadPath;
	for (const FString& Target : SaveTargets(ProjectFile))
	{
		FStagedFile& File = Files.AddDefaulted_GetRef();
		if (!ReadStaged(Target, File, OutError))
		{
			return false;
		}
		SetDeclarations(*File.Json, Manifest);
		File.Json->SetStringField(TEXT("hostContract"), Contract->ContractId);
		File.Json->SetNumberField(TEXT("apiVersion"), Contract->ApiVersion);
	}
	// Backups are taken once every metadata file has been parsed and while the disk is still
	// untouched.
	for (FStagedFile& File : Files)
	{
		if (!Backup(File))
		{
			return Fail(OutError, Messages::CannotReadBeforeSave + File.Path);
		}
	}

	if (!QuorvelLocalization::WriteCatalog(PayloadPath, Catalog, Contract, OutError))
	{
		return false;
	}
	for (int32 Index = 1; Index < Files.Num(); ++Index)
	{
		FString WriteError;
		if (!WriteJsonFile(Files[Index].Path, Files[Index].Json.ToSharedRef(), WriteError))
		{
			// Index + 1 includes the file that just failed. A failure at index 2 restores 2, then
			// 1, then the payload at 0.
			const FString Failed = Restore(Files, Index + 1);
			return Fail(OutError, WithRestoreFailures(Messages::SaveFailedAt + Files[Index].Path + TEXT(": ") + WriteError, Messages::UnableToRestoreFiles, Failed));
		}
	}
	return true;
}

bool QuorvelTranslations::RemoveLanguage(const FString& ProjectPath, const FString& Culture, const UQuorvelContract* Contract, FString& OutError)
{
	FString ProjectFile;
	FQuorvelManifest Manifest;
	if (!ResolveWorkspace(ProjectPath, Contract, ProjectFile, Manifest, OutError) || !ValidateTranslationOnlyMod(ProjectFile, Contract, OutError))
	{
		return false;
	}
	const FQuorvelLocalizationPatchReference* Declared = Manifest.LocalizationPatches.FindByPredicate(
		[&Culture](const FQuorvelLocalizationPatchReference& Patch) { return Patch.Culture.Equals(Culture, ESearchCase::IgnoreCase); });
	if (Declared == nullptr)
	{
		return Fail(OutError, Messages::NotDeclared);
	}
	const FString ModDir = FPaths::GetPath(ProjectFile);
	// The path is copied out now because Declared points into the array that RemoveAll is about to
	// change.
	const FString PayloadPath = ModDir / Declared->PayloadPath;
	Manifest.LocalizationPatches.RemoveAll(
		[&Culture](const FQuorvelLocalizationPatchReference& Patch) { return Patch.Culture.Equals(Culture, ESearchCase::IgnoreCase); });
	if (Manifest.LocalizationDefaultCulture.Equals(Culture, ESearchCase::IgnoreCase))
	{
		// The first remaining language takes over as default: removing "de" from "de, fr" leaves
		// "fr". Removing the last one leaves an empty default, which SetDeclarations turns into a
		// removed field.
		Manifest.LocalizationDefaultCulture = Manifest.LocalizationPatches.IsEmpty() ? FString() : Manifest.LocalizationPatches[0].Culture;
	}

	TArray<FStagedFile> Files;
	for (const FString& Target : {ModDir / TEXT("project.json"), ModDir / TEXT("manifest.template.json"), ProjectFile})
	{
		FStagedFile& File = Files.AddDefaulted_GetRef();
		if (!ReadStaged(Target, File, OutError))
		{
			return false;
		}
		if (!Backup(File))
		{
			return Fail(OutError, Messages::CannotReadBeforeSave + File.Path);
		}
		// This changes the parsed Json only; the text kept by Backup stays as it was on disk.
		SetDeclarations(*File.Json, Manifest);
	}
	for (int32 Index = 0; Index < Files.Num(); ++Index)
	{
		FString WriteError;
		if (!WriteJsonFile(Files[Index].Path, Files[Index].Json.ToSharedRef(), WriteError))
		{
			return Fail(OutError, WithRestoreFailures(WriteError, Messages::UnableToRestoreMetadata, Restore(Files, Index + 1)));
		}
	}
	// Deleting is the last step, so the payload needs no backup: if it fails, putting the metadata
	// back is enough to declare the language again.
	if (!QuorvelFiles::IsRegularPath(PayloadPath) || !IFileManager::Get().Delete(*PayloadPath, false, true, true))
	{
		return Fail(OutError, WithRestoreFailures(Messages::CannotRemovePayload, Messages::UnableToRestoreMetadata, Restore(Files, Files.Num())));
	}
	return true;
}
