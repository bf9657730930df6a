#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Internationalization/ILocalizedTextSource.h"
#include "Internationalization/TextKey.h"
#include "Localization/QuorvelTextPlaceIndex.h"
#include "QuorvelLocalization.h"
#include "UObject/WeakObjectPtr.h"

// One installed set of catalogs: what one owner installed for one Mod id.
struct FQuorvelTextLayer
{
	// One installed catalog: its culture and the place of its rows in Rows.
	struct FCatalog
	{
		FString Culture;
		int32 FirstRow = 0;
		int32 NumRows = 0;
	};
	// One row: the text's identity and where its source and translation lie in Chars, the
	// translation right after the source; once installed, the place of its text in the registry.
	struct FRow
	{
		FTextId Id;
		int32 Offset = 0;
		int32 SourceLen = 0;
		int32 TranslationLen = 0;
		int32 Text = INDEX_NONE;
	};

	// The layer counts only while this object lives.
	TWeakObjectPtr<UObject> Owner;
	FString ModId;
	// Used when the player's cultures have no catalog: the declared default culture, else the
	// host's native culture.
	FString DefaultCulture;
	FString HostNativeCulture;
	// 0 to 100000; lower wins.
	int32 Order = 0;
	bool bPreview = false;
	// Names the layer in the registry's ownership index; unique for the life of the process.
	uint64 Serial = 0;
	TArray<FCatalog> Catalogs;
	// Every catalog's rows, catalog after catalog; identities are made once when the layer is
	// installed, since refreshes and later installs look them up again and again.
	TArray<FRow> Rows;
	// The sources and translations of every row, row after row: a layer of a hundred thousand rows
	// is a few blocks that are written and read in order, not four strings per row.
	TArray<TCHAR> Chars;

	bool IsLive() const;
	FStringView SourceOf(int32 Row) const { return FStringView(Chars.GetData() + Rows[Row].Offset, Rows[Row].SourceLen); }
	FStringView TranslationOf(int32 Row) const
	{
		return FStringView(Chars.GetData() + Rows[Row].Offset + Rows[Row].SourceLen, Rows[Row].TranslationLen);
	}
	TArrayView<const FRow> RowsOf(const FCatalog& Catalog) const { return TArrayView<const FRow>(Rows.GetData() + Catalog.FirstRow, Catalog.NumRows); }
};

// The registry of every text layer of the process, and the engine text source that shows them.
// One instance, registered once with the text localization manager and kept until the process
// ends. The engine calls the source on the thread that refreshes; every read and change of the
// fields below holds Lock, which is never held while the engine refreshes.
class FQuorvelLocalizedTextSource : public ILocalizedTextSource
{
public:
	FCriticalSection Lock{4000};
	// Sorted by Order, then Mod id ignoring case; stable, so equal layers keep install order.
	TArray<FQuorvelTextLayer> Layers;
	// The host native culture of the latest Apply; empty before the first.
	FString HostNativeCulture;
	// One entry of an installed layer: the layer's serial and the entry's place in its Rows.
	struct FEntryRef
	{
		uint64 Layer = 0;
		int32 Entry = 0;
	};
	// Every identity an installed catalog has named: the source of the entry installed last (the
	// game's own source shows for these texts wherever no layer translates them) and the entries of
	// installed layers that name it, so that a new layer is checked against the layers that share
	// its texts without walking the others. Never shrinks; the entries are kept in step with Layers
	// by AddLayer and RemoveLayers.
	struct FTextState
	{
		FTextId Id;
		FString Source;
		TArray<FEntryRef, TInlineAllocator<2>> Refs;
	};
	TArray<FTextState> Texts;
	// The place of each identity in Texts.
	FQuorvelTextPlaceIndex TextIndex;

	// The place of Id in Texts, or INDEX_NONE.
	int32 FindText(const FTextId& Id) const
	{
		return TextIndex.Find(GetTypeHash(Id), [this, &Id](int32 Place) { return Texts[Place].Id == Id; });
	}

	// Adds the layer, keeps Layers sorted and indexes its entries; TextOfRow gives the place in Texts
	// of each of its rows' identity. The source of a text several of its rows name is that of the
	// last of them.
	void AddLayer(FQuorvelTextLayer&& Layer, TArrayView<const int32> TextOfRow);
	// Removes the layers Matches picks and those whose owner is gone; true when any went.
	template <typename PredicateType>
	bool RemoveLayers(PredicateType Matches)
	{
		bool bRemoved = false;
		for (int32 Index = Layers.Num() - 1; Index >= 0; --Index)
		{
			if (!Layers[Index].IsLive() || Matches(Layers[Index]))
			{
				Unindex(Layers[Index]);
				Layers.RemoveAt(Index);
				bRemoved = true;
			}
		}
		return bRemoved;
	}

	int32 GetPriority() const override { return QuorvelLocalization::SourcePriority; }
	bool GetNativeCultureName(const ELocalizedTextSourceCategory InCategory, FString& OutNativeCultureName) override;
	void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) override;
	void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override;
	EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		const FTextId InTextId, FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override;

	// The preview layer's culture that the editor previews: the default culture of the first live
	// preview layer; empty when there is none.
	FString PreviewCulture();

private:
	void Unindex(const FQuorvelTextLayer& Layer);
	uint64 NextSerial = 1;
};

namespace QuorvelLocalization
{
	// The registry, created and registered with the engine on first use. Game thread only.
	TSharedRef<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> GetLayerSource();
	// The registry when it exists.
	TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> FindLayerSource();
}
