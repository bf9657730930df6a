#pragma once

#include "CoreMinimal.h"

// Allow and deny lists of names, each entry held by an owner. A name passes when no owner denies
// it and, while any allow entry exists, some owner allows it. Removing an owner drops its entries.
class SLATE_API FNamePermissionList
{
public:
	void AddDenyListItem(FName OwnerName, FName Item) { Deny.Add({OwnerName, Item}); Changed(); }
	void AddAllowListItem(FName OwnerName, FName Item) { Allow.Add({OwnerName, Item}); Changed(); }
	bool PassesFilter(FName Item) const;
	// True when the owner held any entry.
	bool UnregisterOwner(FName OwnerName);
	bool HasFiltering() const { return Deny.Num() > 0 || Allow.Num() > 0; }
	int32 NumEntriesOf(FName OwnerName) const;

	DECLARE_MULTICAST_DELEGATE(FOnFilterChanged);
	FOnFilterChanged& OnFilterChanged() { return FilterChanged; }

private:
	struct FEntry
	{
		FName Owner;
		FName Item;
	};
	void Changed() { FilterChanged.Broadcast(); }

	TArray<FEntry> Deny;
	TArray<FEntry> Allow;
	FOnFilterChanged FilterChanged;
};
