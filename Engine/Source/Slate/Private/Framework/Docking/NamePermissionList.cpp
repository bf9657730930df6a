/*
 * Filters names through a deny list and an allow list whose entries carry an owner. Deny wins;
 * with no allow entries, the remaining names pass.
 */
#include "Misc/NamePermissionList.h"

bool FNamePermissionList::PassesFilter(FName Item) const
{
	for (const FEntry& Entry : Deny)
	{
		if (Entry.Item == Item)
		{
			return false;
		}
	}
	if (Allow.Num() == 0)
	{
		return true;
	}
	for (const FEntry& Entry : Allow)
	{
		if (Entry.Item == Item)
		{
			return true;
		}
	}
	return false;
}

bool FNamePermissionList::UnregisterOwner(FName OwnerName)
{
	// Both lists are purged, since the sum evaluates both calls; Changed runs only if an entry
	// went.
	const int32 Removed = Deny.RemoveAll([OwnerName](const FEntry& Entry) { return Entry.Owner == OwnerName; }) +
		Allow.RemoveAll([OwnerName](const FEntry& Entry) { return Entry.Owner == OwnerName; });
	if (Removed > 0)
	{
		Changed();
	}
	return Removed > 0;
}

int32 FNamePermissionList::NumEntriesOf(FName OwnerName) const
{
	int32 Count = 0;
	for (const TArray<FEntry>* List : {&Deny, &Allow})
	{
		for (const FEntry& Entry : *List)
		{
			Count += Entry.Owner == OwnerName ? 1 : 0;
		}
	}
	return Count;
}
