/*
 * Looks for a key in plain text and hands what follows its colon to a caller-supplied reader,
 * going on to the key's next occurrence when the colon is missing or the reader refuses the text.
 */
#include "KeyedValueScan.h"

namespace
{
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipWhiteSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsWhiteSpace(text[at]))
    {
        ++at;
    }
    return at;
}
} // namespace

std::optional<std::string> FindKeyedValue(std::string_view text, std::string_view quotedKey, KeyedValueReader reader)
{
    // An empty key would match at every position, so it finds nothing.
    if (quotedKey.empty())
    {
        return std::nullopt;
    }
    for (std::size_t key = text.find(quotedKey); key != std::string_view::npos; key = text.find(quotedKey, key + 1))
    {
        std::size_t at = SkipWhiteSpace(text, key + quotedKey.size());
        if (at >= text.size() || text[at] != ':')
        {
            continue;
        }
        at = SkipWhiteSpace(text, at + 1);
        if (std::optional<std::string> value = reader(text.substr(at)))
        {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadDecimalDigits(std::string_view rest)
{
    std::size_t length = 0;
    // Stops at the first other character: "12a" gives "12", while "-5" and an empty text give
    // nothing.
    while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9')
    {
        ++length;
    }
    if (length == 0)
    {
        return std::nullopt;
    }
    return std::string(rest.substr(0, length));
}
