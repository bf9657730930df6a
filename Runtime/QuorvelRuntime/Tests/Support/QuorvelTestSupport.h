#pragma once

#include "CoreMinimal.h"

#include <ostream>
#include <string>

// Readable failure messages for FString values: ASCII as is, other units as \uXXXX.
std::string ToDisplay(const FString& Text);
void PrintTo(const FString& Text, std::ostream* Os);
