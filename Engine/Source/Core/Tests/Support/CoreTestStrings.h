#pragma once

// String helpers shared by every engine test.

#include "Containers/UnrealString.h"

#include <iosfwd>
#include <string>

// The UTF-8 form of a string with every code unit kept (embedded zeros too), so comparisons are exact
// (FString equality ignores case) and failure messages read as text.
std::string Utf8(const FString& Text);

// Lets GoogleTest print an FString: quoted, printable ASCII as it is, every other code unit (control
// characters too) as \uXXXX so that lone surrogates and look-alike characters show.
void PrintTo(const FString& Text, std::ostream* Os);
