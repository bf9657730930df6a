#pragma once

#include "CoreMinimal.h"

// The id of a player as the online layer knows it; no online service is modelled, so it is the
// id's text. An empty id is invalid.
struct FUniqueNetIdRepl
{
	FUniqueNetIdRepl() = default;
	explicit FUniqueNetIdRepl(const FString& InId)
		: Id(InId)
	{
	}
	bool IsValid() const { return !Id.IsEmpty(); }
	FString ToString() const { return Id; }
	bool operator==(const FUniqueNetIdRepl& Other) const { return Id.Equals(Other.Id, ESearchCase::CaseSensitive); }

	FString Id;
};
