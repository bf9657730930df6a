#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelLocalization.h"

#include "Localization/QuorvelNamespaceOwners.h"

#include "Misc/CoreMisc.h"

// The Mod localization pass: the validate form reads every signed catalog of every running Mod
// into its record; the apply form installs each Mod's catalogs as one text layer owned by the
// subsystem. A Mod whose translations fail is Failed and keeps no layer; the others go on.

namespace
{
	using namespace QuorvelLocalization;

	bool IsMountedOrActive(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	// Every owned namespace of the catalog must be the Mod's own.
	bool StaysInOwnNamespace(const FQuorvelTranslationCatalog& Catalog, const FString& PluginName)
	{
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			if (HasNamespaceOwner(Entry.Namespace) && !IsOwnedBy(Entry.Namespace, PluginName))
			{
				return false;
			}
		}
		return true;
	}

	// Reads the Mod's declared catalogs into its record; on failure OutError holds the Mod's text.
	bool ReadModTranslations(FQuorvelModRecord& Record, const UQuorvelContract* Contract, FString& OutError)
	{
		const FQuorvelManifest& Manifest = Record.Manifest;
		for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
		{
			TSharedPtr<FQuorvelTranslationCatalog, ESPMode::ThreadSafe> Catalog = MakeShared<FQuorvelTranslationCatalog>();
			if (!ReadPayloadCatalog(Manifest, Patch, Record.ContentDir, Record.bWorkspaceMod, Contract, *Catalog, OutError))
			{
				return false;
			}
			if (!StaysInOwnNamespace(*Catalog, Manifest.PluginName))
			{
				OutError = Messages::ForeignNamespace;
				return false;
			}
			Record.Translations.Emplace(Patch.Culture, MoveTemp(Catalog));
		}
		return true;
	}
}

bool FQuorvelContentPatches::ApplyLocalizationPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	const TArray<FString>& LoadOrder = Run.LoadOrder;
	const UQuorvelContract* Contract = Run.Contract;
	checkf(IsInGameThread(), TEXT("ApplyLocalizationPatches may only be called on the game thread"));
	// All layer changes of the pass lead to one refresh of the game's text, at its end.
	FScopedUpdate Update;
	bool bAllOk = true;
	for (int32 Position = 0; Position < LoadOrder.Num(); ++Position)
	{
		const FString& Id = LoadOrder[Position];
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || !IsMountedOrActive(*Record))
		{
			continue;
		}
		if (Record->Manifest.LocalizationPatches.IsEmpty())
		{
			RemoveMod(&Owner, Id);
			continue;
		}

		FString Error;
		bool bOk = true;
		if (Run.Mode == EQuorvelPatchMode::Validate)
		{
			Record->Translations.Empty();
			bOk = ReadModTranslations(*Record, Contract, Error);
		}
		else
		{
			const int32 Saved = Registry.UserOrder.IndexOfByPredicate([&Id](const FString& Listed) { return Listed.Equals(Id, ESearchCase::IgnoreCase); });
			TArray<FQuorvelTranslationCatalog> Catalogs;
			for (const TPair<FString, TSharedPtr<FQuorvelTranslationCatalog, ESPMode::ThreadSafe>>& Translation : Record->Translations)
			{
				Catalogs.Add(*Translation.Value);
			}
			bOk = Apply(&Owner, Id, Saved != INDEX_NONE ? Saved : Position, Record->Manifest.LocalizationDefaultCulture, Catalogs, Contract, Error, false);
			if (!bOk && Error.IsEmpty())
			{
				Error = Messages::Incomplete;
			}
		}
		if (!bOk)
		{
			RemoveMod(&Owner, Id);
			Record->Translations.Empty();
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = Error;
			InOutLastError = Error;
			bAllOk = false;
		}
	}
	return bAllOk;
}
