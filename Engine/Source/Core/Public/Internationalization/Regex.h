#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"

enum class ERegexPatternFlags
{
	None = 0,
	CaseInsensitive = 1 << 0,
};
ENUM_CLASS_FLAGS(ERegexPatternFlags)

namespace UE::Core::Private
{
	struct FRegexPatternData;
	struct FRegexMatcherData;
}

// A regular expression with ECMAScript rules (the standard library's engine). The pattern works on
// UTF-16 units: "." matches one unit, and positions are unit positions. A pattern that does not
// compile matches nothing (IsValid tells).
class CORE_API FRegexPattern
{
public:
	explicit FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags = ERegexPatternFlags::None);

	bool IsValid() const;
	const FString& GetSourceString() const { return Source; }

private:
	friend class FRegexMatcher;

	FString Source;
	TSharedPtr<UE::Core::Private::FRegexPatternData> Data;
};

// Walks the matches of a pattern through an input, left to right, without overlaps.
class CORE_API FRegexMatcher
{
public:
	FRegexMatcher(const FRegexPattern& Pattern, const FString& Input);
	~FRegexMatcher();
	FRegexMatcher(const FRegexMatcher&) = delete;
	FRegexMatcher& operator=(const FRegexMatcher&) = delete;

	// Moves to the next match; false when there is none.
	bool FindNext();

	// The current match: begin and end unit positions (end is one past the last unit), INDEX_NONE
	// before the first match or after the last.
	int32 GetMatchBeginning() const;
	int32 GetMatchEnding() const;

	// Group 0 is the whole match; an unmatched or out-of-range group gives "" and INDEX_NONE.
	FString GetCaptureGroup(int32 Index) const;
	int32 GetCaptureGroupBeginning(int32 Index) const;
	int32 GetCaptureGroupEnding(int32 Index) const;

	// Restricts the search to units [Beginning, Ending) of the input and starts over.
	void SetLimits(int32 Beginning, int32 Ending);

private:
	TUniquePtr<UE::Core::Private::FRegexMatcherData> Data;
};
