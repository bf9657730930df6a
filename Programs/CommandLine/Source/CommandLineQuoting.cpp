#include "CommandLineQuoting.h"

namespace QuorvelCommandLine
{
std::wstring QuoteArgument(const std::wstring& Argument)
{
    std::wstring Quoted = L"\"";
    size_t PendingBackslashes = 0;
    for (const wchar_t Character : Argument)
    {
        if (Character == L'\\')
        {
            ++PendingBackslashes;
            continue;
        }
        // Backslashes count as text unless a quote character follows them.
        Quoted.append(Character == L'"' ? 2 * PendingBackslashes + 1 : PendingBackslashes, L'\\');
        Quoted.push_back(Character);
        PendingBackslashes = 0;
    }
    // Doubled so that the closing quote still closes the argument.
    Quoted.append(2 * PendingBackslashes, L'\\');
    Quoted.push_back(L'"');
    return Quoted;
}
} // namespace QuorvelCommandLine
