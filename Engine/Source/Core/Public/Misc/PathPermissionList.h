#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"

// An allow and deny list of folder paths, each entry held by an owner that can withdraw all of its
// entries at once. A path passes when no deny entry is a prefix of it and, while any allow entry
// exists, an allow entry is. Prefixes are whole path components; comparisons ignore case.
class CORE_API FPathPermissionList
{
public:
	void AddAllowListItem(FName Owner, const FString& Path);
	void AddDenyListItem(FName Owner, const FString& Path);
	// Removes every entry of the owner; true when there was one.
	bool UnregisterOwner(FName Owner);
	bool PassesStartsWithFilter(const FString& Path) const;

	bool HasFiltering() const { return Allow.Num() > 0 || Deny.Num() > 0; }
	// Path to owners, in the order paths were first added.
	const TMap<FString, TArray<FName>>& GetAllowList() const { return Allow; }
	const TMap<FString, TArray<FName>>& GetDenyList() const { return Deny; }

private:
	TMap<FString, TArray<FName>> Allow;
	TMap<FString, TArray<FName>> Deny;
};
