#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Widgets/Views/SHeaderRow.h"
#include "Widgets/Views/STableRow.h"

// A list of items, a row generated for each after a refresh. As the engine makes rows only when it
// next paints, a refresh here only marks the rows stale; they are made again when the list's
// children or rows are next looked at, so a burst of refreshes (a search typed key by key) costs
// one generation. Selection is single, single-toggle or multi; a change reports the item and its
// cause.
template <typename ItemType>
class SListView : public STableViewBase
{
public:
	using FOnGenerateRow = TDelegate<TSharedRef<ITableRow>(ItemType, const TSharedRef<STableViewBase>&)>;
	using FOnSelectionChanged = TDelegate<void(ItemType, ESelectInfo::Type)>;

	SLATE_BEGIN_ARGS(SListView) : _ListItemsSource(nullptr), _SelectionMode(ESelectionMode::Multi), _ItemHeight(16.0f) {}
		SLATE_ARGUMENT(const TArray<ItemType>*, ListItemsSource)
		SLATE_EVENT(FOnGenerateRow, OnGenerateRow)
		SLATE_EVENT(FOnSelectionChanged, OnSelectionChanged)
		SLATE_ATTRIBUTE(ESelectionMode::Type, SelectionMode)
		SLATE_ARGUMENT(float, ItemHeight)
		SLATE_ARGUMENT(TSharedPtr<SHeaderRow>, HeaderRow)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Items = InArgs._ListItemsSource;
		OnGenerateRow = InArgs._OnGenerateRow;
		OnSelectionChanged = InArgs._OnSelectionChanged;
		SelectionMode = InArgs._SelectionMode;
		ItemHeight = InArgs._ItemHeight;
		HeaderRow = InArgs._HeaderRow;
		RequestListRefresh();
	}

	void SetItemsSource(const TArray<ItemType>* InItems)
	{
		Items = InItems;
		RequestListRefresh();
	}
	// Items that left the source leave the selection now; the rows are made when next needed.
	void RequestListRefresh() override
	{
		bRowsStale = true;
		if (Items && Selected.Num() > 0)
		{
			Selected.RemoveAll([this](const ItemType& Item) { return !Items->Contains(Item); });
		}
	}
	// Makes every row now.
	void RebuildList()
	{
		RequestListRefresh();
		MakeStaleRows();
	}
	TArray<TSharedRef<SWidget>> GetChildWidgets() const override
	{
		MakeStaleRows();
		TArray<TSharedRef<SWidget>> Children;
		if (HeaderRow.IsValid())
		{
			Children.Add(HeaderRow.ToSharedRef());
		}
		Children.Append(Rows);
		return Children;
	}

	void SetSelection(ItemType Item, ESelectInfo::Type SelectInfo = ESelectInfo::Direct)
	{
		if (GetSelectionMode() == ESelectionMode::None)
		{
			return;
		}
		Selected.Reset();
		Selected.Add(Item);
		OnSelectionChanged.ExecuteIfBound(Item, SelectInfo);
	}
	void SetItemSelection(ItemType Item, bool bSelected, ESelectInfo::Type SelectInfo = ESelectInfo::Direct)
	{
		if (!bSelected)
		{
			Selected.Remove(Item);
		}
		else if (GetSelectionMode() == ESelectionMode::Multi)
		{
			Selected.AddUnique(Item);
		}
		else
		{
			Selected.Reset();
			Selected.Add(Item);
		}
		OnSelectionChanged.ExecuteIfBound(Item, SelectInfo);
	}
	void ClearSelection() override
	{
		if (Selected.Num() == 0)
		{
			return;
		}
		Selected.Reset();
		OnSelectionChanged.ExecuteIfBound(ItemType(), ESelectInfo::Direct);
	}
	TArray<ItemType> GetSelectedItems() const { return Selected; }
	int32 GetNumItemsSelected() const override { return Selected.Num(); }
	bool IsItemSelected(const ItemType& Item) const { return Selected.Contains(Item); }
	void RequestScrollIntoView(const ItemType& Item) { ScrolledIntoView = Item; }
	const TOptional<ItemType>& GetScrolledIntoView() const { return ScrolledIntoView; }
	float GetItemHeight() const { return ItemHeight; }
	ESelectionMode::Type GetSelectionMode() const { return SelectionMode.Get(ESelectionMode::Multi); }

	int32 GetNumItems() const override { return Items ? Items->Num() : 0; }
	int32 GetRowIndex(const SWidget& Row) const override
	{
		MakeStaleRows();
		return Rows.IndexOfByPredicate([&Row](const TSharedRef<SWidget>& Generated) { return &Generated.Get() == &Row; });
	}
	bool SelectItemAtIndex(int32 Index, ESelectInfo::Type SelectInfo) override
	{
		if (!Items || !Items->IsValidIndex(Index) || GetSelectionMode() == ESelectionMode::None)
		{
			return false;
		}
		const ItemType& Item = (*Items)[Index];
		if (GetSelectionMode() == ESelectionMode::Multi)
		{
			SetItemSelection(Item, true, SelectInfo);
		}
		else if (GetSelectionMode() == ESelectionMode::SingleToggle && IsItemSelected(Item))
		{
			SetItemSelection(Item, false, SelectInfo);
		}
		else
		{
			SetSelection(Item, SelectInfo);
		}
		return true;
	}

private:
	// Rows are a cache of the items' generated widgets, so making them is no change of the list.
	void MakeStaleRows() const
	{
		if (!bRowsStale)
		{
			return;
		}
		SListView& Self = const_cast<SListView&>(*this);
		Self.bRowsStale = false;
		Self.Rows.Reset();
		if (!Self.Items || !Self.OnGenerateRow.IsBound())
		{
			return;
		}
		for (const ItemType& Item : *Self.Items)
		{
			TSharedRef<SWidget> Row = Self.OnGenerateRow.Execute(Item, StaticCastSharedRef<STableViewBase>(Self.AsShared()))->AsWidget();
			Self.AdoptChild(Row);
			Self.Rows.Add(Row);
		}
	}

	const TArray<ItemType>* Items = nullptr;
	FOnGenerateRow OnGenerateRow;
	FOnSelectionChanged OnSelectionChanged;
	TAttribute<ESelectionMode::Type> SelectionMode;
	float ItemHeight = 16.0f;
	TSharedPtr<SHeaderRow> HeaderRow;
	TArray<TSharedRef<SWidget>> Rows;
	bool bRowsStale = true;
	TArray<ItemType> Selected;
	TOptional<ItemType> ScrolledIntoView;
};
