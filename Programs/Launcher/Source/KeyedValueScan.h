// Searches a file's bytes as plain text for a quoted key and the value written after it, for the
// version and project files that the launcher reads without parsing them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value a reader takes from the text that follows the colon (and its white space), or nothing
// when that text does not start with a value of its kind.
using KeyedValueReader = std::optional<std::string> (*)(std::string_view rest);

// The value after the first place where QuotedKey is followed by optional white space, a colon,
// optional white space and text the reader accepts; nothing when there is no such place. White
// space is blank, tab, line feed, vertical tab, form feed and carriage return. The search is one
// pass over the text with no recursion, so no run of blanks or digits can exhaust the stack.
std::optional<std::string> FindKeyedValue(std::string_view text, std::string_view quotedKey, KeyedValueReader reader);

// One or more decimal digits, as written (leading zeros stay).
std::optional<std::string> ReadDecimalDigits(std::string_view rest);
