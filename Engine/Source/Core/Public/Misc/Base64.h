#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and "=" padding to a multiple of four.
struct CORE_API FBase64
{
	static FString Encode(const uint8* Source, uint32 Length);
	static FString Encode(const TArray<uint8>& Source);

	// Strict: the text must be whole groups of four characters from the alphabet, with "=" only as
	// one or two final padding characters. Anything else (white space included) fails and leaves
	// Dest empty. Unused bits in the last group are not checked; callers that need the canonical
	// form compare Encode(Dest) with the text.
	static bool Decode(const FString& Source, TArray<uint8>& Dest);
	static bool Decode(const TCHAR* Source, uint32 Length, TArray<uint8>& Dest);
};
