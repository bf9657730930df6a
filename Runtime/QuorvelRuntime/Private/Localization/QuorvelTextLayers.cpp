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

	const FQuorvelTextLayer::FCatalog* FindCatalog(const FQuorvelTextLayer& Layer, const FString& Culture)
	{
		return Layer.Catalogs.FindByPredicate([&Culture](const FQuorvelTextLayer::FCatalog& Catalog) { return Catalog.Culture.Equals(Culture, ESearchCase::IgnoreCase); });
	}

	// Out holds View's characters; its storage is reused.
	void Assign(FString& Out, FStringView View)
	{
		Out.Reset();
		Out.Append(View.GetData(), View.Len());
	}

	// Gathers entries for one of the engine's resources and hands them over a batch at a time: the
	// resource looks the texts of a batch up together. The strings are views of the registry's,
	// which stay put while its lock is held.
	class FEntryBatch
	{
	public:
		FEntryBatch(FTextLocalizationResource& InResource, const FTextKey& InResourceId = FTextKey())
			: Resource(InResource)
			, ResourceId(InResourceId)
		{
			Pending.Reserve(BatchSize);
		}
		FEntryBatch(const FEntryBatch&) = delete;
		FEntryBatch& operator=(const FEntryBatch&) = delete;
		~FEntryBatch() { Flush(); }

		void Add(const FTextId& Id, FStringView Source, FStringView Localized, int32 Priority)
		{
			Pending.Add(FTextLocalizationResource::FNewEntry{Id, Source, Localized, Priority});
			if (Pending.Num() == BatchSize)
			{
				Flush();
			}
		}

		void Flush()
		{
			Resource.AddEntries(Pending, ResourceId);
			Pending.Reset();
		}

	private:
		static constexpr int32 BatchSize = 256;
		FTextLocalizationResource& Resource;
		FTextKey ResourceId;
		TArray<FTextLocalizationResource::FNewEntry> Pending;
	};

	// Adds one layer's entries: the player's cultures first, then the layer's default culture; the
	// first culture that names a text wins. A Mod's own texts never fall back to the default culture.
	// All entries of a layer share one priority, and of equal priorities the entry added first
	// stays, so a later culture's entry for a text an earlier culture named never replaces it: no
	// set of seen texts is needed. Marks in Shown the registry's place of every text it adds.
	void LoadLayer(const FQuorvelTextLayer& Layer, TArrayView<const FString> PrioritizedCultures, FTextLocalizationResource& Localized, TArray<bool>& Shown)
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
			const FQuorvelTextLayer::FCatalog* Catalog = FindCatalog(Layer, Cultures[Index]);
			if (Catalog == nullptr)
			{
				continue;
			}
			const bool bPlayerCulture = Index < PlayerCultureCount;
			const FTextKey ResourceId(TEXT("/Quorvel/Localization/") + Layer.ModId + TEXT("/") + Catalog->Culture + TEXT("/Quorvel.locres"));
			FEntryBatch Batch(Localized, ResourceId);
			FNamespaceOwnerMemo Owners;
			const int32 End = Catalog->FirstRow + Catalog->NumRows;
			for (int32 Row = Catalog->FirstRow; Row < End; ++Row)
			{
				const FTextId& Id = Layer.Rows[Row].Id;
				if (!Layer.bPreview && !bPlayerCulture && Owners.HasOwner(Id.GetNamespace().ToString()))
				{
					continue;
				}
				Batch.Add(Id, Layer.SourceOf(Row), Layer.TranslationOf(Row), Priority);
				Shown[Layer.Rows[Row].Text] = true;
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

	// The catalogs as the layer's rows over one block of characters. False when the characters do
	// not fit one block (only in-memory catalogs of gigabytes of text: files are far smaller).
	bool StoreCatalogs(const TArray<FQuorvelTranslationCatalog>& Catalogs, FQuorvelTextLayer& Layer)
	{
		int32 Rows = 0;
		int64 Chars = 0;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			Rows += Catalog.Entries.Num();
			for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
			{
				Chars += int64(Entry.Source.Len()) + Entry.Translation.Len();
			}
		}
		if (Chars > MAX_int32)
		{
			return false;
		}
		Layer.Catalogs.Reserve(Catalogs.Num());
		Layer.Rows.Reserve(Rows);
		Layer.Chars.Reserve(int32(Chars));
		// Rows of a catalog mostly share their namespace: its key is made once per run of rows. The
		// catalogs of one Mod mostly list the same texts in the same order, one catalog per culture:
		// a row whose key is the key of the row at its place in the catalog before takes that row's
		// key instead of looking it up in the engine's table of keys again.
		const FString* LastNamespace = nullptr;
		FTextKey NamespaceKey;
		const FQuorvelTranslationCatalog* Previous = nullptr;
		int32 PreviousFirstRow = 0;
		for (const FQuorvelTranslationCatalog& Catalog : Catalogs)
		{
			const int32 FirstRow = Layer.Rows.Num();
			Layer.Catalogs.Add(FQuorvelTextLayer::FCatalog{Catalog.Culture, FirstRow, Catalog.Entries.Num()});
			const int32 SharedPlaces = Previous != nullptr ? FMath::Min(Previous->Entries.Num(), Catalog.Entries.Num()) : 0;
			for (int32 Index = 0; Index < Catalog.Entries.Num(); ++Index)
			{
				const FQuorvelTranslationEntry& Entry = Catalog.Entries[Index];
				if (LastNamespace == nullptr || !LastNamespace->Equals(Entry.Namespace, ESearchCase::CaseSensitive))
				{
					NamespaceKey = FTextKey(Entry.Namespace);
					LastNamespace = &Entry.Namespace;
				}
				const bool bSameKey = Index < SharedPlaces && Previous->Entries[Index].Key.Equals(Entry.Key, ESearchCase::CaseSensitive);
				const FTextKey Key = bSameKey ? Layer.Rows[PreviousFirstRow + Index].Id.GetKey() : FTextKey(Entry.Key);
				Layer.Rows.Add(FQuorvelTextLayer::FRow{FTextId(NamespaceKey, Key), Layer.Chars.Num(), Entry.Source.Len(), Entry.Translation.Len()});
				Layer.Chars.Append(*Entry.Source, Entry.Source.Len());
				Layer.Chars.Append(*Entry.Translation, Entry.Translation.Len());
			}
			Previous = &Catalog;
			PreviousFirstRow = FirstRow;
		}
		return true;
	}

	// The checks of Apply against the other live layers; the caller holds the lock. The ownership
	// index gives, for each new row, the entries of other layers that name the same text, so the
	// cost follows the new layer's size whatever the others hold. OutTextOfRow receives each row's
	// place in the registry's texts, or INDEX_NONE for a text no catalog named before.
	// How far ahead of the row being checked or added the memory its look-ups read is asked for.
	constexpr int32 RowsAhead = 16;

	bool CheckAgainstLayers(const FQuorvelLocalizedTextSource& Source, const UObject* Owner, const FString& ModId, const FString& HostNativeCulture,
		const FQuorvelTextLayer& Layer, TArray<int32>& OutTextOfRow, FString& OutError)
	{
		TMap<uint64, const FQuorvelTextLayer*> Others;
		for (const FQuorvelTextLayer& Other : Source.Layers)
		{
			if (!Other.IsLive() || IsSameLayer(Other, Owner, ModId))
			{
				continue;
			}
			if (!Other.HostNativeCulture.Equals(HostNativeCulture, ESearchCase::IgnoreCase))
			{
				return QuorvelFailure::Fail(OutError, Messages::NativeCultureConflict);
			}
			Others.Add(Other.Serial, &Other);
		}
		OutTextOfRow.SetNumUninitialized(Layer.Rows.Num());
		for (int32 Row = 0; Row < Layer.Rows.Num(); ++Row)
		{
			// The index of the registry's texts outgrows the cache: the slot of a row some rows
			// ahead is asked for now, so that its look-up does not wait on memory.
			if (Row + RowsAhead < Layer.Rows.Num())
			{
				Source.TextIndex.Prefetch(GetTypeHash(Layer.Rows[Row + RowsAhead].Id));
			}
			const int32 Found = Source.FindText(Layer.Rows[Row].Id);
			OutTextOfRow[Row] = Found;
			if (Found == INDEX_NONE || Others.IsEmpty())
			{
				continue;
			}
			for (const FQuorvelLocalizedTextSource::FEntryRef& Ref : Source.Texts[Found].Refs)
			{
				const FQuorvelTextLayer* const* Other = Others.Find(Ref.Layer);
				if (Other != nullptr && !Layer.SourceOf(Row).Equals((*Other)->SourceOf(Ref.Entry), ESearchCase::IgnoreCase))
				{
					return QuorvelFailure::Fail(OutError, Messages::SourceConflict);
				}
			}
		}
		return true;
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
		for (const FQuorvelTextLayer::FCatalog& Catalog : Layer.Catalogs)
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
	// Every text a layer names is in the texts, so their count is all the room this source needs:
	// the resource grows once.
	InOutLocalizedResource.Entries.Reserve(InOutLocalizedResource.Entries.Num() + Texts.Num());
	if (bNative)
	{
		InOutNativeResource.Entries.Reserve(InOutNativeResource.Entries.Num() + Texts.Num());
		FEntryBatch Batch(InOutNativeResource);
		for (const FTextState& Text : Texts)
		{
			Batch.Add(Text.Id, Text.Source, Text.Source, SourceTextPriority);
		}
	}
	// The texts a loaded layer adds an entry for: their own source, added with the last priority,
	// could never win over that entry, so it is added only for the others.
	TArray<bool> Shown;
	Shown.Init(false, Texts.Num());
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
		LoadLayer(Layer, InPrioritizedCultures, InOutLocalizedResource, Shown);
	}
	FEntryBatch Batch(InOutLocalizedResource);
	for (int32 Place = 0; Place < Texts.Num(); ++Place)
	{
		if (!Shown[Place])
		{
			const FTextState& Text = Texts[Place];
			Batch.Add(Text.Id, Text.Source, Text.Source, SourceTextPriority);
		}
	}
}

EQueryLocalizedResourceResult FQuorvelLocalizedTextSource::QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
	FTextLocalizationResource&, FTextLocalizationResource&)
{
	return EQueryLocalizedResourceResult::NotImplemented;
}

void FQuorvelLocalizedTextSource::AddLayer(FQuorvelTextLayer&& Layer, TArrayView<const int32> TextOfRow)
{
	Layer.Serial = NextSerial++;
	// Last row first, so that a text's source is written once, by the last row that names it: the
	// rows of a later catalog come after those of an earlier one, and rows of one catalog never
	// repeat a text. A text this layer already refers to was written by a later row.
	for (int32 Row = Layer.Rows.Num() - 1; Row >= 0; --Row)
	{
		// The text records of the rows some rows ahead are asked for now: with a million texts
		// they lie far apart in memory.
		if (Row >= RowsAhead)
		{
			const int32 AheadPlace = TextOfRow[Row - RowsAhead];
			if (AheadPlace != INDEX_NONE)
			{
				QuorvelPrefetch(&Texts[AheadPlace]);
			}
			else
			{
				TextIndex.Prefetch(GetTypeHash(Layer.Rows[Row - RowsAhead].Id));
			}
		}
		int32 Place = TextOfRow[Row];
		if (Place == INDEX_NONE)
		{
			// A text an earlier row of this layer named first is indexed already.
			const FTextId& Id = Layer.Rows[Row].Id;
			Place = TextIndex.FindOrAdd(GetTypeHash(Id), Texts.Num(), [this, &Id](int32 Other) { return Texts[Other].Id == Id; });
			if (Place == INDEX_NONE)
			{
				Place = Texts.Num();
				Texts.AddDefaulted_GetRef().Id = Id;
			}
		}
		Layer.Rows[Row].Text = Place;
		FTextState& Text = Texts[Place];
		if (Text.Refs.IsEmpty() || Text.Refs.Last().Layer != Layer.Serial)
		{
			const FStringView Source = Layer.SourceOf(Row);
			if (!FStringView(Text.Source).Equals(Source, ESearchCase::CaseSensitive))
			{
				// The earlier source's storage is reused.
				Assign(Text.Source, Source);
			}
		}
		Text.Refs.Add(FEntryRef{Layer.Serial, Row});
	}
	Layers.Add(MoveTemp(Layer));
	Layers.StableSort([](const FQuorvelTextLayer& A, const FQuorvelTextLayer& B)
		{ return A.Order != B.Order ? A.Order < B.Order : A.ModId.Compare(B.ModId, ESearchCase::IgnoreCase) < 0; });
}

void FQuorvelLocalizedTextSource::Unindex(const FQuorvelTextLayer& Layer)
{
	for (const FQuorvelTextLayer::FRow& Row : Layer.Rows)
	{
		const int32 Place = FindText(Row.Id);
		if (Place != INDEX_NONE)
		{
			Texts[Place].Refs.RemoveAll([&Layer](const FEntryRef& Ref) { return Ref.Layer == Layer.Serial; });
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

	FQuorvelTextLayer Layer;
	if (!StoreCatalogs(Catalogs, Layer))
	{
		return QuorvelFailure::Fail(OutError, Messages::BadLayer);
	}
	Layer.Owner = Owner;
	Layer.ModId = ModId;
	Layer.DefaultCulture = DefaultCulture.IsEmpty() ? HostNativeCulture : DefaultCulture;
	Layer.HostNativeCulture = HostNativeCulture;
	Layer.Order = Order;
	Layer.bPreview = bPreview;
	const TSharedRef<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = GetLayerSource();
	{
		FScopeLock Guard(&Source->Lock);
		TArray<int32> TextOfRow;
		if (!CheckAgainstLayers(*Source, Owner, ModId, HostNativeCulture, Layer, TextOfRow, OutError))
		{
			return false;
		}
		// Removing a layer leaves the texts in place, so the places found above stay true.
		Source->RemoveLayers([Owner, &ModId](const FQuorvelTextLayer& Other) { return IsSameLayer(Other, Owner, ModId); });
		Source->HostNativeCulture = HostNativeCulture;
		Source->AddLayer(MoveTemp(Layer), TextOfRow);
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
