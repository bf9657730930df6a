/*
 * Implements C-string work as static templates, so the same loops serve each character width that
 * TCString is instantiated with. Comparing, copying and searching walk to the terminator or to a
 * count given by the caller. The integer parsers share one path: SkipWhitespace, an optional sign,
 * then ParseDigits, whose unsigned magnitude is fitted to the result type; Atoi, Atoi64, Strtoi
 * and the last step of ToBool build on Strtoi64. Atod instead narrows the text into an ASCII
 * buffer and hands it to ParseDouble. Nothing is kept between calls except constant data such as
 * the spaces behind Spc.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Char.h"

#include <type_traits>

namespace UE::Core::Private
{
	// Parses the longest prefix of an ASCII number as strtod does in the "C" locale, including
	// "inf"/"nan"; an overflow gives an infinity. Sets OutConsumed to the characters used (0 if none).
	CORE_API double ParseDouble(const ANSICHAR* Text, int32 Length, int32& OutConsumed);

	// The engine's case-insensitive order on code units: both ASCII -> compare the lower-case
	// forms, otherwise the raw values; a prefix sorts first. Negative, zero or positive.
	template <typename CharType1, typename CharType2>
	FORCEINLINE int32 CompareIgnoreCaseUnit(CharType1 A, CharType2 B)
	{
		// Each unit passes through its own unsigned type before it is widened, so a signed char
		// with the bits 0xE9 becomes 233 and not a huge sign-extended value.
		const uint32 UA = static_cast<uint32>(static_cast<std::make_unsigned_t<CharType1>>(A));
		const uint32 UB = static_cast<uint32>(static_cast<std::make_unsigned_t<CharType2>>(B));
		if (UA < 128 && UB < 128)
		{
			// Folding goes to lower case, which decides where the characters between the two cases
			// sort: 'Z' against '_' is 122 - 95 = 27, so '_' comes first although the raw 'Z' is
			// 90.
			const uint32 LA = (UA >= 'A' && UA <= 'Z') ? UA + 32 : UA;
			const uint32 LB = (UB >= 'A' && UB <= 'Z') ? UB + 32 : UB;
			return static_cast<int32>(LA) - static_cast<int32>(LB);
		}
		return static_cast<int32>(UA) - static_cast<int32>(UB);
	}
}

// C-string helpers on null-terminated strings.
template <typename T>
struct TCString
{
	typedef T CharType;
	typedef std::make_unsigned_t<T> UnsignedCharType;

	// A null String counts as empty, unlike in C strlen.
	static int32 Strlen(const CharType* String)
	{
		if (!String)
		{
			return 0;
		}
		const CharType* End = String;
		while (*End)
		{
			++End;
		}
		return static_cast<int32>(End - String);
	}

	static int32 Strnlen(const CharType* String, SIZE_T StringSize)
	{
		SIZE_T Length = 0;
		// The bound is tested before the unit is read, so a buffer of StringSize units without a
		// terminator is not read past its end. A null String gives 0.
		while (String && Length < StringSize && String[Length])
		{
			++Length;
		}
		return static_cast<int32>(Length);
	}

	// Code-unit order (unsigned units, a prefix first).
	static int32 Strcmp(const CharType* String1, const CharType* String2)
	{
		for (;; ++String1, ++String2)
		{
			const int32 A = static_cast<UnsignedCharType>(*String1);
			const int32 B = static_cast<UnsignedCharType>(*String2);
			// The test for 0 matters only when both units are equal. If one string ends first, its
			// 0 already differs from the other unit and makes the prefix the smaller one.
			if (A != B || A == 0)
			{
				return A - B;
			}
		}
	}

	static int32 Strncmp(const CharType* String1, const CharType* String2, SIZE_T Count)
	{
		// Count is tested before either string is read, so a Count of 0 gives equality without
		// reading anything.
		for (; Count > 0; --Count, ++String1, ++String2)
		{
			const int32 A = static_cast<UnsignedCharType>(*String1);
			const int32 B = static_cast<UnsignedCharType>(*String2);
			if (A != B || A == 0)
			{
				return A - B;
			}
		}
		return 0;
	}

	// The engine's case-insensitive order (see CompareIgnoreCaseUnit).
	static int32 Stricmp(const CharType* String1, const CharType* String2)
	{
		for (;; ++String1, ++String2)
		{
			// Identical units skip the folding. When only one string has ended, 0 against a
			// non-zero unit gives a non-zero Diff below, so the loop cannot run past the shorter
			// string; 'A' against 'a' gives 0 and the walk goes on.
			if (*String1 == *String2)
			{
				if (*String1 == 0)
				{
					return 0;
				}
				continue;
			}
			if (const int32 Diff = UE::Core::Private::CompareIgnoreCaseUnit(*String1, *String2))
			{
				return Diff;
			}
		}
	}

	static int32 Strnicmp(const CharType* String1, const CharType* String2, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++String1, ++String2)
		{
			if (*String1 == *String2)
			{
				if (*String1 == 0)
				{
					return 0;
				}
				continue;
			}
			if (const int32 Diff = UE::Core::Private::CompareIgnoreCaseUnit(*String1, *String2))
			{
				return Diff;
			}
		}
		return 0;
	}

	// First occurrence of Find in String (an empty Find matches at the start), or null.
	static const CharType* Strstr(const CharType* String, const CharType* Find)
	{
		return StrstrImpl(String, Find, false);
	}
	static CharType* Strstr(CharType* String, const CharType* Find)
	{
		// The cast only gives back the write access the caller already had, because the result
		// points into String.
		return const_cast<CharType*>(StrstrImpl(String, Find, false));
	}
	static const CharType* Stristr(const CharType* String, const CharType* Find)
	{
		return StrstrImpl(String, Find, true);
	}
	static CharType* Stristr(CharType* String, const CharType* Find)
	{
		return const_cast<CharType*>(StrstrImpl(String, Find, true));
	}

	static const CharType* Strchr(const CharType* String, CharType Char)
	{
		for (;; ++String)
		{
			// The match is tested before the end, so searching for 0 returns the terminator's
			// position and not null.
			if (*String == Char)
			{
				return String;
			}
			if (*String == 0)
			{
				return nullptr;
			}
		}
	}
	static const CharType* Strrchr(const CharType* String, CharType Char)
	{
		const CharType* Last = nullptr;
		for (;; ++String)
		{
			// As in Strchr, a search for 0 finds the terminator, because the match is recorded
			// before the end test.
			if (*String == Char)
			{
				Last = String;
			}
			if (*String == 0)
			{
				return Last;
			}
		}
	}

	// Copies at most MaxLen - 1 units and always terminates (when MaxLen > 0).
	static CharType* Strncpy(CharType* Dest, const CharType* Src, SIZE_T MaxLen)
	{
		if (MaxLen == 0)
		{
			return Dest;
		}
		SIZE_T Index = 0;
		// Index + 1 keeps one unit free for the terminator: with MaxLen 4, "hello" becomes "hel".
		// Unlike C strncpy, the rest of Dest is not filled with zeros.
		for (; Index + 1 < MaxLen && Src[Index]; ++Index)
		{
			Dest[Index] = Src[Index];
		}
		Dest[Index] = 0;
		return Dest;
	}

	// There is no bound: Dest needs room for Strlen(Src) + 1 units, since the loop copies the
	// terminator before testing it.
	static CharType* Strcpy(CharType* Dest, const CharType* Src)
	{
		CharType* Out = Dest;
		while ((*Out++ = *Src++) != 0)
		{
		}
		return Dest;
	}

	static CharType* Strcat(CharType* Dest, const CharType* Src)
	{
		Strcpy(Dest + Strlen(Dest), Src);
		return Dest;
	}

	static CharType* Strupr(CharType* String)
	{
		for (CharType* It = String; *It; ++It)
		{
			*It = TChar<CharType>::ToUpper(*It);
		}
		return String;
	}

	static CharType* Strlwr(CharType* String)
	{
		for (CharType* It = String; *It; ++It)
		{
			*It = TChar<CharType>::ToLower(*It);
		}
		return String;
	}

	// strtoll: leading white space, a sign, "0x" for base 16 (or 0), digits; clamps on overflow.
	static int64 Strtoi64(const CharType* Start, CharType** End, int32 Base)
	{
		const CharType* It = SkipWhitespace(Start);
		bool bNegative = false;
		if (*It == '-' || *It == '+')
		{
			bNegative = *It == '-';
			++It;
		}
		bool bOverflow = false;
		const CharType* DigitsEnd = nullptr;
		const uint64 Magnitude = ParseDigits(It, Base, DigitsEnd, bOverflow);
		// Without digits, End receives Start itself, before any white space or sign, so comparing
		// the two tells "nothing parsed" from a parsed 0.
		if (End)
		{
			*End = const_cast<CharType*>(DigitsEnd ? DigitsEnd : Start);
		}
		if (!DigitsEnd)
		{
			return 0;
		}
		if (bNegative)
		{
			// The negative side reaches one further than the positive. A magnitude of exactly 2^63
			// passes this test, and the unsigned subtraction below then yields the bits of
			// MIN_int64 without a signed overflow.
			if (bOverflow || Magnitude > static_cast<uint64>(MAX_int64) + 1)
			{
				return MIN_int64;
			}
			return static_cast<int64>(0 - Magnitude);
		}
		if (bOverflow || Magnitude > static_cast<uint64>(MAX_int64))
		{
			return MAX_int64;
		}
		return static_cast<int64>(Magnitude);
	}

	// strtoull: as Strtoi64, but a minus sign negates modulo 2^64 and overflow gives MAX_uint64.
	static uint64 Strtoui64(const CharType* Start, CharType** End, int32 Base)
	{
		const CharType* It = SkipWhitespace(Start);
		bool bNegative = false;
		if (*It == '-' || *It == '+')
		{
			bNegative = *It == '-';
			++It;
		}
		bool bOverflow = false;
		const CharType* DigitsEnd = nullptr;
		const uint64 Magnitude = ParseDigits(It, Base, DigitsEnd, bOverflow);
		if (End)
		{
			*End = const_cast<CharType*>(DigitsEnd ? DigitsEnd : Start);
		}
		if (!DigitsEnd)
		{
			return 0;
		}
		// Overflow is settled before the sign, so a minus does not negate a clamped result. In
		// range, "-1" gives 0 - 1, which is MAX_uint64.
		if (bOverflow)
		{
			return MAX_uint64;
		}
		return bNegative ? 0 - Magnitude : Magnitude;
	}

	static int32 Strtoi(const CharType* Start, CharType** End, int32 Base)
	{
		// The text is parsed in 64 bits and then clamped, so "3000000000" gives 2147483647 while
		// End still lies after the last digit.
		return ClampToInt32(Strtoi64(Start, End, Base));
	}

	// Decimal value of the leading number; 0 when there is none; clamped to the type's range.
	static int32 Atoi(const CharType* String) { return ClampToInt32(Strtoi64(String, nullptr, 10)); }
	static int64 Atoi64(const CharType* String) { return Strtoi64(String, nullptr, 10); }

	// strtod in the "C" locale: leading white space, the longest number prefix, 0 when none.
	static double Atod(const CharType* String)
	{
		const CharType* It = SkipWhitespace(String);
		ANSICHAR Buffer[512];
		int32 Length = 0;
		// Copying stops at the terminator, at the first unit outside ASCII, or after 511 units,
		// which leaves room for the closing 0. The lower test also stops at negative units where
		// CharType is signed.
		while (Length < static_cast<int32>(sizeof(Buffer)) - 1 && It[Length] > 0 && It[Length] < 128)
		{
			Buffer[Length] = static_cast<ANSICHAR>(It[Length]);
			++Length;
		}
		Buffer[Length] = 0;
		int32 Consumed = 0;
		return UE::Core::Private::ParseDouble(Buffer, Length, Consumed);
	}
	static float Atof(const CharType* String) { return static_cast<float>(Atod(String)); }

	// "True", "Yes", "On" (any case) are true; "False", "No", "Off" false; otherwise Atoi != 0.
	static bool ToBool(const CharType* String)
	{
		static constexpr CharType True[] = {'t', 'r', 'u', 'e', 0};
		static constexpr CharType Yes[] = {'y', 'e', 's', 0};
		static constexpr CharType On[] = {'o', 'n', 0};
		static constexpr CharType False[] = {'f', 'a', 'l', 's', 'e', 0};
		static constexpr CharType No[] = {'n', 'o', 0};
		static constexpr CharType Off[] = {'o', 'f', 'f', 0};
		// The words must match the whole text. " true" with a leading blank therefore falls
		// through to Atoi and gives false, as does "0.5", whose integer part is 0.
		if (Stricmp(String, True) == 0 || Stricmp(String, Yes) == 0 || Stricmp(String, On) == 0)
		{
			return true;
		}
		if (Stricmp(String, False) == 0 || Stricmp(String, No) == 0 || Stricmp(String, Off) == 0)
		{
			return false;
		}
		return Atoi(String) != 0;
	}

	// An optional sign, then digits with at most one "." (the engine's rule: "-" and "." pass).
	static bool IsNumeric(const CharType* String)
	{
		if (*String == '-' || *String == '+')
		{
			++String;
		}
		bool bHasDot = false;
		// An empty string passes too, since the loop does not run; an exponent as in "1e5" fails
		// at the letter.
		for (; *String; ++String)
		{
			if (*String == '.')
			{
				if (bHasDot)
				{
					return false;
				}
				bHasDot = true;
			}
			else if (!TChar<CharType>::IsDigit(*String))
			{
				return false;
			}
		}
		return true;
	}

	static const CharType* Spc(int32 NumSpaces);

private:
	static const CharType* SkipWhitespace(const CharType* It)
	{
		while (TChar<CharType>::IsWhitespace(*It))
		{
			++It;
		}
		return It;
	}

	static int32 ClampToInt32(int64 Value)
	{
		return Value > MAX_int32 ? MAX_int32 : (Value < MIN_int32 ? MIN_int32 : static_cast<int32>(Value));
	}

	static int32 DigitValue(CharType Char)
	{
		if (Char >= '0' && Char <= '9')
		{
			return Char - '0';
		}
		if (Char >= 'a' && Char <= 'z')
		{
			return Char - 'a' + 10;
		}
		if (Char >= 'A' && Char <= 'Z')
		{
			return Char - 'A' + 10;
		}
		// 99 is above the largest base, 36, so any other character, the terminator included, ends
		// the digit loop in ParseDigits.
		return 99;
	}

	// Digits after the sign; OutEnd stays null when there are none.
	static uint64 ParseDigits(const CharType* It, int32 Base, const CharType*& OutEnd, bool& bOutOverflow)
	{
		checkf(Base == 0 || (Base >= 2 && Base <= 36), TEXT("Invalid number base %d"), Base);
		// The prefix counts only when a hex digit follows: "0xg" parses as 0 and ends at the 'x'.
		// Each test runs only if the one before it matched, so nothing after the terminator is
		// read.
		if ((Base == 0 || Base == 16) && It[0] == '0' && (It[1] == 'x' || It[1] == 'X') && DigitValue(It[2]) < 16)
		{
			It += 2;
			Base = 16;
		}
		else if (Base == 0)
		{
			// The leading 0 is not skipped, because it is a digit itself: "0" gives 0 with one
			// digit used, and "010" gives 8.
			Base = It[0] == '0' ? 8 : 10;
		}
		uint64 Value = 0;
		const CharType* Begin = It;
		for (; DigitValue(*It) < Base; ++It)
		{
			const uint64 Digit = static_cast<uint64>(DigitValue(*It));
			// Tests whether Value * Base + Digit would exceed MAX_uint64 without computing it. In
			// base 10, 1844674407370955161 may take a 5 but not a 6. The loop runs on after an
			// overflow so that OutEnd still passes all the digits; the flag is only ever set here,
			// so callers start it at false.
			if (Value > (MAX_uint64 - Digit) / static_cast<uint64>(Base))
			{
				bOutOverflow = true;
			}
			Value = Value * static_cast<uint64>(Base) + Digit;
		}
		OutEnd = It != Begin ? It : nullptr;
		return Value;
	}

	static const CharType* StrstrImpl(const CharType* String, const CharType* Find, bool bIgnoreCase)
	{
		if (!String || !Find)
		{
			return nullptr;
		}
		if (*Find == 0)
		{
			return String;
		}
		for (; *String; ++String)
		{
			SIZE_T Index = 0;
			for (; Find[Index]; ++Index)
			{
				const CharType A = String[Index];
				const CharType B = Find[Index];
				// The text ran out before Find did, so every later start would be shorter still
				// and the search can stop.
				if (A == 0)
				{
					return nullptr;
				}
				if (bIgnoreCase ? TChar<CharType>::ToLower(A) != TChar<CharType>::ToLower(B) : A != B)
				{
					break;
				}
			}
			// Reaching the end of Find means each unit matched; a break above leaves Index on a
			// non-zero unit.
			if (Find[Index] == 0)
			{
				return String;
			}
		}
		return nullptr;
	}
};

template <typename T>
const typename TCString<T>::CharType* TCString<T>::Spc(int32 NumSpaces)
{
	static constexpr int32 MaxSpaces = 255;
	// Built on the first call, once per character type, and shared by all later calls.
	static const struct FSpaces
	{
		CharType Units[MaxSpaces + 1];
		FSpaces()
		{
			for (int32 Index = 0; Index < MaxSpaces; ++Index)
			{
				Units[Index] = ' ';
			}
			Units[MaxSpaces] = 0;
		}
	} Spaces;
	checkf(NumSpaces >= 0 && NumSpaces <= MaxSpaces, TEXT("Spc: %d spaces asked, at most %d"), NumSpaces, MaxSpaces);
	// Points into the tail of the shared buffer: for 3 the result is Units + 252, three spaces and
	// then the terminator. The caller must not free it.
	return Spaces.Units + MaxSpaces - NumSpaces;
}

typedef TCString<TCHAR> FCString;
typedef TCString<WIDECHAR> FCStringWide;
typedef TCString<ANSICHAR> FCStringAnsi;
typedef TCString<UTF8CHAR> FCStringUtf8;
