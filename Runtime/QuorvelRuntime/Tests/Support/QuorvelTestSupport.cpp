#include "QuorvelTestSupport.h"

#include <cstdio>

std::string ToDisplay(const FString& Text)
{
	std::string Result;
	for (const TCHAR Unit : Text)
	{
		if (Unit >= 0x20 && Unit < 0x7F)
		{
			Result += static_cast<char>(Unit);
			continue;
		}
		char Buffer[16];
		std::snprintf(Buffer, sizeof(Buffer), "\\u%04X", static_cast<unsigned>(Unit));
		Result += Buffer;
	}
	return Result;
}

void PrintTo(const FString& Text, std::ostream* Os)
{
	*Os << '"' << ToDisplay(Text) << '"';
}
