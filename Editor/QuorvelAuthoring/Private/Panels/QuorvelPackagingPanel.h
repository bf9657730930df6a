#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Panels/QuorvelPackaging.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Views/SListView.h"

class FAssetThumbnailPool;
class ITableRow;
class STableViewBase;

// The panel hands the complete new additionalAssets list to the save callback.
DECLARE_DELEGATE_OneParam(FOnSavePackagingSelection, const TArray<FString>&);

// The packaging content panel: the collected packaging items, filtered by reference kind (0 all,
// 1 direct, 2 indirect) and by a case-insensitive search of their paths, with the details of the
// selected item. Adding the Content Browser's Mod assets and removing manual references go to the
// save callback with the whole new list; the panel writes no file itself. It collects when made,
// on Refresh, and when the module refreshes it after a save's tool run.
class SQuorvelPackagingPanel : public SCompoundWidget
{
public:
	using FItemPtr = TSharedPtr<FQuorvelPackagingItem>;

	SLATE_BEGIN_ARGS(SQuorvelPackagingPanel) : _CanModify(true) {}
		SLATE_ARGUMENT(FString, ModProjectFile)
		SLATE_ATTRIBUTE(bool, CanModify)
		SLATE_EVENT(FOnSavePackagingSelection, OnSaveSelection)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	void Refresh();
	void ApplyFilter();
	FReply AddSelectedAssets();
	FReply RemoveManualReferences();
	bool CanRemoveManualReferences() const;
	void OnSelectionChanged(FItemPtr Item, ESelectInfo::Type SelectInfo);
	TSharedRef<ITableRow> MakePackageRow(FItemPtr Item, const TSharedRef<STableViewBase>& Owner);
	TSharedRef<SWidget> MakeThumbnail(const FString& PackagePath) const;

	const FString& GetModProjectFile() const { return ModProjectFile; }
	bool CanModify() const { return CanModifyAttribute.Get(true); }
	const FOnSavePackagingSelection& GetOnSaveSelection() const { return OnSaveSelection; }
	const TArray<FItemPtr>& GetItems() const { return Items; }
	const TArray<FItemPtr>& GetVisibleItems() const { return VisibleItems; }
	const FItemPtr& GetSelectedItem() const { return SelectedItem; }
	const FText& GetStatusText() const { return StatusText; }
	int32 GetReferenceFilter() const { return ReferenceFilter; }
	const TSharedPtr<FAssetThumbnailPool>& GetThumbnailPool() const { return ThumbnailPool; }

private:
	TSharedRef<SWidget> MakeFilterBox(int32 Filter, const FText& Label);
	TSharedRef<SWidget> MakeDetails();
	FText GetOriginText(const FItemPtr& Item) const;
	// The project file's additionalAssets without repeats, and its plugin name; false when the
	// file cannot be read (OutError holds the reader's text).
	bool ReadManualReferences(TArray<FString>& OutList, FString& OutPluginName, FString& OutError) const;

	FString ModProjectFile;
	FString SearchText;
	TAttribute<bool> CanModifyAttribute;
	FOnSavePackagingSelection OnSaveSelection;
	int32 ReferenceFilter = 0;
	FText StatusText;
	bool bCollected = false;
	FItemPtr SelectedItem;
	TArray<FItemPtr> Items;
	// The package path of each item, in the order of Items.
	TArray<FString> ItemPaths;
	TArray<FItemPtr> VisibleItems;
	TSharedPtr<SListView<FItemPtr>> PackageList;
	TSharedPtr<FAssetThumbnailPool> ThumbnailPool;
};
