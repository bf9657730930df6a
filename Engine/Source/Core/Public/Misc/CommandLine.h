#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"

// The process command line (without the program name). Start-up code and tests set it.
struct CORE_API FCommandLine
{
	// The current line; stays valid until the next Set.
	static const TCHAR* Get();
	static bool IsInitialized();
	static bool Set(const TCHAR* NewCommandLine);

	// Splits CmdLine into words (blanks separate; a quoted part keeps its blanks and loses its
	// quotes). A word that begins with "-" is a switch: Switches receives its key, lower-cased
	// (ASCII) and cut at the first "=", one entry per occurrence, and OutParams (when given) maps
	// that key to the text after "=" (empty without one; a repeated key keeps the last value).
	// Every other word goes to Tokens as written.
	static void Parse(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches, TMap<FString, FString>* OutParams = nullptr);
};
