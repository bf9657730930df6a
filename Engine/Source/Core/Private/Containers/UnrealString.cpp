/*
 * Implements storage, editing, searching, comparison, hashing and conversion of text held in an
 * array of TCHAR units. The array holds either nothing or the text followed by one zero, so sizes
 * are computed as length plus one, and code that writes units directly must write the zero too.
 * Source text may lie in the string's own buffer, so Append and operator= copy it out first in
 * that case. The case and trim methods work on a copy for a named string and on the string's own
 * buffer for a temporary. The Lex functions at the end turn numbers and flags into text and back,
 * with a strict set that reports failure.
 */
#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"
#include "Misc/DecimalDigits.h"

#include <cmath>

namespace UE::Core::Private
{
	namespace
	{
		// The start of the first four-unit word in which A and B differ, or of the last whole word
		// within MinLen: the units before it are equal.
		int32 SkipEqualWords(const TCHAR* A, const TCHAR* B, int32 MinLen)
		{
			constexpr int32 UnitsPerWord = sizeof(uint64) / sizeof(TCHAR);
			int32 Index = 0;
			for (; Index + UnitsPerWord <= MinLen; Index += UnitsPerWord)
			{
				uint64 WordA;
				uint64 WordB;
				// Memcpy reads the four units because the text need not be aligned to eight bytes.
				FMemory::Memcpy(&WordA, A + Index, sizeof(uint64));
				FMemory::Memcpy(&WordB, B + Index, sizeof(uint64));
				if (WordA != WordB)
				{
					break;
				}
			}
			// Callers must go on unit by unit from here: for texts that part at unit 6 the result
			// is 4, and up to three units after the last whole word are not looked at.
			return Index;
		}
	}

	int32 CompareIgnoreCase(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB)
	{
		// Texts found equal are most often the same in letter case too: one block comparison.
		if (LenA == LenB && (LenA == 0 || FMemory::Memcmp(A, B, static_cast<SIZE_T>(LenA) * sizeof(TCHAR)) == 0))
		{
			return 0;
		}
		const int32 MinLen = LenA < LenB ? LenA : LenB;
		// Units equal as they are are equal ignoring case too: skip runs of them four at a time,
		// since sorted texts often share long starts.
		int32 Index = SkipEqualWords(A, B, MinLen);
		for (; Index < MinLen; ++Index)
		{
			if (A[Index] != B[Index])
			{
				if (const int32 Diff = CompareIgnoreCaseUnit(A[Index], B[Index]))
				{
					return Diff;
				}
			}
		}
		// All shared units match, so the shorter text sorts first: "ab" comes before "abc".
		return LenA < LenB ? -1 : (LenA > LenB ? 1 : 0);
	}

	int32 CompareCaseSensitive(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB)
	{
		const int32 MinLen = LenA < LenB ? LenA : LenB;
		// Sorted texts often share long starts: skip equal runs four units at a time.
		int32 Index = SkipEqualWords(A, B, MinLen);
		for (; Index < MinLen; ++Index)
		{
			if (A[Index] != B[Index])
			{
				// Both units widen to int32 before the subtraction, so the sign follows their
				// numeric order: "B" against "a" gives 66 - 97 = -31.
				return static_cast<int32>(A[Index]) - static_cast<int32>(B[Index]);
			}
		}
		return LenA < LenB ? -1 : (LenA > LenB ? 1 : 0);
	}

	uint32 HashIgnoreCase(const TCHAR* Data, int32 Len)
	{
		// Four units per step: the capitals "A" to "Z" among the four become small letters in one
		// operation, then one multiply and a rotation mix the word in, and a final mix spreads the
		// bits. The fold is exactly the comparison's (ASCII letters only), so texts equal ignoring
		// case hash alike and texts the comparison tells apart ("@" and "`", units above 0x7F) do
		// not collide by construction. The values live in memory only (tables of texts and names);
		// nothing stores them.
		static_assert(sizeof(TCHAR) == 2, "four units per word");
		// Multiplying by Lanes repeats a 16-bit value in all four units, so HighBits is
		// 0x8000800080008000.
		constexpr uint64 Lanes = 0x0001000100010001ull;
		constexpr uint64 HighBits = 0x8000ull * Lanes;
		constexpr uint64 Multiplier = 0x9E3779B97F4A7C15ull;
		const auto Mix = [](uint64 Hash, uint64 Word)
		{
			// Per 16-bit unit: its low 15 bits plus (0x8000 - bound) carry into the unit's high bit
			// exactly when they are at least the bound, and never into the next unit. A unit with
			// its own high bit set is no capital.
			const uint64 Low = Word & ~HighBits;
			// For "A" (0x41) the sum is 0x41 + 0x7FBF = 0x8000, which sets the high bit; for "@"
			// (0x40) it stops at 0x7FFF.
			const uint64 AtLeastA = Low + (0x8000ull - 'A') * Lanes;
			const uint64 PastZ = Low + (0x8000ull - ('Z' + 1)) * Lanes;
			const uint64 Capitals = AtLeastA & ~PastZ & ~Word & HighBits;
			// 0x8000 shifted right by 10 is 0x20, the bit that separates a capital from its small
			// letter: 0x41 becomes 0x61.
			Hash = (Hash ^ (Word | (Capitals >> 10))) * Multiplier;
			return (Hash << 31) | (Hash >> 33);
		};
		// The length takes part from the start, so a short tail padded with zeros and a longer
		// text that really ends in zero units begin from different values.
		uint64 Hash = Multiplier ^ static_cast<uint64>(Len);
		int32 Index = 0;
		for (; Index + 4 <= Len; Index += 4)
		{
			uint64 Word;
			FMemory::Memcpy(&Word, Data + Index, sizeof(Word));
			Hash = Mix(Hash, Word);
		}
		if (Index < Len)
		{
			uint64 Word = 0;
			for (int32 Shift = 0; Index < Len; ++Index, Shift += 16)
			{
				// Units go in from the low bits up, as Memcpy lays them out on a little-endian
				// machine. The cast to uint16 keeps a unit from spilling into its neighbours.
				Word |= static_cast<uint64>(static_cast<uint16>(Data[Index])) << Shift;
			}
			Hash = Mix(Hash, Word);
		}
		Hash ^= Hash >> 33;
		Hash *= 0xFF51AFD7ED558CCDull;
		Hash ^= Hash >> 33;
		return static_cast<uint32>(Hash);
	}
}

namespace
{
	bool UnitsEqual(const TCHAR* A, const TCHAR* B, int32 Count, ESearchCase::Type SearchCase)
	{
		// Units compared ignoring case mostly match exactly: one block comparison settles those.
		if (Count == 0 || FMemory::Memcmp(A, B, static_cast<SIZE_T>(Count) * sizeof(TCHAR)) == 0)
		{
			return true;
		}
		if (SearchCase == ESearchCase::CaseSensitive)
		{
			// The block comparison has already ruled out exact equality, so the answer is final
			// here.
			return false;
		}
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (A[Index] != B[Index] && FChar::ToLower(A[Index]) != FChar::ToLower(B[Index]))
			{
				return false;
			}
		}
		return true;
	}

	int32 ClampIndex(int32 Value, int32 Min, int32 Max)
	{
		return Value < Min ? Min : (Value > Max ? Max : Value);
	}
}

FString::FString(const TCHAR* Str)
{
	AssignUnits(Str, FCString::Strlen(Str));
}

FString::FString(const ANSICHAR* Str)
{
	const int32 Count = FCStringAnsi::Strlen(Str);
	// Empty text leaves the array without units; not even a terminator is stored.
	if (Count > 0)
	{
		Data.SetNumUninitialized(Count + 1);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Going through uint8 keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
			// unit 0x00E9, not 0xFFE9. Each byte becomes one unit, with no decoding.
			Data.GetData()[Index] = static_cast<TCHAR>(static_cast<uint8>(Str[Index]));
		}
		Data.GetData()[Count] = 0;
	}
}

FString::FString(const UTF8CHAR* Str)
{
	// Null gives an empty string. Otherwise the converted length sizes the string, since several
	// UTF-8 bytes can make one unit.
	if (Str)
	{
		const FUTF8ToTCHAR Converted(Str, TCString<UTF8CHAR>::Strlen(Str));
		AssignUnits(Converted.Get(), Converted.Length());
	}
}

FString::FString(int32 Count, const TCHAR* Str)
{
	checkf(Count >= 0, TEXT("FString: negative length %d"), Count);
	AssignUnits(Str, Count);
}

FString::FString(int32 Count, const ANSICHAR* Str)
{
	checkf(Count >= 0, TEXT("FString: negative length %d"), Count);
	// Str must hold Count bytes and needs no terminator; with a Count of zero it is not read.
	if (Count > 0)
	{
		Data.SetNumUninitialized(Count + 1);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Data.GetData()[Index] = static_cast<TCHAR>(static_cast<uint8>(Str[Index]));
		}
		Data.GetData()[Count] = 0;
	}
}

FString::FString(const TArray<TCHAR>& Units)
{
	// The array may or may not carry a terminator.
	int32 Count = Units.Num();
	// Drops one zero at most: the units "a", 0, 0 give a length of 2, with the first zero kept as
	// text.
	if (Count > 0 && Units[Count - 1] == 0)
	{
		--Count;
	}
	AssignUnits(Units.GetData(), Count);
}

FString& FString::operator=(const TCHAR* Str)
{
	if (Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		// Str points into this string's own buffer, which AssignUnits would resize and overwrite;
		// a separate copy keeps the source intact.
		FString Copy(Str);
		*this = MoveTemp(Copy);
		return *this;
	}
	AssignUnits(Str, FCString::Strlen(Str));
	return *this;
}

void FString::AssignUnits(const TCHAR* Str, int32 Count)
{
	// An empty string stores no units. Str is not read in this case, so it may be null.
	if (Count == 0)
	{
		Data.Reset();
		return;
	}
	Data.SetNumUninitialized(Count + 1, false);
	// Memmove allows the two ranges to overlap. The zero is written separately because Str need
	// not have one after Count units.
	FMemory::Memmove(Data.GetData(), Str, static_cast<SIZE_T>(Count) * sizeof(TCHAR));
	Data.GetData()[Count] = 0;
}

void FString::Empty(int32 Slack)
{
	// The extra unit is for the terminator; a Slack of 0 stays 0 so that no room is asked for.
	Data.Empty(Slack ? Slack + 1 : 0);
}

void FString::Reset(int32 NewReservedSize)
{
	Data.Reset(NewReservedSize ? NewReservedSize + 1 : 0);
}

void FString::Reserve(int32 CharacterCount)
{
	checkf(CharacterCount >= 0, TEXT("FString::Reserve: negative count %d"), CharacterCount);
	// Unlike Empty and Reset, a count of 0 still asks for room for the terminator.
	Data.Reserve(CharacterCount + 1);
}

void FString::Shrink()
{
	Data.Shrink();
}

namespace
{
	// A string holds at most MAX_int32 units including its terminating zero.
	constexpr int32 MaxStringLength = MAX_int32 - 1;

	FORCEINLINE void CheckAppendFits(int32 OldLen, int32 Count)
	{
		// Subtracting from the limit cannot overflow, where OldLen + Count could: 2000000000 +
		// 1000000000 does not fit int32.
		checkf(Count <= MaxStringLength - OldLen,
			TEXT("FString::Append may only grow a string to %d characters: %d + %d is more"), MaxStringLength, OldLen, Count);
	}
}

FString& FString::Append(const TCHAR* Str, int32 Count)
{
	checkf(Count >= 0, TEXT("FString::Append: negative count %d"), Count);
	if (Count == 0)
	{
		return *this;
	}
	CheckAppendFits(Len(), Count);
	if (Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		// Growing the array may move its buffer and leave Str dangling, so text from inside this
		// string is copied out first. The copy has a buffer of its own, so the nested call does
		// not come back here.
		const FString Copy(Count, Str);
		return Append(Copy);
	}
	const int32 OldLen = Len();
	// The new text starts on the old terminator: appending "cd" to "ab" resizes 3 units to 5 and
	// writes from index 2. An empty string goes from 0 units to Count + 1.
	Data.SetNumUninitialized(OldLen + Count + 1, false);
	FMemory::Memcpy(Data.GetData() + OldLen, Str, static_cast<SIZE_T>(Count) * sizeof(TCHAR));
	Data.GetData()[OldLen + Count] = 0;
	return *this;
}

FString& FString::AppendChar(TCHAR Char)
{
	const int32 OldLen = Len();
	CheckAppendFits(OldLen, 1);
	// One unit for the character and one for the terminator, which also covers an empty string
	// that had no units.
	Data.SetNumUninitialized(OldLen + 2, false);
	Data.GetData()[OldLen] = Char;
	Data.GetData()[OldLen + 1] = 0;
	return *this;
}

FString& FString::PathAppend(const TCHAR* Str, int32 StrLength)
{
	const int32 OldLen = Len();
	const bool bEndsWithSeparator = OldLen > 0 && (Data[OldLen - 1] == TEXT('/') || Data[OldLen - 1] == TEXT('\\'));
	if (StrLength == 0)
	{
		// Appending nothing still closes the path: "Foo" becomes "Foo/", while an empty string
		// stays empty and does not turn into a root path.
		if (OldLen > 0 && !bEndsWithSeparator)
		{
			AppendChar(TEXT('/'));
		}
		return *this;
	}
	// Adds a separator where neither side has one: "Foo" gives "Foo/Bar" with either "Bar" or
	// "/Bar". An empty string takes Str as it is.
	if (OldLen > 0 && !bEndsWithSeparator && Str[0] != TEXT('/'))
	{
		AppendChar(TEXT('/'));
	}
	return Append(Str, StrLength);
}

void FString::InsertAt(int32 Index, TCHAR Character)
{
	checkf(Index >= 0 && Index <= Len(), TEXT("FString::InsertAt: index %d outside a string of length %d"), Index, Len());
	// An empty string has no terminator to push along, so both units are added here. Otherwise the
	// insert shifts the terminator with the tail, even when Index equals Len().
	if (Data.Num() == 0)
	{
		Data.Add(Character);
		Data.Add(0);
		return;
	}
	Data.Insert(Character, Index);
}

void FString::InsertAt(int32 Index, const FString& Characters)
{
	checkf(Index >= 0 && Index <= Len(), TEXT("FString::InsertAt: index %d outside a string of length %d"), Index, Len());
	if (Characters.IsEmpty())
	{
		return;
	}
	if (Data.Num() == 0)
	{
		*this = Characters;
		return;
	}
	// Inserts Len() units and leaves out the terminator, which would otherwise end up in the
	// middle of the text.
	Data.Insert(Characters.Data.GetData(), Characters.Len(), Index);
}

void FString::RemoveAt(int32 Index, int32 Count, bool bAllowShrinking)
{
	// Compares Index with Len() - Count because Index + Count could overflow.
	checkf(Index >= 0 && Count >= 0 && Index <= Len() - Count, TEXT("FString::RemoveAt: index %d, count %d outside a string of length %d"), Index, Count, Len());
	if (Count == 0)
	{
		return;
	}
	// Removing the whole text must drop the terminator as well; a plain RemoveAt would leave an
	// array holding just the zero.
	if (Count == Len())
	{
		Data.Empty();
		return;
	}
	Data.RemoveAt(Index, Count, bAllowShrinking);
}

FString FString::Chr(TCHAR Char)
{
	FString Result;
	Result.AppendChar(Char);
	return Result;
}

FString FString::ChrN(int32 NumCharacters, TCHAR Char)
{
	checkf(NumCharacters >= 0, TEXT("FString::ChrN: negative count %d"), NumCharacters);
	FString Result;
	if (NumCharacters > 0)
	{
		Result.Data.SetNumUninitialized(NumCharacters + 1);
		for (int32 Index = 0; Index < NumCharacters; ++Index)
		{
			Result.Data.GetData()[Index] = Char;
		}
		Result.Data.GetData()[NumCharacters] = 0;
	}
	return Result;
}

FString FString::FromInt(int32 Num)
{
	// The longest value, -2147483648, takes 11 characters. No terminator is needed, because the
	// length is passed on with the pointer.
	TCHAR Digits[11];
	TCHAR* const End = Digits + UE_ARRAY_COUNT(Digits);
	const TCHAR* const Start = WriteDecimalDigitsBefore(End, Num);
	return FString(static_cast<int32>(End - Start), Start);
}

FString FString::SanitizeFloat(double InFloat, int32 InMinFractionalDigits)
{
	// Negative zero compares equal to 0.0, so this replaces it and no minus sign is printed.
	if (InFloat == 0.0)
	{
		InFloat = 0.0;
	}
	// %f prints six fractional digits, so finer ones are rounded away before the trimming starts.
	FString Result = Printf(TEXT("%f"), InFloat);
	// Infinity and NaN have no digits to trim or pad.
	if (!std::isfinite(InFloat))
	{
		return Result;
	}
	int32 Dot = INDEX_NONE;
	if (!Result.FindChar(TEXT('.'), Dot))
	{
		return Result;
	}
	int32 End = Result.Len();
	// Trimming may not go below this length. For "2.500000" Dot is 1: a minimum of 1 gives MinEnd
	// 3 and the text "2.5", a minimum of 3 gives MinEnd 5 and "2.500".
	const int32 MinEnd = Dot + 1 + (InMinFractionalDigits > 0 ? InMinFractionalDigits : 0);
	while (End > MinEnd && Result[End - 1] == TEXT('0'))
	{
		--End;
	}
	if (End == Dot + 1)
	{
		// No fractional digit left: drop the point too.
		End = Dot;
	}
	Result.LeftInline(End);
	// With such a minimum none of the six printed digits was trimmed, so just the rest is added: a
	// minimum of 8 appends two zeros.
	if (InMinFractionalDigits > 6)
	{
		Result += ChrN(InMinFractionalDigits - 6, TEXT('0'));
	}
	return Result;
}

FString FString::Left(int32 Count) const
{
	// Counts out of range are clamped: a negative one gives an empty string, one past the end the
	// whole text. The other Left and Right methods clamp in the same way.
	return FString(ClampIndex(Count, 0, Len()), **this);
}

FString FString::LeftChop(int32 Count) const
{
	return FString(Len() - ClampIndex(Count, 0, Len()), **this);
}

FString FString::Right(int32 Count) const
{
	const int32 Kept = ClampIndex(Count, 0, Len());
	return FString(Kept, **this + Len() - Kept);
}

FString FString::RightChop(int32 Count) const
{
	const int32 Skipped = ClampIndex(Count, 0, Len());
	return FString(Len() - Skipped, **this + Skipped);
}

FString FString::Mid(int32 Start, int32 Count) const
{
	if (Count < 0)
	{
		return FString();
	}
	const int32 Length = Len();
	const int32 ClampedStart = ClampIndex(Start, 0, Length);
	// Uses 64 bits because Start plus a Count near MAX_int32 would overflow. The end is taken from
	// the unclamped Start, so Mid(-2, 5) of "abcdef" covers -2 to 3 and gives "abc".
	const int64 RequestedEnd = static_cast<int64>(Start) + Count;
	// An end before the clamped start gives an empty piece, not a negative length: Mid(-5, 2) ends
	// at -3, which is raised to 0.
	const int32 End = static_cast<int32>(RequestedEnd < ClampedStart ? ClampedStart : (RequestedEnd > Length ? Length : RequestedEnd));
	return FString(End - ClampedStart, **this + ClampedStart);
}

void FString::LeftInline(int32 Count, bool bAllowShrinking)
{
	const int32 Kept = ClampIndex(Count, 0, Len());
	// When Count covers the whole string, the number of units to remove is 0 and RemoveAt returns
	// at once.
	RemoveAt(Kept, Len() - Kept, bAllowShrinking);
}

void FString::LeftChopInline(int32 Count, bool bAllowShrinking)
{
	const int32 Removed = ClampIndex(Count, 0, Len());
	RemoveAt(Len() - Removed, Removed, bAllowShrinking);
}

void FString::RightInline(int32 Count, bool bAllowShrinking)
{
	const int32 Kept = ClampIndex(Count, 0, Len());
	RemoveAt(0, Len() - Kept, bAllowShrinking);
}

void FString::RightChopInline(int32 Count, bool bAllowShrinking)
{
	RemoveAt(0, ClampIndex(Count, 0, Len()), bAllowShrinking);
}

void FString::MidInline(int32 Start, int32 Count, bool bAllowShrinking)
{
	*this = Mid(Start, Count);
	if (bAllowShrinking)
	{
		Shrink();
	}
}

// Returns the index of the nearest match in the chosen direction, or INDEX_NONE. The length is
// passed in, so SubStr needs no terminator. Searching from the start, a SubStrLen of 0 matches at
// the first index tried.
int32 FString::Find(const TCHAR* SubStr, int32 SubStrLen, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	if (SubStr == nullptr)
	{
		return INDEX_NONE;
	}
	const int32 Length = Len();
	const TCHAR* Units = **this;
	if (SearchDir == ESearchDir::FromStart)
	{
		// A start past the end is clamped to the last unit, not to Length, so a caller that walks
		// forward must stop by itself at the end, as ReplaceInline does.
		const int32 Start = StartPosition == INDEX_NONE ? 0 : ClampIndex(StartPosition, 0, Length > 0 ? Length - 1 : 0);
		for (int32 Index = Start; Index + SubStrLen <= Length; ++Index)
		{
			if (UnitsEqual(Units + Index, SubStr, SubStrLen, SearchCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	// Going backwards, StartPosition is where the range ends, and the match must lie wholly before
	// it. In "abab" a search for "ab" from 3 tries index 1 first and finds 0; from INDEX_NONE it
	// finds 2.
	const int32 End = (StartPosition == INDEX_NONE || StartPosition > Length) ? Length : StartPosition;
	for (int32 Index = End - SubStrLen; Index >= 0; --Index)
	{
		if (UnitsEqual(Units + Index, SubStr, SubStrLen, SearchCase))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR Char, int32& OutIndex) const
{
	for (int32 Index = 0; Index < Len(); ++Index)
	{
		if (Data.GetData()[Index] == Char)
		{
			OutIndex = Index;
			return true;
		}
	}
	// A miss overwrites OutIndex, so a caller cannot keep a fallback value in it.
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::FindLastChar(TCHAR Char, int32& OutIndex) const
{
	for (int32 Index = Len() - 1; Index >= 0; --Index)
	{
		if (Data.GetData()[Index] == Char)
		{
			OutIndex = Index;
			return true;
		}
	}
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase) const
{
	const int32 PrefixLen = FCString::Strlen(Prefix);
	// The length test must come first, as UnitsEqual reads PrefixLen units from both sides. An
	// empty prefix matches every string.
	return PrefixLen <= Len() && UnitsEqual(**this, Prefix, PrefixLen, SearchCase);
}

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type SearchCase) const
{
	return Prefix.Len() <= Len() && UnitsEqual(**this, *Prefix, Prefix.Len(), SearchCase);
}

bool FString::EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase) const
{
	const int32 SuffixLen = FCString::Strlen(Suffix);
	// The pointer to the last SuffixLen units is formed only after the length test; a longer
	// suffix would place it before the buffer.
	return SuffixLen <= Len() && UnitsEqual(**this + Len() - SuffixLen, Suffix, SuffixLen, SearchCase);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type SearchCase) const
{
	return Suffix.Len() <= Len() && UnitsEqual(**this + Len() - Suffix.Len(), *Suffix, Suffix.Len(), SearchCase);
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	// Case folding works unit by unit, so texts of different lengths are unequal even when case is
	// ignored.
	return Len() == Other.Len() && UnitsEqual(**this, *Other, Len(), SearchCase);
}

int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	// Callers should rely on the sign alone: the case-sensitive path returns unit differences, not
	// just -1, 0 and 1.
	return SearchCase == ESearchCase::CaseSensitive
		? UE::Core::Private::CompareCaseSensitive(**this, Len(), *Other, Other.Len())
		: UE::Core::Private::CompareIgnoreCase(**this, Len(), *Other, Other.Len());
}

FString FString::ToUpper() const&
{
	FString Result(*this);
	Result.ToUpperInline();
	return Result;
}

FString FString::ToUpper() &&
{
	// A temporary is edited in its own buffer and moved out, which saves the copy made by the
	// const& form.
	ToUpperInline();
	return MoveTemp(*this);
}

FString FString::ToLower() const&
{
	FString Result(*this);
	Result.ToLowerInline();
	return Result;
}

FString FString::ToLower() &&
{
	ToLowerInline();
	return MoveTemp(*this);
}

void FString::ToUpperInline()
{
	for (TCHAR& Unit : *this)
	{
		Unit = FChar::ToUpper(Unit);
	}
}

void FString::ToLowerInline()
{
	for (TCHAR& Unit : *this)
	{
		Unit = FChar::ToLower(Unit);
	}
}

void FString::TrimStartInline()
{
	int32 Count = 0;
	while (Count < Len() && FChar::IsWhitespace(Data.GetData()[Count]))
	{
		++Count;
	}
	// One removal for the whole run shifts the remaining text once; a string of whitespace alone
	// becomes empty.
	RemoveAt(0, Count);
}

void FString::TrimEndInline()
{
	int32 End = Len();
	while (End > 0 && FChar::IsWhitespace(Data.GetData()[End - 1]))
	{
		--End;
	}
	RemoveAt(End, Len() - End);
}

void FString::TrimStartAndEndInline()
{
	// The tail goes first, so that the shift made by trimming the start moves fewer units.
	TrimEndInline();
	TrimStartInline();
}

FString FString::TrimStartAndEnd() const&
{
	FString Result(*this);
	Result.TrimStartAndEndInline();
	return Result;
}

FString FString::TrimStartAndEnd() &&
{
	TrimStartAndEndInline();
	return MoveTemp(*this);
}

FString FString::TrimStart() const&
{
	FString Result(*this);
	Result.TrimStartInline();
	return Result;
}

FString FString::TrimStart() &&
{
	TrimStartInline();
	return MoveTemp(*this);
}

FString FString::TrimEnd() const&
{
	FString Result(*this);
	Result.TrimEndInline();
	return Result;
}

FString FString::TrimEnd() &&
{
	TrimEndInline();
	return MoveTemp(*this);
}

FString FString::TrimQuotes(bool* bQuotesRemoved) const
{
	return TrimChar(TEXT('"'), bQuotesRemoved);
}

FString FString::TrimChar(TCHAR CharacterToTrim, bool* bCharRemoved) const
{
	int32 Start = 0;
	int32 End = Len();
	bool bRemoved = false;
	// At most one character goes from each side, and neither side depends on the other: ""a"
	// becomes "a, with the second quote kept.
	if (End > 0 && Data[0] == CharacterToTrim)
	{
		++Start;
		bRemoved = true;
	}
	// Testing End > Start keeps a text of one lone quote from being trimmed twice: Start and End
	// are both 1 there, and the result is empty.
	if (End > Start && Data[End - 1] == CharacterToTrim)
	{
		--End;
		bRemoved = true;
	}
	if (bCharRemoved)
	{
		*bCharRemoved = bRemoved;
	}
	return Mid(Start, End - Start);
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	const int32 Position = Find(InS, SearchCase, SearchDir);
	if (Position == INDEX_NONE)
	{
		// On a miss LeftS and RightS keep their old contents.
		return false;
	}
	// Compute both parts before writing: LeftS or RightS may be this string.
	FString LeftPart = Left(Position);
	FString RightPart = Mid(Position + InS.Len());
	if (LeftS)
	{
		*LeftS = MoveTemp(LeftPart);
	}
	if (RightS)
	{
		*RightS = MoveTemp(RightPart);
	}
	return true;
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool InCullEmpty) const
{
	return ParseIntoArray(OutArray, &Delimiter, 1, InCullEmpty);
}

// Cuts the text at delimiters in one pass from the left, comparing them case-sensitively. "a,,b"
// with "," gives "a", "" and "b", or just "a" and "b" when InCullEmpty is set.
int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* DelimArray, int32 NumDelims, bool InCullEmpty) const
{
	checkf(DelimArray != nullptr && NumDelims >= 0, TEXT("FString::ParseIntoArray: no delimiters"));
	OutArray.Reset();
	const int32 Length = Len();
	// An empty string gives no pieces, even when empty pieces are to be kept.
	if (Length == 0)
	{
		return 0;
	}
	TArray<int32> DelimLengths;
	for (int32 Index = 0; Index < NumDelims; ++Index)
	{
		DelimLengths.Add(FCString::Strlen(DelimArray[Index]));
	}
	const TCHAR* Units = **this;
	int32 PieceStart = 0;
	int32 Position = 0;
	while (Position < Length)
	{
		int32 MatchLen = 0;
		for (int32 Index = 0; Index < NumDelims; ++Index)
		{
			const int32 DelimLen = DelimLengths[Index];
			// Empty delimiters are skipped, as they would match everywhere and hide those after
			// them. The first match in array order wins, so a delimiter that begins with another
			// one must stand before it.
			if (DelimLen > 0 && Position + DelimLen <= Length && UnitsEqual(Units + Position, DelimArray[Index], DelimLen, ESearchCase::CaseSensitive))
			{
				MatchLen = DelimLen;
				break;
			}
		}
		if (MatchLen == 0)
		{
			++Position;
			continue;
		}
		if (!InCullEmpty || Position > PieceStart)
		{
			OutArray.Emplace(Position - PieceStart, Units + PieceStart);
		}
		Position += MatchLen;
		PieceStart = Position;
	}
	// The piece after the last delimiter: for "a," it is empty and is added only without culling.
	if (!InCullEmpty || Length > PieceStart)
	{
		OutArray.Emplace(Length - PieceStart, Units + PieceStart);
	}
	return OutArray.Num();
}

int32 FString::ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter, bool InCullEmpty) const
{
	static const TCHAR* const WhiteSpace[] = {TEXT(" "), TEXT("\t"), TEXT("\r"), TEXT("\n"), TEXT("\v"), TEXT("\f")};
	// One slot more than the fixed list, for the optional ExtraDelimiter.
	const TCHAR* Delims[UE_ARRAY_COUNT(WhiteSpace) + 1];
	int32 NumDelims = 0;
	for (const TCHAR* Delim : WhiteSpace)
	{
		Delims[NumDelims++] = Delim;
	}
	if (ExtraDelimiter && *ExtraDelimiter)
	{
		Delims[NumDelims++] = ExtraDelimiter;
	}
	return ParseIntoArray(OutArray, Delims, NumDelims, InCullEmpty);
}

int32 FString::ParseIntoArrayLines(TArray<FString>& OutArray, bool InCullEmpty) const
{
	// The pair "\r\n" must come first: with "\r" ahead of it, one such line end would match twice
	// and add an empty line.
	static const TCHAR* const LineEndings[] = {TEXT("\r\n"), TEXT("\r"), TEXT("\n")};
	return ParseIntoArray(OutArray, LineEndings, UE_ARRAY_COUNT(LineEndings), InCullEmpty);
}

int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	const int32 FromLen = FCString::Strlen(From);
	// An empty From would match without ever moving the search forward.
	if (FromLen == 0 || IsEmpty())
	{
		return 0;
	}
	const int32 ToLen = FCString::Strlen(To);
	// The result is built apart from this string, so positions stay valid and inserted text is not
	// searched again: replacing "aa" with "b" in "aaa" gives "ba".
	FString Result;
	int32 Count = 0;
	int32 Copied = 0;
	for (int32 Position = Find(From, FromLen, SearchCase, ESearchDir::FromStart, 0); Position != INDEX_NONE;)
	{
		Result.Append(**this + Copied, Position - Copied);
		Result.Append(To, ToLen);
		Copied = Position + FromLen;
		++Count;
		// Find clamps a start at the end back to the last unit, so without this test a one-unit
		// match there would be found again.
		Position = Copied < Len() ? Find(From, FromLen, SearchCase, ESearchDir::FromStart, Copied) : INDEX_NONE;
	}
	// Without a match the string and its buffer stay as they were.
	if (Count > 0)
	{
		Result.Append(**this + Copied, Len() - Copied);
		*this = MoveTemp(Result);
	}
	return Count;
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const&
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) &&
{
	ReplaceInline(From, To, SearchCase);
	return MoveTemp(*this);
}

void FString::ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase)
{
	// Other characters have no second case, so they take the exact path even when case is ignored.
	const bool bFold = SearchCase == ESearchCase::IgnoreCase && FChar::IsAlpha(From);
	if (!bFold)
	{
		// The exact search over the raw units: paths are normalized this way many times a call.
		TCHAR* Unit = Data.GetData();
		for (TCHAR* const End = Unit + Len(); Unit < End; ++Unit)
		{
			if (*Unit == From)
			{
				*Unit = To;
			}
		}
		return;
	}
	for (TCHAR& Unit : *this)
	{
		if (Unit == From || (bFold && FChar::ToLower(Unit) == FChar::ToLower(From)))
		{
			Unit = To;
		}
	}
}

FString FString::Reverse() const
{
	FString Result(*this);
	Result.ReverseString();
	return Result;
}

void FString::ReverseString()
{
	// High starts below the terminator, which stays in place. For an empty string High is -1 and
	// the loop does not run.
	for (int32 Low = 0, High = Len() - 1; Low < High; ++Low, --High)
	{
		::Swap(Data.GetData()[Low], Data.GetData()[High]);
	}
}

bool FString::IsNumeric() const
{
	if (IsEmpty())
	{
		return false;
	}
	const TCHAR* Units = **this;
	const int32 Length = Len();
	// A sign is let through in first place alone; later in the text it fails the digit test.
	int32 Index = (Units[0] == TEXT('-') || Units[0] == TEXT('+')) ? 1 : 0;
	bool bHasDot = false;
	for (; Index < Length; ++Index)
	{
		if (Units[Index] == TEXT('.'))
		{
			// A second point ends the check, so "1.2.3" is not numeric. Neither is "1e5", as the
			// exponent letter is no digit.
			if (bHasDot)
			{
				return false;
			}
			bHasDot = true;
		}
		else if (!FChar::IsDigit(Units[Index]))
		{
			return false;
		}
	}
	return true;
}

FString operator+(const FString& Lhs, const FString& Rhs)
{
	FString Result;
	// Makes room for both parts at once, so that the two appends need not grow the buffer again.
	Result.Reserve(Lhs.Len() + Rhs.Len());
	Result += Lhs;
	Result += Rhs;
	return Result;
}

FString operator+(FString&& Lhs, const FString& Rhs)
{
	// Adds to the left operand's own buffer, so a chain of + keeps extending one temporary instead
	// of copying the text at each step.
	Lhs += Rhs;
	return MoveTemp(Lhs);
}

FString operator+(const FString& Lhs, const TCHAR* Rhs)
{
	FString Result(Lhs);
	Result += Rhs;
	return Result;
}

FString operator+(FString&& Lhs, const TCHAR* Rhs)
{
	Lhs += Rhs;
	return MoveTemp(Lhs);
}

FString operator+(const TCHAR* Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	Result += Rhs;
	return Result;
}

FString operator+(const TCHAR* Lhs, FString&& Rhs)
{
	// Reuses the right operand's buffer, shifting its text to make room in front.
	Rhs.InsertAt(0, FString(Lhs));
	return MoveTemp(Rhs);
}

FString operator+(const FString& Lhs, TCHAR Rhs)
{
	FString Result(Lhs);
	Result += Rhs;
	return Result;
}

FString operator+(FString&& Lhs, TCHAR Rhs)
{
	Lhs += Rhs;
	return MoveTemp(Lhs);
}

FString operator/(const FString& Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	// The separator rule is that of operator/=; these overloads just choose between copying Lhs
	// and reusing its buffer.
	Result /= Rhs;
	return Result;
}

FString operator/(FString&& Lhs, const FString& Rhs)
{
	Lhs /= Rhs;
	return MoveTemp(Lhs);
}

FString operator/(const FString& Lhs, const TCHAR* Rhs)
{
	FString Result(Lhs);
	Result /= Rhs;
	return Result;
}

FString operator/(FString&& Lhs, const TCHAR* Rhs)
{
	Lhs /= Rhs;
	return MoveTemp(Lhs);
}

FString operator/(const TCHAR* Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	Result /= Rhs;
	return Result;
}

namespace
{
	// Two digits per byte from Digits ("0123456789ABCDEF" or its lower-case form), written into
	// the string's buffer at once: digests are turned into text in every file check.
	FString BytesToDigits(const uint8* Bytes, int32 Count, const char* Digits)
	{
		FString Result;
		if (Count <= 0)
		{
			return Result;
		}
		// Works on the array behind the string, so the size, two units per byte plus one, and the
		// closing zero are handled here.
		TArray<TCHAR>& Units = Result.GetCharArray();
		Units.SetNumUninitialized(Count * 2 + 1);
		TCHAR* Out = Units.GetData();
		// The high four bits come first: 0x3F gives "3" and then "F".
		for (int32 Index = 0; Index < Count; ++Index)
		{
			*Out++ = static_cast<TCHAR>(Digits[Bytes[Index] >> 4]);
			*Out++ = static_cast<TCHAR>(Digits[Bytes[Index] & 15]);
		}
		*Out = 0;
		return Result;
	}
}

FString BytesToHex(const uint8* Bytes, int32 Count)
{
	return BytesToDigits(Bytes, Count, "0123456789ABCDEF");
}

FString BytesToHexLower(const uint8* Bytes, int32 Count)
{
	return BytesToDigits(Bytes, Count, "0123456789abcdef");
}

uint8 TCharToNibble(TCHAR Hex)
{
	if (Hex >= TEXT('0') && Hex <= TEXT('9'))
	{
		return static_cast<uint8>(Hex - TEXT('0'));
	}
	if (Hex >= TEXT('A') && Hex <= TEXT('F'))
	{
		return static_cast<uint8>(Hex - TEXT('A') + 10);
	}
	if (Hex >= TEXT('a') && Hex <= TEXT('f'))
	{
		return static_cast<uint8>(Hex - TEXT('a') + 10);
	}
	// Reached for anything but 0-9, A-F and a-f. The zero returned after it matters only where
	// checkf lets execution go on.
	checkf(false, TEXT("'%c' (0x%04X) is not a hexadecimal digit"), Hex, static_cast<uint32>(Hex));
	return 0;
}

int32 HexToBytes(const FString& HexString, uint8* OutBytes)
{
	const int32 Length = HexString.Len();
	int32 Index = 0;
	int32 NumBytes = 0;
	// With an odd count the first digit makes a byte by itself: "ABC" gives 0x0A and 0xBC.
	// OutBytes must have room for (Length + 1) / 2 bytes.
	if (Length % 2 == 1)
	{
		OutBytes[NumBytes++] = TCharToNibble(HexString[Index++]);
	}
	for (; Index + 1 < Length; Index += 2)
	{
		OutBytes[NumBytes++] = static_cast<uint8>((TCharToNibble(HexString[Index]) << 4) | TCharToNibble(HexString[Index + 1]));
	}
	return NumBytes;
}

// Lex

FString LexToString(int8 Value) { return FString::Printf(TEXT("%d"), Value); }
FString LexToString(uint8 Value) { return FString::Printf(TEXT("%u"), Value); }
FString LexToString(int16 Value) { return FString::Printf(TEXT("%d"), Value); }
FString LexToString(uint16 Value) { return FString::Printf(TEXT("%u"), Value); }
FString LexToString(int32 Value) { return FString::Printf(TEXT("%d"), Value); }
FString LexToString(uint32 Value) { return FString::Printf(TEXT("%u"), Value); }
FString LexToString(int64 Value) { return FString::Printf(TEXT("%lld"), Value); }
FString LexToString(uint64 Value) { return FString::Printf(TEXT("%llu"), Value); }
// These two overloads can stand beside the int64 and uint64 ones only where those are types
// distinct from long long.
FString LexToString(long long Value) { return FString::Printf(TEXT("%lld"), Value); }
FString LexToString(unsigned long long Value) { return FString::Printf(TEXT("%llu"), Value); }
FString LexToString(float Value) { return FString::SanitizeFloat(Value); }
FString LexToString(double Value) { return FString::SanitizeFloat(Value); }
FString LexToString(bool Value) { return Value ? FString(TEXT("true")) : FString(TEXT("false")); }
FString LexToString(const TCHAR* Value) { return FString(Value); }

// These conversions report no failure, and the narrow types keep just the low bits: "300" read
// into a uint8 becomes 44. LexTryParseString checks the range and refuses stray text.
void LexFromString(int8& OutValue, const TCHAR* Buffer) { OutValue = static_cast<int8>(FCString::Atoi(Buffer)); }
void LexFromString(uint8& OutValue, const TCHAR* Buffer) { OutValue = static_cast<uint8>(FCString::Atoi(Buffer)); }
void LexFromString(int16& OutValue, const TCHAR* Buffer) { OutValue = static_cast<int16>(FCString::Atoi(Buffer)); }
void LexFromString(uint16& OutValue, const TCHAR* Buffer) { OutValue = static_cast<uint16>(FCString::Atoi(Buffer)); }
void LexFromString(int32& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi(Buffer); }
// Goes through 64 bits because values such as 4294967295 do not fit an int32.
void LexFromString(uint32& OutValue, const TCHAR* Buffer) { OutValue = static_cast<uint32>(FCString::Strtoui64(Buffer, nullptr, 10)); }
void LexFromString(int64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi64(Buffer); }
void LexFromString(uint64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Strtoui64(Buffer, nullptr, 10); }
void LexFromString(float& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atof(Buffer); }
void LexFromString(double& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atod(Buffer); }
void LexFromString(bool& OutValue, const TCHAR* Buffer) { OutValue = FCString::ToBool(Buffer); }
void LexFromString(FString& OutValue, const TCHAR* Buffer) { OutValue = Buffer; }

namespace
{
	// Optional sign and decimal digits, nothing else.
	template <typename IntType>
	bool TryParseInteger(IntType& OutValue, const TCHAR* Buffer)
	{
		const TCHAR* It = Buffer;
		const bool bNegative = *It == TEXT('-');
		if (*It == TEXT('-') || *It == TEXT('+'))
		{
			++It;
		}
		// Requires a digit right after the optional sign, so an empty text, a lone "-" and leading
		// blanks all fail.
		if (!FChar::IsDigit(*It))
		{
			return false;
		}
		uint64 Magnitude = 0;
		for (; FChar::IsDigit(*It); ++It)
		{
			const uint64 Digit = static_cast<uint64>(*It - TEXT('0'));
			// Tests before multiplying, as the product could wrap unnoticed. A Magnitude of
			// 1844674407370955161 may still take a 5, giving MAX_uint64, but not a 6.
			if (Magnitude > (MAX_uint64 - Digit) / 10)
			{
				return false;
			}
			Magnitude = Magnitude * 10 + Digit;
		}
		// The digits must run up to the terminator, so "12a" is refused.
		if (*It != 0)
		{
			return false;
		}
		if constexpr (std::is_signed_v<IntType>)
		{
			// The negative side reaches one further: for int8 the limit is 128 after a minus and
			// 127 otherwise.
			const uint64 Limit = bNegative ? static_cast<uint64>(std::numeric_limits<IntType>::max()) + 1 : static_cast<uint64>(std::numeric_limits<IntType>::max());
			if (Magnitude > Limit)
			{
				return false;
			}
			// Taking one off before the negation and again after it avoids the positive form of
			// the lowest int64, which does not exist. For "-0" Magnitude - 1 wraps, the cast gives
			// -1, and the result is 0.
			OutValue = bNegative ? static_cast<IntType>(0 - static_cast<int64>(Magnitude - 1) - 1) : static_cast<IntType>(Magnitude);
		}
		else
		{
			// Unsigned types accept "-0" but no other negative number.
			if (bNegative && Magnitude != 0)
			{
				return false;
			}
			if (Magnitude > static_cast<uint64>(std::numeric_limits<IntType>::max()))
			{
				return false;
			}
			OutValue = static_cast<IntType>(Magnitude);
		}
		return true;
	}

	bool TryParseDouble(double& OutValue, const TCHAR* Buffer)
	{
		const FTCHARToUTF8 Narrow(Buffer);
		const int32 Length = Narrow.Length();
		// A number starts with a digit or a point after its sign: no blanks, "inf" or "nan".
		const ANSICHAR* Text = Narrow.Get();
		const int32 First = (Length > 0 && (Text[0] == '-' || Text[0] == '+')) ? 1 : 0;
		// A lone sign has First equal to Length and fails here, before any unit past the end is
		// looked at.
		if (First >= Length || !(FCharAnsi::IsDigit(Text[First]) || Text[First] == '.'))
		{
			return false;
		}
		int32 Consumed = 0;
		const double Value = UE::Core::Private::ParseDouble(Narrow.Get(), Length, Consumed);
		// Text left over after the number, as in "1.5x", makes the whole parse fail.
		if (Consumed != Length)
		{
			return false;
		}
		OutValue = Value;
		return true;
	}
}

bool LexTryParseString(int8& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint8& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(int16& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint16& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(int32& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint32& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(int64& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint64& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }

bool LexTryParseString(double& OutValue, const TCHAR* Buffer)
{
	return TryParseDouble(OutValue, Buffer);
}

bool LexTryParseString(float& OutValue, const TCHAR* Buffer)
{
	// The local value keeps OutValue unchanged when parsing fails.
	double Value = 0.0;
	if (!TryParseDouble(Value, Buffer))
	{
		return false;
	}
	OutValue = static_cast<float>(Value);
	return true;
}

bool LexTryParseString(bool& OutValue, const TCHAR* Buffer)
{
	static const TCHAR* const Names[] = {TEXT("true"), TEXT("yes"), TEXT("on"), TEXT("false"), TEXT("no"), TEXT("off")};
	for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(Names)); ++Index)
	{
		if (FCString::Stricmp(Buffer, Names[Index]) == 0)
		{
			// Depends on the order of Names: the first three words mean true, the rest false.
			// Adding a word for true means raising this bound.
			OutValue = Index < 3;
			return true;
		}
	}
	int64 Number = 0;
	// Any other text must be a whole integer: "0" gives false, "2" and "-1" give true, and "1.0"
	// fails.
	if (TryParseInteger(Number, Buffer))
	{
		OutValue = Number != 0;
		return true;
	}
	return false;
}
