// Quoting of one argument for a Windows command line, shared by the launcher and the process owner
// (the rule is the one the editor module quotes its tool command lines with).
#pragma once

#include <string>

namespace QuorvelCommandLine
{
// Argument wrapped in quote characters so that CommandLineToArgvW gives back exactly Argument: a
// quote character gets a backslash, and the backslashes before it or before the closing quote are
// doubled. Every argument is quoted, the empty one too.
std::wstring QuoteArgument(const std::wstring& Argument);
} // namespace QuorvelCommandLine
