#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

class ITableRow;

// What every list shares, so the harness can drive a list of any item type.
class SLATE_API STableViewBase : public SWidget
{
public:
	virtual int32 GetNumItems() const = 0;
	// Selects the item at Index as the user would; false when there is no such item or the list
	// does not select.
	virtual bool SelectItemAtIndex(int32 Index, ESelectInfo::Type SelectInfo) = 0;
	virtual void ClearSelection() = 0;
	virtual int32 GetNumItemsSelected() const = 0;
	virtual void RequestListRefresh() = 0;
	// The item index of a generated row of this list; INDEX_NONE for any other widget.
	virtual int32 GetRowIndex(const SWidget& Row) const = 0;
};

// A generated row.
class SLATE_API ITableRow
{
public:
	virtual ~ITableRow() = default;
	virtual TSharedRef<SWidget> AsWidget() = 0;
};
