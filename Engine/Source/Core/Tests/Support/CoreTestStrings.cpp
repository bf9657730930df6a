/*
 * Converts FString text to UTF-8 for comparisons and to an escaped ASCII form for failure
 * messages.
 */
#include "CoreTestStrings.h"

#include "Containers/StringConv.h"

#include <cstdio>
#include <ostream>

std::string Utf8(const FString& Text)
{
	const FTCHARToUTF8 Converted(*Text, Text.Len());
	return std::string(Converted.Get(), static_cast<size_t>(Converted.Length()));
}

void PrintTo(const FString& Text, std::ostream* Os)
{
	*Os << '"';
	for (const TCHAR Unit : Text)
	{
		if (Unit >= 0x20 && Unit < 0x7F)
		{
			*Os << static_cast<char>(Unit);
			continue;
		}
		// Room for the backslash, the u, four hex digits and the terminating zero.
		char Buffer[16];
		std::snprintf(Buffer, sizeof(Buffer), "\\u%04X", static_cast<unsigned>(Unit));
		*Os << Buffer;
	}
	*Os << '"';
}
