/*
 * Makes thumbnail widgets and tracks which thumbnails count as rendered. Making a widget for a
 * valid asset reports the thumbnail to its pool, if that still exists. Pool and thumbnails hold
 * each other weakly, so neither keeps the other alive.
 */
#include "AssetThumbnail.h"

#include "Widgets/Layout/SBox.h"
#include "Widgets/Text/STextBlock.h"

FAssetThumbnailPool::FAssetThumbnailPool(uint32 InNumInPool) : NumInPool(InNumInPool)
{
}

bool FAssetThumbnailPool::IsRendered(const FAssetThumbnail& Thumbnail) const
{
	// An entry whose thumbnail is gone pins to null and so never matches.
	return Rendered.ContainsByPredicate([&Thumbnail](const TWeakPtr<FAssetThumbnail>& Held) { return Held.Pin().Get() == &Thumbnail; });
}

int32 FAssetThumbnailPool::GetNumRendered() const
{
	return Rendered.FilterByPredicate([](const TWeakPtr<FAssetThumbnail>& Held) { return Held.IsValid(); }).Num();
}

// Keeps the entries ordered from oldest to latest rendered. With room for 2 and A, B held,
// rendering C drops A; rendering B again then gives C, B.
void FAssetThumbnailPool::Render(const TSharedRef<FAssetThumbnail>& Thumbnail)
{
	const FAssetThumbnail* Rendering = &Thumbnail.Get();
	Rendered.RemoveAll([Rendering](const TWeakPtr<FAssetThumbnail>& Held) { return !Held.IsValid() || Held.Pin().Get() == Rendering; });
	// The test for zero matters: without it an empty list would still count as full, and RemoveAt
	// would run on nothing.
	while (NumInPool > 0 && Rendered.Num() >= static_cast<int32>(NumInPool))
	{
		Rendered.RemoveAt(0);
	}
	if (NumInPool > 0)
	{
		Rendered.Add(Thumbnail);
	}
}

FAssetThumbnail::FAssetThumbnail(const FAssetData& InAsset, uint32 InWidth, uint32 InHeight, const TSharedPtr<FAssetThumbnailPool>& InThumbnailPool)
	: Asset(InAsset), Width(InWidth), Height(InHeight), Pool(InThumbnailPool)
{
}

TSharedRef<SWidget> FAssetThumbnail::MakeThumbnailWidget(const FAssetThumbnailConfig&)
{
	const TSharedPtr<FAssetThumbnailPool> Owner = Pool.Pin();
	if (Owner.IsValid() && Asset.IsValid())
	{
		// AsShared needs the thumbnail to be owned by a shared pointer already.
		Owner->Render(AsShared());
	}
	// A box of the thumbnail's size holding what the image shows: the asset's name.
	return SNew(SBox)
		.WidthOverride(static_cast<float>(Width))
		.HeightOverride(static_cast<float>(Height))
		[
			SNew(STextBlock).Text(Asset.IsValid() ? FText::FromString(Asset.AssetName.ToString()) : FText::GetEmpty())
		];
}
