#pragma once

#include "CoreMinimal.h"

// Version range expressions of Mods and games.
//
// Grammar: 1 to 256 characters of " *.0123456789<=>^|~"; 1 to 8 alternatives separated by "||";
// each alternative 1 to 8 comparators separated by blanks; a comparator is "*" or an optional
// prefix (">=", "<=", ">", "<", "=", "^", "~") followed at once by an exact version MAJOR.MINOR.PATCH.
// Anything else makes the whole expression invalid, and an invalid expression matches nothing.
namespace QuorvelVersions
{
	// True when Version is an exact version, Range is valid and Version satisfies Range.
	QUORVELRUNTIME_API bool Matches(const FString& Version, const FString& Range);

	// True when Range is well formed.
	QUORVELRUNTIME_API bool IsValidRange(const FString& Range);
}
