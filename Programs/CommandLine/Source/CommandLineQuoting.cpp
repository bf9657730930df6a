/*
 * Collects the quoted form in one string: AppendQuoted reports each character with a repeat count,
 * and the callback appends that run.
 */
#include "CommandLineQuoting.h"

#include "QuorvelArgumentQuoting.h"

namespace QuorvelCommandLine
{
std::wstring QuoteArgument(const std::wstring& Argument)
{
    std::wstring Quoted;
    QuorvelArgumentQuoting::AppendQuoted(Argument.data(), Argument.size(),
                                         [&Quoted](wchar_t Character, unsigned long long Count) { Quoted.append(Count, Character); });
    return Quoted;
}
} // namespace QuorvelCommandLine
