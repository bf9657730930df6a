// Path and argument text shared by both modes of the process owner.
#pragma once

#include "CommandLineQuoting.h"

#include <string>

namespace QuorvelOwner
{
// Absolute form of Path, or empty when Windows cannot make one that fits 32767 characters.
std::wstring GetFullPath(const std::wstring& Path);

// One command-line argument quoted so that CommandLineToArgvW gives back exactly it.
using QuorvelCommandLine::QuoteArgument;

// Compares two texts folding the ASCII letters only.
bool EqualsIgnoringCase(const std::wstring& Left, const std::wstring& Right);

// True when Text is non-empty and holds nothing but the digits 0 to 9.
bool IsAllDigits(const std::wstring& Text);
} // namespace QuorvelOwner
