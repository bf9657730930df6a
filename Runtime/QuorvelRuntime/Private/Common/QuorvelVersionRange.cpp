/*
 * Parses and evaluates version ranges: alternatives separated by "||", each a list of
 * space-separated comparators that must all hold. Matches and IsValidRange share EvaluateRange, so
 * both accept the same syntax; without a version it only validates. An invalid version or range
 * never matches.
 */
#include "QuorvelVersionRange.h"

#include "Common/QuorvelAscii.h"

#include "QuorvelFiles.h"

namespace
{
	constexpr int32 MaxRangeLength = 256;
	constexpr int32 MaxAlternatives = 8;
	constexpr int32 MaxComparators = 8;

	struct FVersion
	{
		int64 Major = 0;
		int64 Minor = 0;
		int64 Patch = 0;

		// Compares the fields in the order they are declared, so that order is the precedence:
		// 1.10.0 is above 1.9.5.
		auto operator<=>(const FVersion&) const = default;
	};

	// Text must already pass QuorvelFiles::IsVersion (three parts of at most nine digits).
	FVersion ParseVersion(const FString& Text)
	{
		int64 Parts[3] = {0, 0, 0};
		int32 Part = 0;
		for (const TCHAR Char : Text)
		{
			if (Char == TEXT('.'))
			{
				++Part;
				continue;
			}
			Parts[Part] = Parts[Part] * 10 + (Char - TEXT('0'));
		}
		return FVersion{Parts[0], Parts[1], Parts[2]};
	}

	bool IsRangeCharacter(TCHAR Char)
	{
		return Char == TEXT(' ') || Char == TEXT('*') || Char == TEXT('.') || QuorvelAscii::IsDigit(Char) || Char == TEXT('<')
			|| Char == TEXT('=') || Char == TEXT('>') || Char == TEXT('^') || Char == TEXT('|') || Char == TEXT('~');
	}

	bool Satisfies(const FVersion& Version, const FString& Prefix, const FVersion& Bound)
	{
		if (Prefix == TEXT(">="))
		{
			return Version >= Bound;
		}
		if (Prefix == TEXT("<="))
		{
			return Version <= Bound;
		}
		if (Prefix == TEXT(">"))
		{
			return Version > Bound;
		}
		if (Prefix == TEXT("<"))
		{
			return Version < Bound;
		}
		if (Prefix == TEXT("~"))
		{
			// ~1.4.2 accepts 1.4.2 up to, but not including, 1.5.0.
			return Bound <= Version && Version < FVersion{Bound.Major, Bound.Minor + 1, 0};
		}
		if (Prefix == TEXT("^"))
		{
			// The leftmost part that is not zero must stay the same: ^1.4.2 ends before 2.0.0,
			// ^0.3.1 before 0.4.0 and ^0.0.5 before 0.0.6.
			FVersion Upper{0, 0, Bound.Patch + 1};
			if (Bound.Major != 0)
			{
				Upper = FVersion{Bound.Major + 1, 0, 0};
			}
			else if (Bound.Minor != 0)
			{
				Upper = FVersion{0, Bound.Minor + 1, 0};
			}
			return Bound <= Version && Version < Upper;
		}
		// "=" or no prefix.
		return Version == Bound;
	}

	// Validates Range and, with a version, evaluates it. Every alternative is checked even after a
	// match, so that an invalid piece anywhere makes the whole expression invalid.
	bool EvaluateRange(const FString& Range, const FVersion* Version, bool& bOutMatched)
	{
		bOutMatched = false;
		if (Range.IsEmpty() || Range.Len() > MaxRangeLength)
		{
			return false;
		}
		for (const TCHAR Char : Range)
		{
			if (!IsRangeCharacter(Char))
			{
				return false;
			}
		}

		TArray<FString> Alternatives;
		// Empty pieces are kept, so that a stray "||" at either end gives an alternative without
		// comparators, which is refused below.
		Range.ParseIntoArray(Alternatives, TEXT("||"), false);
		if (Alternatives.Num() > MaxAlternatives)
		{
			return false;
		}
		// The two-character prefixes must come first: otherwise ">=1.0.0" would match ">" and
		// leave "=1.0.0", which is no version.
		static const TCHAR* const Prefixes[] = {TEXT(">="), TEXT("<="), TEXT(">"), TEXT("<"), TEXT("="), TEXT("^"), TEXT("~")};
		for (const FString& Alternative : Alternatives)
		{
			TArray<FString> Comparators;
			// Empty pieces are dropped here, so repeated spaces are accepted. A space after a
			// prefix is not: "> 1.0.0" leaves a bare ">" with no version.
			Alternative.ParseIntoArray(Comparators, TEXT(" "), true);
			if (Comparators.Num() < 1 || Comparators.Num() > MaxComparators)
			{
				return false;
			}
			bool bAlternativeMatched = true;
			for (const FString& Comparator : Comparators)
			{
				if (Comparator.Equals(TEXT("*")))
				{
					continue;
				}
				FString Prefix;
				for (const TCHAR* Candidate : Prefixes)
				{
					if (Comparator.StartsWith(Candidate, ESearchCase::CaseSensitive))
					{
						Prefix = Candidate;
						break;
					}
				}
				const FString Rest = Comparator.RightChop(Prefix.Len());
				if (!QuorvelFiles::IsVersion(Rest))
				{
					return false;
				}
				if (Version != nullptr)
				{
					// A failed comparator only stops further comparisons; the syntax check above
					// still runs for the rest.
					bAlternativeMatched = bAlternativeMatched && Satisfies(*Version, Prefix, ParseVersion(Rest));
				}
			}
			bOutMatched = bOutMatched || (Version != nullptr && bAlternativeMatched);
		}
		return true;
	}
}

bool QuorvelVersions::Matches(const FString& Version, const FString& Range)
{
	if (!QuorvelFiles::IsVersion(Version))
	{
		return false;
	}
	const FVersion Parsed = ParseVersion(Version);
	bool bMatched = false;
	const bool bValid = EvaluateRange(Range, &Parsed, bMatched);
	return bValid && bMatched;
}

bool QuorvelVersions::IsValidRange(const FString& Range)
{
	bool bMatched = false;
	return EvaluateRange(Range, nullptr, bMatched);
}
