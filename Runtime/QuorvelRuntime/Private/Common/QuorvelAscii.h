#pragma once

#include "CoreMinimal.h"

// ASCII character classes for names and identifiers read from outside text. Unlike the engine's
// character classes they never depend on the locale and never accept non-ASCII letters or digits.
namespace QuorvelAscii
{
	FORCEINLINE bool IsLower(TCHAR Char) { return Char >= TEXT('a') && Char <= TEXT('z'); }
	FORCEINLINE bool IsUpper(TCHAR Char) { return Char >= TEXT('A') && Char <= TEXT('Z'); }
	FORCEINLINE bool IsLetter(TCHAR Char) { return IsLower(Char) || IsUpper(Char); }
	FORCEINLINE bool IsDigit(TCHAR Char) { return Char >= TEXT('0') && Char <= TEXT('9'); }
	FORCEINLINE bool IsAlnum(TCHAR Char) { return IsLetter(Char) || IsDigit(Char); }
	FORCEINLINE bool IsLowerHexDigit(TCHAR Char) { return IsDigit(Char) || (Char >= TEXT('a') && Char <= TEXT('f')); }
	// Letters, digits and the underscore: the units of a C identifier.
	FORCEINLINE bool IsWordUnit(TCHAR Char) { return IsAlnum(Char) || Char == TEXT('_'); }

	// Whether every unit of Text is a lower-case hexadecimal digit (true for an empty text).
	inline bool IsLowerHex(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			if (!IsLowerHexDigit(Char))
			{
				return false;
			}
		}
		return true;
	}

	// The lower-case form of an ASCII upper-case letter; every other unit unchanged.
	FORCEINLINE TCHAR Fold(TCHAR Char) { return IsUpper(Char) ? TCHAR(Char - TEXT('A') + TEXT('a')) : Char; }

	// Whether the Length units of Text equal the lower-case ASCII word Lower, folding ASCII letters only.
	inline bool EqualsFolded(const TCHAR* Text, int32 Length, const char* Lower)
	{
		int32 Index = 0;
		for (; Index < Length && Lower[Index] != 0; ++Index)
		{
			if (Fold(Text[Index]) != TCHAR(Lower[Index]))
			{
				return false;
			}
		}
		return Index == Length && Lower[Index] == 0;
	}
}
