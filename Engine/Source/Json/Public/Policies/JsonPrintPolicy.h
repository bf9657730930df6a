#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// What every print policy shares: raw output into an FString.
template <class CharType>
struct TJsonPrintPolicy
{
	static_assert(sizeof(CharType) == sizeof(TCHAR), "JSON writers produce TCHAR text");

	static void WriteChar(FString* Stream, TCHAR Char) { Stream->AppendChar(Char); }
	static void WriteString(FString* Stream, const TCHAR* Text, int32 Count) { Stream->Append(Text, Count); }
};
