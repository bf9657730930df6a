#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"

#include <string>

// The UTF-8 form of a string, so test failures print readable text and comparisons are exact (FString
// equality ignores case).
inline std::string Utf8(const FString& Value)
{
	return std::string(TCHAR_TO_UTF8(*Value));
}
