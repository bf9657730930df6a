/*
 * Keeps placement categories, their items and the filters that decide which items are listed.
 * Items are stored unfiltered under their category's name, and filters run at listing time, so
 * adding or removing one shows in the next listing.
 */
#include "IPlacementModeModule.h"

#include "Modules/ModuleManager.h"

IPlacementModeModule& IPlacementModeModule::Get()
{
	return FModuleManager::LoadModuleChecked<IPlacementModeModule>(TEXT("PlacementMode"));
}

bool IPlacementModeModule::RegisterPlacementCategory(const FPlacementCategoryInfo& Info)
{
	if (GetRegisteredPlacementCategory(Info.UniqueHandle))
	{
		return false;
	}
	Categories.Add(Info);
	return true;
}

void IPlacementModeModule::UnregisterPlacementCategory(FName Handle)
{
	Categories.RemoveAll([Handle](const FPlacementCategoryInfo& Info) { return Info.UniqueHandle == Handle; });
	// The items go with their category, so registering the same handle again starts with an empty
	// list.
	Items.Remove(Handle);
}

// The pointer leads into the Categories array, so it must not be kept across adding or removing a
// category.
const FPlacementCategoryInfo* IPlacementModeModule::GetRegisteredPlacementCategory(FName Handle) const
{
	for (const FPlacementCategoryInfo& Info : Categories)
	{
		if (Info.UniqueHandle == Handle)
		{
			return &Info;
		}
	}
	return nullptr;
}

TArray<FName> IPlacementModeModule::GetCategoryHandles() const
{
	TArray<FName> Handles;
	for (const FPlacementCategoryInfo& Info : Categories)
	{
		Handles.Add(Info.UniqueHandle);
	}
	return Handles;
}

void IPlacementModeModule::RegisterPlaceableItem(FName CategoryName, const TSharedRef<FPlaceableItem>& Item)
{
	// The category need not be registered, and an item added twice is listed twice.
	Items.FindOrAdd(CategoryName).Add(Item);
}

void IPlacementModeModule::GetItemsForCategory(FName CategoryName, TArray<TSharedPtr<FPlaceableItem>>& OutItems) const
{
	OutItems.Reset();
	if (const TArray<TSharedPtr<FPlaceableItem>>* Found = Items.Find(CategoryName))
	{
		for (const TSharedPtr<FPlaceableItem>& Item : *Found)
		{
			if (PassesFilters(Item))
			{
				OutItems.Add(Item);
			}
		}
	}
}

bool IPlacementModeModule::RegisterPlaceableItemFilter(TPlaceableItemPredicate Predicate, FName OwnerName)
{
	// An empty predicate is refused here because PassesFilters calls each one without checking it.
	if (Filters.Contains(OwnerName) || !Predicate)
	{
		return false;
	}
	Filters.Add(OwnerName, MoveTemp(Predicate));
	return true;
}

void IPlacementModeModule::UnregisterPlaceableItemFilter(FName OwnerName)
{
	Filters.Remove(OwnerName);
}

// With no filters every item passes. The first filter to say no ends the loop, so later ones are
// not called.
bool IPlacementModeModule::PassesFilters(const TSharedPtr<FPlaceableItem>& Item) const
{
	for (const TPair<FName, TPlaceableItemPredicate>& Filter : Filters)
	{
		if (!Filter.Value(Item))
		{
			return false;
		}
	}
	return true;
}

void IPlacementModeModule::ShutdownModule()
{
	Categories.Reset();
	Items.Reset();
	Filters.Reset();
}

IMPLEMENT_MODULE(IPlacementModeModule, PlacementMode)
