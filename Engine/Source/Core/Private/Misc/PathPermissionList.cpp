/*
 * Decides by path prefix whether a path is permitted. Each entry remembers the owners that added
 * it and goes away with the last of them. Deny entries are tested first and win; with no allow
 * entries, whatever is not denied passes.
 */
#include "Misc/PathPermissionList.h"

namespace
{
	bool StartsWithPath(const FString& Path, const FString& Prefix)
	{
		if (!Path.StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return false;
		}
		// The prefix must end at a folder boundary: "/Game/Map" covers "/Game/Map/A" but not
		// "/Game/Maps".
		return Path.Len() == Prefix.Len() || Prefix.EndsWith(TEXT("/")) || Path[Prefix.Len()] == TEXT('/');
	}

	void AddItem(TMap<FString, TArray<FName>>& List, FName Owner, const FString& Path)
	{
		for (TPair<FString, TArray<FName>>& Entry : List)
		{
			if (Entry.Key.Equals(Path, ESearchCase::IgnoreCase))
			{
				Entry.Value.AddUnique(Owner);
				return;
			}
		}
		List.Add(Path, {Owner});
	}

	bool RemoveOwner(TMap<FString, TArray<FName>>& List, FName Owner)
	{
		bool bRemoved = false;
		// Emptied keys are collected first, because removing them inside the loop would change the
		// map being iterated.
		TArray<FString> Empty;
		for (TPair<FString, TArray<FName>>& Entry : List)
		{
			bRemoved |= Entry.Value.Remove(Owner) > 0;
			if (Entry.Value.Num() == 0)
			{
				Empty.Add(Entry.Key);
			}
		}
		for (const FString& Path : Empty)
		{
			List.Remove(Path);
		}
		return bRemoved;
	}
}

void FPathPermissionList::AddAllowListItem(FName Owner, const FString& Path)
{
	AddItem(Allow, Owner, Path);
}

void FPathPermissionList::AddDenyListItem(FName Owner, const FString& Path)
{
	AddItem(Deny, Owner, Path);
}

bool FPathPermissionList::UnregisterOwner(FName Owner)
{
	// Both lists are cleaned before the results are combined; a direct || would skip Deny after a
	// hit in Allow.
	const bool bAllow = RemoveOwner(Allow, Owner);
	const bool bDeny = RemoveOwner(Deny, Owner);
	return bAllow || bDeny;
}

bool FPathPermissionList::PassesStartsWithFilter(const FString& Path) const
{
	for (const TPair<FString, TArray<FName>>& Entry : Deny)
	{
		if (StartsWithPath(Path, Entry.Key))
		{
			return false;
		}
	}
	if (Allow.Num() == 0)
	{
		return true;
	}
	for (const TPair<FString, TArray<FName>>& Entry : Allow)
	{
		if (StartsWithPath(Path, Entry.Key))
		{
			return true;
		}
	}
	return false;
}
