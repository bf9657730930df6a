/*
 * Takes one category through its life in the shared module: registered, filled with two items,
 * filtered by one owner and removed. The steps build on each other, and the last ones take the
 * filter and the category out again, so neither stays behind in the module.
 */
#include "IPlacementModeModule.h"

#include <gtest/gtest.h>

namespace
{
	TSharedRef<FPlaceableItem> Item(const TCHAR* ObjectPath, const TCHAR* ClassPath)
	{
		FAssetData Asset;
		Asset.ObjectPath = ObjectPath;
		Asset.AssetClassPath = ClassPath;
		return MakeShared<FPlaceableItem>(Asset);
	}

	// Reduces a listing to its object paths, in listing order, so that it can be compared with
	// plain strings.
	TArray<FString> Listed(FName Category)
	{
		TArray<TSharedPtr<FPlaceableItem>> Items;
		IPlacementModeModule::Get().GetItemsForCategory(Category, Items);
		TArray<FString> Paths;
		for (const TSharedPtr<FPlaceableItem>& Found : Items)
		{
			Paths.Add(Found->AssetData.ObjectPath.ToString());
		}
		return Paths;
	}
}

TEST(PlacementMode, CategoriesAndOwnerFiltersDecideWhatIsListed)
{
	IPlacementModeModule& Placement = IPlacementModeModule::Get();
	ASSERT_TRUE(Placement.RegisterPlacementCategory(FPlacementCategoryInfo(FText::FromString(TEXT("Mods")), TEXT("Mods"), TEXT("PMMods"), 5)));
	// The handle alone decides; another display name does not make the category new.
	EXPECT_FALSE(Placement.RegisterPlacementCategory(FPlacementCategoryInfo(FText::FromString(TEXT("Again")), TEXT("Mods"), TEXT("PMMods"))));
	Placement.RegisterPlaceableItem(TEXT("Mods"), Item(TEXT("/Mine/Rock.Rock"), TEXT("/Script/Engine.StaticMesh")));
	Placement.RegisterPlaceableItem(TEXT("Mods"), Item(TEXT("/Game/Tree.Tree"), TEXT("/Script/Engine.StaticMesh")));
	EXPECT_EQ(Listed(TEXT("Mods")).Num(), 2);

	ASSERT_TRUE(Placement.RegisterPlaceableItemFilter([](const TSharedPtr<const FPlaceableItem>& Found)
		{ return Found.IsValid() && Found->AssetData.ObjectPath.ToString().StartsWith(TEXT("/Mine/")); }, TEXT("Owner")));
	// This filter passes everything, so had it replaced the first one, the next listing would hold
	// both items instead of one.
	EXPECT_FALSE(Placement.RegisterPlaceableItemFilter([](const TSharedPtr<const FPlaceableItem>&) { return true; }, TEXT("Owner")));
	EXPECT_EQ(Listed(TEXT("Mods")), TArray<FString>{TEXT("/Mine/Rock.Rock")});
	Placement.UnregisterPlaceableItemFilter(TEXT("Owner"));
	// Both items are back because filtering hides them without removing them.
	EXPECT_EQ(Listed(TEXT("Mods")).Num(), 2);

	Placement.UnregisterPlacementCategory(TEXT("Mods"));
	EXPECT_EQ(Placement.GetRegisteredPlacementCategory(TEXT("Mods")), nullptr);
	EXPECT_TRUE(Listed(TEXT("Mods")).IsEmpty());
}
