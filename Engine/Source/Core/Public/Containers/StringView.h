/*
 * Holds a pointer and a length over characters stored elsewhere, so cutting, trimming and
 * searching copy no text. The cutting methods bound their counts through Clamp, and trimming
 * counts white space and then reuses RightChop and Left. Equals, StartsWith, EndsWith and Find
 * share UnitsEqual, while Compare walks the units itself because it needs an order. A sub-view
 * points into the same storage as its source, so that storage must outlive them both.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CString.h"
#include "Misc/Char.h"

#include <type_traits>

namespace ESearchCase
{
	enum Type
	{
		CaseSensitive,
		IgnoreCase,
	};
}

namespace ESearchDir
{
	enum Type
	{
		FromStart,
		FromEnd,
	};
}

// A non-owning view of a run of characters: a pointer and a length in code units. No terminator
// is implied. As for FString, == ignores ASCII case and sub-view positions are clamped.
template <typename CharType>
class TStringView
{
public:
	typedef CharType ElementType;

	constexpr TStringView() = default;
	constexpr TStringView(const CharType* InData, int32 InSize)
		: DataPtr(InData), Size(InSize)
	{
	}
	// A terminated string.
	TStringView(const CharType* InData)
		: DataPtr(InData), Size(TCString<CharType>::Strlen(InData))
	{
	}
	// Anything with GetData() and Len() of this character type, such as FString.
	template <typename StringType,
		typename = std::enable_if_t<std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const StringType&>().GetCharArray().GetData())>>, CharType>>>
	TStringView(const StringType& String)
		: DataPtr(String.GetCharArray().GetData()), Size(String.Len())
	{
	}

	FORCEINLINE const CharType* GetData() const { return DataPtr; }
	FORCEINLINE int32 Len() const { return Size; }
	FORCEINLINE bool IsEmpty() const { return Size == 0; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Size; }
	FORCEINLINE const CharType& operator[](int32 Index) const
	{
		// Index equal to Size is rejected too, so a terminator that may follow the viewed units
		// cannot be read this way.
		checkf(IsValidIndex(Index), TEXT("String view index out of bounds: %d from a view of length %d"), Index, Size);
		return DataPtr[Index];
	}

	TStringView Left(int32 Count) const { return TStringView(DataPtr, Clamp(Count)); }
	// A negative Count clamps to 0, so the Chop methods then return the whole view, while Left and
	// Right return an empty one.
	TStringView LeftChop(int32 Count) const { return TStringView(DataPtr, Size - Clamp(Count)); }
	TStringView Right(int32 Count) const { return TStringView(DataPtr + Size - Clamp(Count), Clamp(Count)); }
	TStringView RightChop(int32 Count) const { return TStringView(DataPtr + Clamp(Count), Size - Clamp(Count)); }
	TStringView Mid(int32 Start, int32 Count = MAX_int32) const
	{
		if (Count < 0)
		{
			return TStringView(DataPtr, 0);
		}
		const int32 ClampedStart = Clamp(Start);
		// Summed in 64 bits because Count defaults to MAX_int32, and adding even a Start of 1
		// would overflow int32.
		const int64 RequestedEnd = static_cast<int64>(Start) + Count;
		// The end comes from the unclamped Start, so a window hanging over the front loses those
		// units. On 6 units, Mid(-2, 5) covers [-2, 3) and yields the first 3; Mid(9, 2) starts
		// and ends at 6 and is empty.
		const int32 End = static_cast<int32>(RequestedEnd < ClampedStart ? ClampedStart : (RequestedEnd > Size ? Size : RequestedEnd));
		return TStringView(DataPtr + ClampedStart, End - ClampedStart);
	}
	TStringView TrimStart() const
	{
		int32 Start = 0;
		while (Start < Size && TChar<CharType>::IsWhitespace(DataPtr[Start]))
		{
			++Start;
		}
		return RightChop(Start);
	}
	TStringView TrimEnd() const
	{
		int32 End = Size;
		while (End > 0 && TChar<CharType>::IsWhitespace(DataPtr[End - 1]))
		{
			--End;
		}
		return Left(End);
	}
	TStringView TrimStartAndEnd() const { return TrimStart().TrimEnd(); }

	bool Equals(TStringView Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const
	{
		// The lengths must be compared first, because UnitsEqual reads Size units from both sides
		// without a bound of its own.
		return Size == Other.Size && UnitsEqual(DataPtr, Other.DataPtr, Size, SearchCase);
	}
	// Code-unit order, or the engine's case-insensitive order; a prefix sorts first.
	int32 Compare(TStringView Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const
	{
		const int32 MinSize = Size < Other.Size ? Size : Other.Size;
		for (int32 Index = 0; Index < MinSize; ++Index)
		{
			const CharType A = DataPtr[Index];
			const CharType B = Other.DataPtr[Index];
			if (A == B)
			{
				continue;
			}
			// The unsigned cast keeps units above 127 in code order: a signed char holding 0xE9
			// counts as 233 and sorts after 'a' (97), not as -23 before it.
			const int32 Diff = SearchCase == ESearchCase::IgnoreCase
				? UE::Core::Private::CompareIgnoreCaseUnit(A, B)
				: static_cast<int32>(static_cast<std::make_unsigned_t<CharType>>(A)) - static_cast<int32>(static_cast<std::make_unsigned_t<CharType>>(B));
			// A zero from the case-insensitive comparison means the two units rank as equal, so
			// the walk goes on to the next pair.
			if (Diff != 0)
			{
				return Diff;
			}
		}
		return Size < Other.Size ? -1 : (Size > Other.Size ? 1 : 0);
	}
	bool StartsWith(TStringView Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const
	{
		return Prefix.Size <= Size && UnitsEqual(DataPtr, Prefix.DataPtr, Prefix.Size, SearchCase);
	}
	bool EndsWith(TStringView Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const
	{
		return Suffix.Size <= Size && UnitsEqual(DataPtr + Size - Suffix.Size, Suffix.DataPtr, Suffix.Size, SearchCase);
	}
	int32 Find(TStringView Search, int32 StartPosition = 0, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const
	{
		// An empty Search matches at once at the clamped start: on 3 units, StartPosition 10 gives
		// 3. A Search longer than the view never enters the loop.
		for (int32 Index = Clamp(StartPosition); Index + Search.Size <= Size; ++Index)
		{
			if (UnitsEqual(DataPtr + Index, Search.DataPtr, Search.Size, SearchCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	bool Contains(TStringView Search, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const { return Find(Search, 0, SearchCase) != INDEX_NONE; }
	bool FindChar(CharType Char, int32& OutIndex) const
	{
		for (int32 Index = 0; Index < Size; ++Index)
		{
			if (DataPtr[Index] == Char)
			{
				OutIndex = Index;
				return true;
			}
		}
		OutIndex = INDEX_NONE;
		return false;
	}
	bool FindLastChar(CharType Char, int32& OutIndex) const
	{
		for (int32 Index = Size - 1; Index >= 0; --Index)
		{
			if (DataPtr[Index] == Char)
			{
				OutIndex = Index;
				return true;
			}
		}
		OutIndex = INDEX_NONE;
		return false;
	}

	// These operators ignore case although Equals and Compare default to case-sensitive, so two
	// views can be == while Equals returns false.
	friend bool operator==(TStringView A, TStringView B) { return A.Equals(B, ESearchCase::IgnoreCase); }
	friend bool operator!=(TStringView A, TStringView B) { return !A.Equals(B, ESearchCase::IgnoreCase); }
	friend bool operator<(TStringView A, TStringView B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; }

	FORCEINLINE const CharType* begin() const { return DataPtr; }
	FORCEINLINE const CharType* end() const { return DataPtr + Size; }

private:
	int32 Clamp(int32 Count) const { return Count < 0 ? 0 : (Count > Size ? Size : Count); }

	static bool UnitsEqual(const CharType* A, const CharType* B, int32 Count, ESearchCase::Type SearchCase)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (A[Index] != B[Index] && (SearchCase == ESearchCase::CaseSensitive || TChar<CharType>::ToLower(A[Index]) != TChar<CharType>::ToLower(B[Index])))
			{
				return false;
			}
		}
		return true;
	}

	const CharType* DataPtr = nullptr;
	int32 Size = 0;
};

typedef TStringView<TCHAR> FStringView;
typedef TStringView<WIDECHAR> FWideStringView;
typedef TStringView<ANSICHAR> FAnsiStringView;
typedef TStringView<UTF8CHAR> FUtf8StringView;

// The array count includes the terminator, hence the minus 1. The length is not found by scanning,
// so zeros inside the literal are counted. The argument has to be a string literal.
#define TEXTVIEW(String) FStringView(TEXT(String), static_cast<int32>(UE_ARRAY_COUNT(TEXT(String)) - 1))
