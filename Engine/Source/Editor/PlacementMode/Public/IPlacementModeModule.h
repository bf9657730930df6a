#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Modules/ModuleInterface.h"
#include "Templates/Function.h"

struct FPlacementCategoryInfo
{
	FPlacementCategoryInfo(const FText& InDisplayName, FName InHandle, const FString& InTag, int32 InSortOrder = 0, bool bInSortable = true)
		: DisplayName(InDisplayName), UniqueHandle(InHandle), TagMetaData(InTag), SortOrder(InSortOrder), bSortable(bInSortable)
	{
	}
	FText DisplayName;
	FName UniqueHandle;
	FString TagMetaData;
	int32 SortOrder = 0;
	bool bSortable = true;
};

// An item that can be placed: an asset (object path and class path).
struct FPlaceableItem
{
	explicit FPlaceableItem(const FAssetData& InAssetData) : AssetData(InAssetData) {}
	FAssetData AssetData;
};

using TPlaceableItemPredicate = TFunction<bool(const TSharedPtr<const FPlaceableItem>&)>;

// The module "PlacementMode": categories of placeable items, and item filters by owner. An item is
// listed when every filter passes it.
class PLACEMENTMODE_API IPlacementModeModule : public IModuleInterface
{
public:
	static IPlacementModeModule& Get();

	bool RegisterPlacementCategory(const FPlacementCategoryInfo& Info);
	void UnregisterPlacementCategory(FName Handle);
	const FPlacementCategoryInfo* GetRegisteredPlacementCategory(FName Handle) const;
	TArray<FName> GetCategoryHandles() const;

	void RegisterPlaceableItem(FName CategoryName, const TSharedRef<FPlaceableItem>& Item);
	void GetItemsForCategory(FName CategoryName, TArray<TSharedPtr<FPlaceableItem>>& OutItems) const;

	// False when the owner already has a filter.
	bool RegisterPlaceableItemFilter(TPlaceableItemPredicate Predicate, FName OwnerName);
	void UnregisterPlaceableItemFilter(FName OwnerName);
	bool PassesFilters(const TSharedPtr<FPlaceableItem>& Item) const;

	void ShutdownModule() override;

private:
	TArray<FPlacementCategoryInfo> Categories;
	TMap<FName, TArray<TSharedPtr<FPlaceableItem>>> Items;
	TMap<FName, TPlaceableItemPredicate> Filters;
};
