/*
 * Picks the file format of a translation import or export from the path's extension and merges
 * imported entries into a draft. Reading gives a catalog, which MergeImported combines with the
 * draft into a new one. The PO work is handed to the PO functions and other files go to the
 * runtime's catalog reader and writer. ReadTranslationFile and MergeImported build their result in
 * a local and move it out at the end, so a failed call leaves the caller's catalog as it was.
 */
#include "Translation/QuorvelTranslationExchange.h"

#include "QuorvelLocalization.h"
#include "QuorvelTextIdentity.h"
#include "Translation/QuorvelTranslationPo.h"
#include "Policy/QuorvelTranslationWorkspace.h"

#include "Misc/Paths.h"

bool QuorvelTranslations::IsPoFile(const FString& Path)
{
	return FPaths::GetExtension(Path).Equals(TEXT("po"), ESearchCase::IgnoreCase);
}

FString QuorvelTranslations::ExportTarget(const FString& ChosenPath)
{
	// "mod_de" becomes "mod_de.po", but "texts.de" already has the extension "de", so it keeps its
	// name and is exported as catalog JSON.
	return FPaths::GetExtension(ChosenPath).IsEmpty() ? ChosenPath + TEXT(".po") : ChosenPath;
}

bool QuorvelTranslations::ReadTranslationFile(const FString& Path, const FString& Culture, const UQuorvelContract* Contract,
	FQuorvelTranslationCatalog& OutCatalog, FString& OutError)
{
	if (IsPoFile(Path))
	{
		return ReadPo(Path, Culture, Contract, OutCatalog, OutError);
	}
	FQuorvelTranslationCatalog Catalog;
	if (!QuorvelLocalization::ReadCatalog(Path, Culture, Contract, Catalog, OutError))
	{
		// The catalog reader refuses a path through a link without a text of its own.
		if (OutError.IsEmpty())
		{
			OutError = QuorvelLocalization::Messages::Incomplete;
		}
		return false;
	}
	OutCatalog = MoveTemp(Catalog);
	return true;
}

bool QuorvelTranslations::MergeImported(const FQuorvelTranslationCatalog& Draft, const FQuorvelTranslationCatalog& Imported, const FString& PluginName,
	FQuorvelTranslationCatalog& OutMerged, FString& OutError)
{
	for (const FQuorvelTranslationEntry& Entry : Imported.Entries)
	{
		// A namespace without an owner passes; only one owned by another plugin refuses the
		// import.
		if (!QuorvelLocalization::OwnerOfNamespace(Entry.Namespace).IsEmpty() && !IsOwnedByMod(Entry.Namespace, PluginName))
		{
			OutError = QuorvelLocalization::Messages::ForeignNamespace;
			return false;
		}
	}
	// Identity to the last imported entry that carries it: a later entry replaces an earlier one.
	TMap<FString, int32> LastImported;
	LastImported.Reserve(Imported.Entries.Num());
	for (int32 Index = 0; Index < Imported.Entries.Num(); ++Index)
	{
		// Add overwrites the index stored for an equal identity, so the highest index remains.
		LastImported.Add(QuorvelTextIdentity::Key(Imported.Entries[Index].Namespace, Imported.Entries[Index].Key), Index);
	}
	FQuorvelTranslationCatalog Merged;
	Merged.Culture = Draft.Culture;
	Merged.Entries.Reserve(Draft.Entries.Num() + Imported.Entries.Num());
	for (const FQuorvelTranslationEntry& Entry : Draft.Entries)
	{
		if (!LastImported.Contains(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key)))
		{
			Merged.Entries.Add(Entry);
		}
	}
	for (int32 Index = 0; Index < Imported.Entries.Num(); ++Index)
	{
		const FQuorvelTranslationEntry& Entry = Imported.Entries[Index];
		// With draft A, C and imported A, B, A, the map holds A at 2 and B at 1, so the result is
		// C, B, A.
		if (LastImported.FindChecked(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key)) == Index)
		{
			Merged.Entries.Add(Entry);
		}
	}
	OutMerged = MoveTemp(Merged);
	return true;
}

bool QuorvelTranslations::ExportTranslations(const FString& ChosenPath, const FQuorvelTranslationRequest& Request, const FQuorvelTranslationCatalog& Draft,
	const UQuorvelContract* Contract, FString& OutError)
{
	const FString Target = ExportTarget(ChosenPath);
	if (IsPoFile(Target))
	{
		return WritePo(Target, Request, OutError);
	}
	return QuorvelLocalization::WriteCatalog(Target, Draft, Contract, OutError);
}
