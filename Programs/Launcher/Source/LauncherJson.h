// The launcher's own strict JSON reader, its string-literal writer and the byte-level file and
// text routines every launcher file goes through.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class JsonKind : std::int32_t
{
    Null = 0,
    String = 1,
    Object = 2,
    Array = 3,
    Token = 4,
};

struct JsonValue
{
    JsonKind kind = JsonKind::Null;
    std::wstring text;
    // Ordered with a transparent comparison, so that a look-up by a literal name builds no string.
    std::map<std::wstring, JsonValue, std::less<>> members;
    std::vector<JsonValue> items;

    // The member with exactly this key, or the shared missing-member value (also on non-objects).
    const JsonValue& Member(const wchar_t* name) const;
};

struct JsonCursor
{
    std::wstring text;
    std::size_t index = 0;
};

// Each throws std::runtime_error with a short fixed text on malformed input.
JsonValue ParseJsonDocument(const std::string& bytes);
JsonValue ParseJsonValue(JsonCursor& cursor, std::uint32_t depth);
std::wstring ParseJsonString(JsonCursor& cursor);
void ExpectJsonChar(JsonCursor& cursor, wchar_t expected);

std::wstring WriteJsonString(const std::wstring& text);

// Strict: empty or invalid UTF-8 gives an empty result.
std::wstring Utf8ToUtf16(const std::string& bytes);
std::string Utf16ToUtf8(const std::wstring& text);

// The whole file, or empty bytes when it cannot be opened, sized or read, or is over the cap.
std::string ReadFileCapped(const std::wstring& path, std::uint32_t cap);
[[nodiscard]] bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

namespace LauncherJsonErrors
{
inline constexpr const char* Empty = "empty JSON";
inline constexpr const char* Nesting = "JSON nesting";
inline constexpr const char* InvalidToken = "invalid JSON token";
inline constexpr const char* Truncated = "truncated JSON";
inline constexpr const char* InvalidSeparator = "invalid JSON separator";
inline constexpr const char* DuplicateKey = "duplicate JSON key";
inline constexpr const char* Invalid = "invalid JSON";
inline constexpr const char* InvalidString = "invalid JSON string";
inline constexpr const char* InvalidEscape = "invalid JSON escape";
inline constexpr const char* InvalidUnicode = "invalid Unicode";
inline constexpr const char* Trailing = "trailing JSON";
} // namespace LauncherJsonErrors
