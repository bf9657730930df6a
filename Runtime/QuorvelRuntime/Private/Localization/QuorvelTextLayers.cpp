#include "Localization/QuorvelLocalizedTextSource.h"
#include "Localization/QuorvelNamespaceOwners.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Common/QuorvelFailure.h"
#include "Engine/World.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/CoreMisc.h"
#include "Misc/ScopeLock.h"

namespace
{
	using namespace QuorvelLocalization;

	// Priority of the game's own source for a text a layer names: any other entry wins over it.
	constexpr int32 SourceTextPriority = MAX_int32;
	constexpr int32 LayerPriorityBase = 1000000;

	TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe>& Instance()
	{
		static TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source;
		return Source;
	}

	// Batch state; game thread only.
	int32 UpdateDepth = 0;
	bool bRefreshPending = false;

	void RequestRefresh()
	{
		bRefreshPending = true;
		if (UpdateDepth == 0)
		{
			bRefreshPending = false;
			RefreshText();
		}
	}

	bool IsInGameWorld(const UObject* Owner)
	{
		const UWorld* World = Owner->GetWorld();
		return World != nullptr && World->IsGameWorld();
	}

	bool ContainsCulture(TArrayView<const FString> Cultures, const FString& Culture)
	{
		return Cultures.ContainsByPredicate([&Culture](const FString& Listed) { return Listed.Equals(Culture, ESearchCase::IgnoreCase); });
	}

	const FQuorvelTranslationCatalog* FindCatalog(const FQuorvelTextLayer& Layer, const FString& Culture)
	{
		return Layer.Catalogs.FindByPredicate([&Culture](const FQuorvelTranslationCatalog& Catalog) { return Catalog.Culture.Equals(Culture, ESearchCase::IgnoreCase); });
	}

	// Adds one layer's entries: the player's cultures first, then the layer's default culture; the
	// first culture that names a text wins. A Mod's own texts never fall back to the default culture.
	// All entries of a layer share one priority, and of equal priorities the entry added first
	// stays, so a later culture's entry for a text an earlier culture named never replaces it: no
	// set of seen texts is needed.
	void LoadLayer(const FQuorvelTextLayer& Layer, TArrayView<const FString> PrioritizedCultures, FTextLocalizationResource& Localized)
	{
		TArray<FString> Cultures;
		for (const FString& Culture : PrioritizedCultures)
		{
			if (!ContainsCulture(Cultures, Culture))
			{
				Cultures.Add(Culture);
			}
		}
		const int32 PlayerCultureCount = Cultures.Num();
		if (!Layer.DefaultCulture.IsEmpty() && !ContainsCulture(Cultures, Layer.DefaultCulture))
		{
			Cultures.Add(Layer.DefaultCulture);
		}
		const int32 Priority = Layer.Order - LayerPriorityBase;
		for (int32 Index = 0; Index < Cultures.Num(); ++Index)
		{
			const FQuorvelTranslationCatalog* Catalog = FindCatalog(Layer, Cultures[Index]);
			if (Catalog == nullptr)
			{
				continue;
			}
			const bool bPlayerCulture = Index < PlayerCultureCount;
			const FTextKey ResourceId(TEXT("/Quorvel/Localization/") + Layer.ModId + TEXT("/") + Catalog->Culture + TEXT("/Quorvel.locres"));
			const TArrayView<const FTextId> Ids = Layer.IdsOf(*Catalog);
			FNamespaceOwnerMemo Owners;
			for (int32 Row = 0; Row < Catalog->Entries.Num(); ++Row)
			{
				const FQuorvelTranslationEntry& Entry = Catalog->Entries[Row];
				if (!Layer.bPreview && !bPlayerCulture && Owners.HasOwner(Entry.Namespace))
				{
					continue;
				}
				Localized.AddEntry(Ids[Row].GetNamespace(), Ids[Row].GetKey(), Entry.Source, Entry.Translation, Priority, ResourceId);
			}
		}
	}

	bool IsValidLayerRequest(UObject* Owner, const FString& ModId, int32 Order, const FString& DefaultCulture, int32 CatalogCount)
	{
		return IsValid(Owner) && QuorvelFiles::IsId(ModId) && Order >= 0 && Order <= MaxOrder && CatalogCount >= 1 && CatalogCount <= MaxCatalogsPerLayer
			&& (DefaultCulture.IsEmpty() || IsCulture(DefaultCulture));
	}

	// The checks of Apply that need no registry: the catalogs themselves and whose texts they name.
	bool CheckCatalogs(const FString& ModId, const FString& DefaultCulture, const TArray<FQuorvelTranslationCatalog>& Catalogs,
		const UQuorvelContract* Contract, FString& OutError)
	{
		TSet<FString> Cultures;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			bool bRepeated = false;
			Cultures.Add(Catalog.Culture.ToLower(), &bRepeated);
			if (bRepeated)
			{
				return QuorvelFailure::Fail(OutError, Messages::DuplicateCulture);
			}
			if (!ValidateCatalog(Catalog, Contract, OutError))
			{
				return false;
			}
			FNamespaceOwnerMemo Owners;
			for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
			{
				if (Owners.HasOwner(Entry.Namespace) && !Owners.IsOwner(Entry.Namespace, ModId))
				{
					return QuorvelFailure::Fail(OutError, Messages::ForeignNamespace);
				}
			}
		}
		if (!DefaultCulture.IsEmpty() && !Cultures.Contains(DefaultCulture.ToLower()))
		{
			return QuorvelFailure::Fail(OutError, Messages::NoDefaultPayload);
		}
		return true;
	}

	bool IsSameLayer(const FQuorvelTextLayer& Layer, const UObject* Owner, const FString& ModId)
	{
		return Layer.Owner.Get() == Owner && Layer.ModId.Equals(ModId, ESearchCase::IgnoreCase);
	}

	// The identities of every entry of the catalogs, catalog after catalog.
	TArray<FTextId> MakeEntryIds(const TArray<FQuorvelTranslationCatalog>& Catalogs)
	{
		int32 Rows = 0;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			Rows += Catalog.Entries.Num();
		}
		TArray<FTextId> Ids;
		Ids.Reserve(Rows);
		// Rows of a catalog mostly share their namespace: its key is made once per run of rows.
		const FString* LastNamespace = nullptr;
		FTextKey NamespaceKey;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
			{
				if (LastNamespace == nullptr || !LastNamespace->Equals(Entry.Namespace, ESearchCase::CaseSensitive))
				{
					NamespaceKey = FTextKey(Entry.Namespace);
					LastNamespace = &Entry.Namespace;
				}
				Ids.Emplace(NamespaceKey, FTextKey(Entry.Key));
			}
		}
		return Ids;
	}

	// Calls Visit(identity, entry) for every entry of the catalogs in order; Ids are theirs.
	template <typename VisitorType>
	void ForEachEntry(const TArray<FQuorvelTranslationCatalog>& Catalogs, const TArray<FTextId>& Ids, VisitorType&& Visit)
	{
		int32 Index = 0;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
			{
				Visit(Ids[Index++], Entry);
			}
		}
	}

	// The checks of Apply against the other live layers; the caller holds the lock. The ownership
	// index gives, for each new entry, the entries of other layers that name the same text, so the
	// cost follows the new layer's size whatever the others hold.
	bool CheckAgainstLayers(const FQuorvelLocalizedTextSource& Source, const UObject* Owner, const FString& ModId, const FString& HostNativeCulture,
		const TArray<FQuorvelTranslationCatalog>& Catalogs, const TArray<FTextId>& Ids, FString& OutError)
	{
		TMap<uint64, const FQuorvelTextLayer*> Others;
		for (const FQuorvelTextLayer& Layer : Source.Layers)
		{
			if (!Layer.IsLive() || IsSameLayer(Layer, Owner, ModId))
			{
				continue;
			}
			if (!Layer.HostNativeCulture.Equals(HostNativeCulture, ESearchCase::IgnoreCase))
			{
				return QuorvelFailure::Fail(OutError, Messages::NativeCultureConflict);
			}
			Others.Add(Layer.Serial, &Layer);
		}
		if (Others.IsEmpty())
		{
			return true;
		}
		bool bConflict = false;
		ForEachEntry(Catalogs, Ids, [&Source, &Others, &bConflict](const FTextId& Id, const FQuorvelTranslationEntry& Entry)
			{
				const auto* Refs = bConflict ? nullptr : Source.Owners.Find(Id);
				if (Refs == nullptr)
				{
					return;
				}
				for (const FQuorvelLocalizedTextSource::FEntryRef& Ref : *Refs)
				{
					const FQuorvelTextLayer* const* Other = Others.Find(Ref.Layer);
					if (Other != nullptr && !Entry.Source.Equals((*Other)->EntryAt(Ref.Entry).Source, ESearchCase::IgnoreCase))
					{
						bConflict = true;
						return;
					}
				}
			});
		return !bConflict || QuorvelFailure::Fail(OutError, Messages::SourceConflict);
	}

	// Removes the layers that Matches picks and those whose owner is gone; true when any went.
	template <typename PredicateType>
	bool RemoveLayers(PredicateType Matches)
	{
		const TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = FindLayerSource();
		if (!Source)
		{
			return false;
		}
		FScopeLock Guard(&Source->Lock);
		return Source->RemoveLayers(Matches);
	}
}

bool FQuorvelTextLayer::IsLive() const
{
	return IsValid(Owner.Get());
}

const FQuorvelTranslationEntry& FQuorvelTextLayer::EntryAt(int32 Index) const
{
	for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
	{
		if (Index < Catalog.Entries.Num())
		{
			return Catalog.Entries[Index];
		}
		Index -= Catalog.Entries.Num();
	}
	checkf(false, TEXT("Internal error: an entry beyond the layer's catalogs"));
	return Catalogs[0].Entries[0];
}

TArrayView<const FTextId> FQuorvelTextLayer::IdsOf(const FQuorvelTranslationCatalog& Catalog) const
{
	int32 Offset = 0;
	for (const FQuorvelTranslationCatalog& Held : Catalogs)
	{
		if (&Held == &Catalog)
		{
			return TArrayView<const FTextId>(EntryIds.GetData() + Offset, Catalog.Entries.Num());
		}
		Offset += Held.Entries.Num();
	}
	checkf(false, TEXT("Internal error: a catalog of another layer"));
	return TArrayView<const FTextId>();
}

bool FQuorvelLocalizedTextSource::GetNativeCultureName(const ELocalizedTextSourceCategory InCategory, FString& OutNativeCultureName)
{
	if (InCategory != ELocalizedTextSourceCategory::Game)
	{
		return false;
	}
	FScopeLock Guard(&Lock);
	OutNativeCultureName = HostNativeCulture;
	return !HostNativeCulture.IsEmpty();
}

void FQuorvelLocalizedTextSource::GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames)
{
	if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame))
	{
		return;
	}
	FScopeLock Guard(&Lock);
	for (const FQuorvelTextLayer& Layer : Layers)
	{
		if (!Layer.IsLive())
		{
			continue;
		}
		for (const FQuorvelTranslationCatalog& Catalog : Layer.Catalogs)
		{
			OutLocalizedCultureNames.Add(Catalog.Culture);
		}
	}
}

void FQuorvelLocalizedTextSource::LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
	FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource)
{
	if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame))
	{
		return;
	}
	// In the editor, layers of Mods outside a game world show only in the game-localization preview.
	const bool bEditorPreviewLoad = EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::ForceLocalizedGame)
		&& FTextLocalizationManager::Get().IsGameLocalizationPreviewEnabled();
	const bool bNative = EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Native);

	FScopeLock Guard(&Lock);
	// Every text a layer names is in the source table, so the source table's size is all the room
	// this source needs: the resource grows once.
	InOutLocalizedResource.Entries.Reserve(InOutLocalizedResource.Entries.Num() + SourceTexts.Num());
	if (bNative)
	{
		InOutNativeResource.Entries.Reserve(InOutNativeResource.Entries.Num() + SourceTexts.Num());
	}
	for (const TPair<FTextId, FQuorvelTranslationEntry>& Pair : SourceTexts)
	{
		const FTextId& Id = Pair.Key;
		const FString& Source = Pair.Value.Source;
		InOutLocalizedResource.AddEntry(Id.GetNamespace(), Id.GetKey(), Source, Source, SourceTextPriority);
		if (bNative)
		{
			InOutNativeResource.AddEntry(Id.GetNamespace(), Id.GetKey(), Source, Source, SourceTextPriority);
		}
	}
	for (const FQuorvelTextLayer& Layer : Layers)
	{
		UObject* Owner = Layer.Owner.Get();
		if (!IsValid(Owner))
		{
			continue;
		}
		if (GIsEditor && !Layer.bPreview && !IsInGameWorld(Owner) && !bEditorPreviewLoad)
		{
			continue;
		}
		LoadLayer(Layer, InPrioritizedCultures, InOutLocalizedResource);
	}
}

EQueryLocalizedResourceResult FQuorvelLocalizedTextSource::QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
	FTextLocalizationResource&, FTextLocalizationResource&)
{
	return EQueryLocalizedResourceResult::NotImplemented;
}

void FQuorvelLocalizedTextSource::AddLayer(FQuorvelTextLayer&& Layer)
{
	Layer.Serial = NextSerial++;
	for (int32 Index = 0; Index < Layer.EntryIds.Num(); ++Index)
	{
		Owners.FindOrAdd(Layer.EntryIds[Index]).Add(FEntryRef{Layer.Serial, Index});
	}
	Layers.Add(MoveTemp(Layer));
	Layers.StableSort([](const FQuorvelTextLayer& A, const FQuorvelTextLayer& B)
		{ return A.Order != B.Order ? A.Order < B.Order : A.ModId.Compare(B.ModId, ESearchCase::IgnoreCase) < 0; });
}

void FQuorvelLocalizedTextSource::Unindex(const FQuorvelTextLayer& Layer)
{
	for (const FTextId& Id : Layer.EntryIds)
	{
		auto* Refs = Owners.Find(Id);
		if (Refs == nullptr)
		{
			continue;
		}
		Refs->RemoveAll([&Layer](const FEntryRef& Ref) { return Ref.Layer == Layer.Serial; });
		if (Refs->IsEmpty())
		{
			Owners.Remove(Id);
		}
	}
}

FString FQuorvelLocalizedTextSource::PreviewCulture()
{
	FScopeLock Guard(&Lock);
	const FQuorvelTextLayer* Preview = Layers.FindByPredicate([](const FQuorvelTextLayer& Layer) { return Layer.bPreview && Layer.IsLive(); });
	return Preview != nullptr ? Preview->DefaultCulture : FString();
}

TSharedRef<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> QuorvelLocalization::GetLayerSource()
{
	checkf(IsInGameThread(), TEXT("The text layer registry may only be created on the game thread"));
	TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe>& Source = Instance();
	if (!Source)
	{
		Source = MakeShared<FQuorvelLocalizedTextSource>();
		FTextLocalizationManager::Get().RegisterTextSource(Source.ToSharedRef(), false);
	}
	return Source.ToSharedRef();
}

TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> QuorvelLocalization::FindLayerSource()
{
	return Instance();
}

bool QuorvelLocalization::Apply(UObject* Owner, const FString& ModId, int32 Order, const FString& DefaultCulture,
	const TArray<FQuorvelTranslationCatalog>& Catalogs, const UQuorvelContract* Contract, FString& OutError, bool bPreview)
{
	checkf(IsInGameThread(), TEXT("QuorvelLocalization::Apply may only be called on the game thread"));
	OutError.Empty();
	if (!IsValidLayerRequest(Owner, ModId, Order, DefaultCulture, Catalogs.Num()))
	{
		return QuorvelFailure::Fail(OutError, Messages::BadLayer);
	}
	if (!CheckCatalogs(ModId, DefaultCulture, Catalogs, Contract, OutError))
	{
		return false;
	}
	const FString HostNativeCulture = Contract != nullptr && IsCulture(Contract->LocalizationNativeCulture) ? Contract->LocalizationNativeCulture : FString(TEXT("en"));

	TArray<FTextId> Ids = MakeEntryIds(Catalogs);
	const TSharedRef<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = GetLayerSource();
	{
		FScopeLock Guard(&Source->Lock);
		if (!CheckAgainstLayers(*Source, Owner, ModId, HostNativeCulture, Catalogs, Ids, OutError))
		{
			return false;
		}
		Source->RemoveLayers([Owner, &ModId](const FQuorvelTextLayer& Layer) { return IsSameLayer(Layer, Owner, ModId); });

		FQuorvelTextLayer Layer;
		Layer.Owner = Owner;
		Layer.ModId = ModId;
		Layer.DefaultCulture = DefaultCulture.IsEmpty() ? HostNativeCulture : DefaultCulture;
		Layer.HostNativeCulture = HostNativeCulture;
		Layer.Order = Order;
		Layer.bPreview = bPreview;
		Layer.Catalogs = Catalogs;
		Source->HostNativeCulture = HostNativeCulture;
		// Assigning over the entry an earlier layer left reuses its strings' storage.
		ForEachEntry(Catalogs, Ids, [&Source](const FTextId& Id, const FQuorvelTranslationEntry& Entry) { Source->SourceTexts.FindOrAdd(Id) = Entry; });
		Layer.EntryIds = MoveTemp(Ids);
		Source->AddLayer(MoveTemp(Layer));
	}
	RequestRefresh();
	return true;
}

void QuorvelLocalization::RemoveMod(UObject* Owner, const FString& ModId)
{
	checkf(IsInGameThread(), TEXT("QuorvelLocalization::RemoveMod may only be called on the game thread"));
	if (RemoveLayers([Owner, &ModId](const FQuorvelTextLayer& Layer) { return IsSameLayer(Layer, Owner, ModId); }))
	{
		RequestRefresh();
	}
}

void QuorvelLocalization::RemoveOwner(UObject* Owner)
{
	checkf(IsInGameThread(), TEXT("QuorvelLocalization::RemoveOwner may only be called on the game thread"));
	if (RemoveLayers([Owner](const FQuorvelTextLayer& Layer) { return Layer.Owner.Get() == Owner; }))
	{
		RequestRefresh();
	}
}

void QuorvelLocalization::RefreshText()
{
	checkf(IsInGameThread(), TEXT("QuorvelLocalization::RefreshText may only be called on the game thread"));
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const bool bPreviewWasEnabled = Manager.IsGameLocalizationPreviewEnabled();
	const FString ConfiguredPreview = Manager.GetConfiguredGameLocalizationPreviewLanguage();
	const TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = FindLayerSource();
	const FString PreviewCulture = Source ? Source->PreviewCulture() : FString();
	if (!GIsEditor)
	{
		Manager.RefreshResources();
		return;
	}
	// Switching the preview reloads every source itself, so in the editor the switch is the refresh.
	if (!PreviewCulture.IsEmpty())
	{
		Manager.EnableGameLocalizationPreview(PreviewCulture);
	}
	else if (bPreviewWasEnabled)
	{
		Manager.EnableGameLocalizationPreview(ConfiguredPreview);
	}
	else
	{
		Manager.DisableGameLocalizationPreview();
	}
}

QuorvelLocalization::FScopedUpdate::FScopedUpdate()
{
	checkf(IsInGameThread(), TEXT("QuorvelLocalization::FScopedUpdate may only be used on the game thread"));
	++UpdateDepth;
}

QuorvelLocalization::FScopedUpdate::~FScopedUpdate()
{
	checkf(UpdateDepth > 0, TEXT("QuorvelLocalization::FScopedUpdate may only end while an update is open"));
	--UpdateDepth;
	if (UpdateDepth == 0 && bRefreshPending)
	{
		bRefreshPending = false;
		RefreshText();
	}
}
