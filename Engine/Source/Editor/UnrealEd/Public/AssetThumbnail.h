#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Widgets/SWidget.h"

class FAssetThumbnail;

// Rendered thumbnails share a pool with a fixed number of slots. Nothing draws here: rendering a
// thumbnail takes a slot, and when every slot is taken the thumbnail rendered longest ago gives its
// slot up (it renders again when its widget is made again). A thumbnail of an empty asset record
// shows nothing and takes no slot.
class UNREALED_API FAssetThumbnailPool : public TSharedFromThis<FAssetThumbnailPool>
{
public:
	explicit FAssetThumbnailPool(uint32 InNumInPool);

	uint32 GetNumInPool() const { return NumInPool; }
	// The number of live thumbnails holding a slot now; one that went away holds none.
	int32 GetNumRendered() const;
	bool IsRendered(const FAssetThumbnail& Thumbnail) const;

private:
	friend class FAssetThumbnail;
	void Render(const TSharedRef<FAssetThumbnail>& Thumbnail);

	uint32 NumInPool;
	// Rendered longest ago first; entries of thumbnails that went away are dropped on the next render.
	TArray<TWeakPtr<FAssetThumbnail>> Rendered;
};

// What a thumbnail widget shows besides the image.
struct FAssetThumbnailConfig
{
	bool bAllowFadeIn = false;
	bool bForceGenericThumbnail = false;
};

// One asset's thumbnail of a given size, rendered through a pool.
class UNREALED_API FAssetThumbnail : public TSharedFromThis<FAssetThumbnail>
{
public:
	FAssetThumbnail(const FAssetData& InAsset, uint32 InWidth, uint32 InHeight, const TSharedPtr<FAssetThumbnailPool>& InThumbnailPool);

	const FAssetData& GetAssetData() const { return Asset; }
	void SetAsset(const FAssetData& InAsset) { Asset = InAsset; }
	uint32 GetWidth() const { return Width; }
	uint32 GetHeight() const { return Height; }

	// A box of the thumbnail's size (SBox overrides) holding the asset's name as text, empty for an
	// empty record. Making it renders the thumbnail into the pool.
	TSharedRef<SWidget> MakeThumbnailWidget(const FAssetThumbnailConfig& InConfig = FAssetThumbnailConfig());

private:
	FAssetData Asset;
	uint32 Width;
	uint32 Height;
	TWeakPtr<FAssetThumbnailPool> Pool;
};
