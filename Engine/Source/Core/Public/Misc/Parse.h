#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Reading "Key=Value" pairs and "-Switch" words out of command lines and similar text.
//
// Value(Stream, Match, ...) looks for Match (which includes its "=", e.g. TEXT("Out=")):
// - ignoring ASCII case, with or without a leading "-" ("-Out=x" and "Out=x" both match);
// - only where a key begins: at the start of the stream or after a character other than a letter,
//   digit or "_", so "XOut=" never matches "Out="; the first place that qualifies wins;
// - a value that opens with '"' runs to the next '"' and loses both quotes, keeping its blanks,
//   commas and parentheses ("a b"); a missing closing quote takes the rest of the stream; a doubled
//   quote has no special meaning (A="x""y" gives x);
// - a key that opens an argument quoted as a whole ("-Key=a b", as a launcher quotes every
//   argument) gives the text up to that argument's closing quote, without the quote;
// - an unquoted value ends at white space (space, tab, CR, LF) and, with bShouldStopOnSeparator,
//   also at "," and ")".
// The numeric forms convert the text as FCString does (a malformed number gives 0) and return
// whether the key was found.
struct CORE_API FParse
{
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator = true);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, double& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, float& Value);

	// True when "-Param" stands in the stream as a whole word, ignoring ASCII case: the "-" comes
	// at the start or after white space, and the word ends at white space or the end ("-ParamX"
	// and "-Param=1" do not count).
	static bool Param(const TCHAR* Stream, const TCHAR* Param);

	// Reads the next word of Str (blanks skipped; a quoted part keeps its blanks and loses its
	// quotes) and moves Str past it. False when only blanks are left.
	static bool Token(const TCHAR*& Str, FString& Arg);
};
