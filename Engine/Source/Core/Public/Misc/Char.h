/*
 * Classifies and converts single characters by plain range comparisons, with no locale and no
 * tables, so each function is constexpr and depends on its argument alone. The wider classes are
 * built from the narrower ones, and ToUpper and ToLower use IsLower and IsUpper to leave
 * everything but ASCII letters unchanged.
 */
#pragma once

#include "HAL/Platform.h"

// Character classes. Every class is ASCII only: letters, digits and white space outside ASCII
// belong to none of them, and case conversion folds ASCII letters only.
template <typename CharType>
struct TChar
{
	static constexpr FORCEINLINE bool IsUpper(CharType Char) { return Char >= 'A' && Char <= 'Z'; }
	static constexpr FORCEINLINE bool IsLower(CharType Char) { return Char >= 'a' && Char <= 'z'; }
	static constexpr FORCEINLINE bool IsAlpha(CharType Char) { return IsUpper(Char) || IsLower(Char); }
	static constexpr FORCEINLINE bool IsDigit(CharType Char) { return Char >= '0' && Char <= '9'; }
	static constexpr FORCEINLINE bool IsAlnum(CharType Char) { return IsAlpha(Char) || IsDigit(Char); }
	static constexpr FORCEINLINE bool IsOctDigit(CharType Char) { return Char >= '0' && Char <= '7'; }
	static constexpr FORCEINLINE bool IsHexDigit(CharType Char)
	{
		return IsDigit(Char) || (Char >= 'a' && Char <= 'f') || (Char >= 'A' && Char <= 'F');
	}
	// Space, tab, line feed, vertical tab, form feed and carriage return.
	static constexpr FORCEINLINE bool IsWhitespace(CharType Char)
	{
		return Char == ' ' || (Char >= '\t' && Char <= '\r');
	}
	// The range runs from 10 to 13, so vertical tab and form feed count as line breaks too.
	static constexpr FORCEINLINE bool IsLinebreak(CharType Char) { return Char >= '\n' && Char <= '\r'; }
	static constexpr FORCEINLINE bool IsPrint(CharType Char) { return Char >= 0x20 && Char < 0x7f; }
	static constexpr FORCEINLINE bool IsGraph(CharType Char) { return Char > 0x20 && Char < 0x7f; }
	// Defined by exclusion, so '_' is punctuation here as well as an identifier character.
	static constexpr FORCEINLINE bool IsPunct(CharType Char) { return IsGraph(Char) && !IsAlnum(Char); }
	static constexpr FORCEINLINE bool IsUnderscore(CharType Char) { return Char == '_'; }
	static constexpr FORCEINLINE bool IsIdentifier(CharType Char) { return IsAlnum(Char) || IsUnderscore(Char); }

	// The cases lie 32 apart: 'q' (113) becomes 'Q' (81). The cast is needed because the
	// subtraction may be done in a wider type.
	static constexpr FORCEINLINE CharType ToUpper(CharType Char) { return IsLower(Char) ? static_cast<CharType>(Char - ('a' - 'A')) : Char; }
	static constexpr FORCEINLINE CharType ToLower(CharType Char) { return IsUpper(Char) ? static_cast<CharType>(Char + ('a' - 'A')) : Char; }

	// Does not check its input: 'A' gives 17, so test IsDigit first.
	static constexpr FORCEINLINE int32 ConvertCharDigitToInt(CharType Char) { return static_cast<int32>(Char) - '0'; }
};

typedef TChar<TCHAR> FChar;
typedef TChar<WIDECHAR> FCharWide;
typedef TChar<ANSICHAR> FCharAnsi;
