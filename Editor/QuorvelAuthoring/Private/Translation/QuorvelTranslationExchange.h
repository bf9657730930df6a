#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
struct FQuorvelTranslationCatalog;
struct FQuorvelTranslationRequest;

// Trading a target language's translations as files: a ".po" file, or anything else as the
// runtime's catalog JSON. Import merges a file into the draft; export writes the request (".po")
// or the draft catalog (JSON). Both leave the draft and an existing file as they were on failure.
namespace QuorvelTranslations
{
	// Whether the file is a ".po" file (extension "po", any case).
	bool IsPoFile(const FString& Path);
	// The export target: a chosen name without an extension gets ".po".
	FString ExportTarget(const FString& ChosenPath);

	// Reads an import file for the culture and Contract.
	[[nodiscard]] bool ReadTranslationFile(const FString& Path, const FString& Culture, const UQuorvelContract* Contract,
		FQuorvelTranslationCatalog& OutCatalog, FString& OutError);

	// The draft with the imported entries: each replaces the draft entries of its identity (ignoring
	// case) and is appended in the file's order; other draft entries keep their place. Any imported
	// entry of another Mod's namespace refuses the whole import.
	[[nodiscard]] bool MergeImported(const FQuorvelTranslationCatalog& Draft, const FQuorvelTranslationCatalog& Imported, const FString& PluginName,
		FQuorvelTranslationCatalog& OutMerged, FString& OutError);

	// Writes the export file at ExportTarget(ChosenPath).
	[[nodiscard]] bool ExportTranslations(const FString& ChosenPath, const FQuorvelTranslationRequest& Request, const FQuorvelTranslationCatalog& Draft,
		const UQuorvelContract* Contract, FString& OutError);
}
