#pragma once

#include "Policies/JsonPrintPolicy.h"

// Readable JSON: one member or element per line, indented by tabs, CRLF line ends and "key": value.
// Empty containers stay "{}" and "[]"; nothing follows the root's closing bracket.
template <class CharType>
struct TPrettyJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static constexpr bool bPretty = true;

	static void WriteLineTerminator(FString* Stream) { Stream->Append(TEXT("\r\n"), 2); }
	static void WriteTabs(FString* Stream, int32 Count)
	{
		static constexpr TCHAR Tabs[] = TEXT("\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t");
		constexpr int32 Run = UE_ARRAY_COUNT(Tabs) - 1;
		for (; Count > 0; Count -= Run)
		{
			Stream->Append(Tabs, Count < Run ? Count : Run);
		}
	}
	static void WriteSpace(FString* Stream) { Stream->AppendChar(TEXT(' ')); }
};
