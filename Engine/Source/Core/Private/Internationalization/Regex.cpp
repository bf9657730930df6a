/*
 * Wraps std::wregex to walk through the matches in a string one at a time. FRegexPattern compiles
 * the expression once and a matcher shares that result, keeping its own wide copy of the input.
 * Each successful FindNext stores the match and the next start position, and the capture getters
 * read that stored match until the next FindNext or SetLimits call. Positions count from the start
 * of the whole input, even when limits narrow the search.
 */
#include "Internationalization/Regex.h"

#include <regex>
#include <string>

namespace UE::Core::Private
{
	struct FRegexPatternData
	{
		std::wregex Regex;
		bool bValid = false;
	};

	struct FRegexMatcherData
	{
		TSharedPtr<FRegexPatternData> Pattern;
		// One wchar_t per UTF-16 unit, so positions stay unit positions.
		std::wstring Input;
		int32 LimitBegin = 0;
		int32 LimitEnd = 0;
		int32 SearchFrom = 0;
		// Holds iterators into Input, so Input must not change while a match is in use.
		std::wsmatch Match;
		bool bHasMatch = false;
		bool bDone = false;
	};
}

namespace
{
	std::wstring ToWide(const FString& Text)
	{
		std::wstring Result;
		Result.reserve(static_cast<size_t>(Text.Len()));
		for (const TCHAR Unit : Text)
		{
			Result.push_back(static_cast<wchar_t>(Unit));
		}
		return Result;
	}
}

FRegexPattern::FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags)
	: Source(SourceString)
	, Data(MakeShared<UE::Core::Private::FRegexPatternData>())
{
	std::regex_constants::syntax_option_type Options = std::regex_constants::ECMAScript;
	if (EnumHasAnyFlags(Flags, ERegexPatternFlags::CaseInsensitive))
	{
		Options |= std::regex_constants::icase;
	}
	// A malformed expression throws here; catching it leaves a pattern that reports invalid and
	// makes FindNext return false.
	try
	{
		Data->Regex = std::wregex(ToWide(SourceString), Options);
		Data->bValid = true;
	}
	catch (const std::regex_error&)
	{
		Data->bValid = false;
	}
}

bool FRegexPattern::IsValid() const
{
	return Data->bValid;
}

FRegexMatcher::FRegexMatcher(const FRegexPattern& Pattern, const FString& Input)
	: Data(MakeUnique<UE::Core::Private::FRegexMatcherData>())
{
	// Sharing the compiled data lets the matcher outlive the FRegexPattern it was made from.
	Data->Pattern = Pattern.Data;
	Data->Input = ToWide(Input);
	Data->LimitEnd = Input.Len();
}

FRegexMatcher::~FRegexMatcher() = default;

bool FRegexMatcher::FindNext()
{
	UE::Core::Private::FRegexMatcherData& D = *Data;
	D.bHasMatch = false;
	// SearchFrom may equal LimitEnd, since an empty match can still sit there. With a* on "baa"
	// the matches are 0-0, 1-3 and 3-3, then SearchFrom becomes 4 and the walk ends.
	if (D.bDone || !D.Pattern->bValid || D.SearchFrom > D.LimitEnd)
	{
		D.bDone = true;
		return false;
	}
	const auto Begin = D.Input.cbegin() + D.SearchFrom;
	const auto End = D.Input.cbegin() + D.LimitEnd;
	std::regex_constants::match_flag_type Flags = std::regex_constants::match_default;
	if (D.SearchFrom > 0)
	{
		// Anchors and word boundaries see the unit before the search start.
		Flags |= std::regex_constants::match_prev_avail;
	}
	bool bFound = false;
	try
	{
		bFound = std::regex_search(Begin, End, D.Match, D.Pattern->Regex, Flags);
	}
	catch (const std::regex_error&)
	{
		bFound = false;
	}
	if (!bFound)
	{
		D.bDone = true;
		return false;
	}
	D.bHasMatch = true;
	const int32 MatchBegin = static_cast<int32>(D.Match[0].first - D.Input.cbegin());
	const int32 MatchEnd = static_cast<int32>(D.Match[0].second - D.Input.cbegin());
	// An empty match moves on by one unit so that the walk always ends.
	D.SearchFrom = MatchEnd > MatchBegin ? MatchEnd : MatchEnd + 1;
	return true;
}

int32 FRegexMatcher::GetMatchBeginning() const
{
	return GetCaptureGroupBeginning(0);
}

int32 FRegexMatcher::GetMatchEnding() const
{
	return GetCaptureGroupEnding(0);
}

FString FRegexMatcher::GetCaptureGroup(int32 Index) const
{
	const int32 Begin = GetCaptureGroupBeginning(Index);
	if (Begin == INDEX_NONE)
	{
		return FString();
	}
	const int32 End = GetCaptureGroupEnding(Index);
	FString Result;
	Result.Reserve(End - Begin);
	for (int32 Pos = Begin; Pos < End; ++Pos)
	{
		Result.AppendChar(static_cast<TCHAR>(Data->Input[static_cast<size_t>(Pos)]));
	}
	return Result;
}

int32 FRegexMatcher::GetCaptureGroupBeginning(int32 Index) const
{
	const UE::Core::Private::FRegexMatcherData& D = *Data;
	// A group that took no part in the match gives INDEX_NONE, unlike one that matched empty text,
	// which gives a real position.
	if (!D.bHasMatch || Index < 0 || static_cast<size_t>(Index) >= D.Match.size() || !D.Match[static_cast<size_t>(Index)].matched)
	{
		return INDEX_NONE;
	}
	return static_cast<int32>(D.Match[static_cast<size_t>(Index)].first - D.Input.cbegin());
}

int32 FRegexMatcher::GetCaptureGroupEnding(int32 Index) const
{
	const UE::Core::Private::FRegexMatcherData& D = *Data;
	if (!D.bHasMatch || Index < 0 || static_cast<size_t>(Index) >= D.Match.size() || !D.Match[static_cast<size_t>(Index)].matched)
	{
		return INDEX_NONE;
	}
	return static_cast<int32>(D.Match[static_cast<size_t>(Index)].second - D.Input.cbegin());
}

void FRegexMatcher::SetLimits(int32 Beginning, int32 Ending)
{
	UE::Core::Private::FRegexMatcherData& D = *Data;
	const int32 Len = static_cast<int32>(D.Input.size());
	// Limits are clamped, not rejected: for length 10, (-3, 20) becomes 0 to 10 and (8, 5) becomes
	// 8 to 8. The walk then restarts from the new beginning.
	D.LimitBegin = Beginning < 0 ? 0 : (Beginning > Len ? Len : Beginning);
	D.LimitEnd = Ending < D.LimitBegin ? D.LimitBegin : (Ending > Len ? Len : Ending);
	D.SearchFrom = D.LimitBegin;
	D.bHasMatch = false;
	D.bDone = false;
}
