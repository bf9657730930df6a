/*
 * Wraps one content widget as a list row and hands itself out through AsWidget, so that SListView
 * can adopt and cache it.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Views/STableViewBase.h"

// A row of a list: one content widget.
template <typename ItemType>
class STableRow : public SCompoundWidget, public ITableRow
{
public:
	SLATE_BEGIN_ARGS(STableRow) {}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_ATTRIBUTE(FMargin, Padding)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, const TSharedRef<STableViewBase>& InOwnerTable)
	{
		OwnerTable = InOwnerTable;
		SetChildContent(InArgs._Content);
	}
	TSharedRef<SWidget> AsWidget() override { return AsShared(); }
	void SetRowContent(const TSharedRef<SWidget>& InContent) { SetChildContent(InContent); }

private:
	// Weak, since the list holds its rows by shared reference and a strong link back would keep
	// both alive.
	TWeakPtr<STableViewBase> OwnerTable;
};
