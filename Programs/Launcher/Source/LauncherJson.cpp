/*
 * Reads strict JSON by recursive descent and converts text and bytes between UTF-16, UTF-8 and
 * files. ParseJsonDocument decodes the bytes first; a single JsonCursor then passes by reference
 * through ParseJsonValue, ParseJsonString and ExpectJsonChar, which advance it past what they
 * consume. Malformed input leaves through Fail as an exception, so no half-built tree reaches the
 * caller. The conversion and file routines signal trouble by an empty result or false instead.
 */
#include "LauncherJson.h"

#include <windows.h>

#include <cwctype>
#include <stdexcept>

namespace
{
// The root has depth 0 and each container adds one, so a value at depth 64 is still read and one
// at depth 65 is refused. This bounds the recursion in ParseJsonValue and with it the stack.
constexpr std::uint32_t MaxJsonDepth = 64;

[[noreturn]] void Fail(const char* text)
{
    throw std::runtime_error(text);
}

bool AtEnd(const JsonCursor& cursor)
{
    return cursor.index >= cursor.text.size();
}

// The C runtime's wide space test as Windows defines it; the Latin-1 range is spelled out because
// not every runtime classifies U+0085 the same way.
bool IsWhiteSpace(wchar_t c)
{
    if (c < 0x100)
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
    }
    return std::iswspace(c) != 0;
}

void SkipWhiteSpace(JsonCursor& cursor)
{
    while (!AtEnd(cursor) && IsWhiteSpace(cursor.text[cursor.index]))
    {
        ++cursor.index;
    }
}

// The terminator is only looked at, not consumed, so the loop of the enclosing container still
// finds its comma or bracket.
bool EndsToken(wchar_t c)
{
    return IsWhiteSpace(c) || c == L',' || c == L']' || c == L'}';
}

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
    {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f')
    {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F')
    {
        return c - L'A' + 10;
    }
    return -1;
}

// Closes the handle on every way out of the scope, early returns included. INVALID_HANDLE_VALUE is
// what CreateFileW returns on failure and means there is nothing to close.
struct FileHandle
{
    HANDLE value = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE handle) : value(handle) {}
    ~FileHandle()
    {
        if (value != INVALID_HANDLE_VALUE)
        {
            CloseHandle(value);
        }
    }
    // A copy would close the same handle a second time.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};
} // namespace

// The missing value is itself a Null, so look-ups can be chained without checks in between. A
// found member is a reference into this object's map and must not outlive it.
const JsonValue& JsonValue::Member(const wchar_t* name) const
{
    // Function-local static: created once, thread-safe, destroyed at process exit.
    static const JsonValue missing;
    if (kind != JsonKind::Object)
    {
        return missing;
    }
    const auto found = members.find(std::wstring_view(name));
    return found == members.end() ? missing : found->second;
}

// Skips white space before the expected character but none after it.
void ExpectJsonChar(JsonCursor& cursor, wchar_t expected)
{
    SkipWhiteSpace(cursor);
    if (AtEnd(cursor))
    {
        Fail(LauncherJsonErrors::Truncated);
    }
    if (cursor.text[cursor.index++] != expected)
    {
        Fail(LauncherJsonErrors::Invalid);
    }
}

// Returns the text without quotes and with escapes decoded. White space before the opening quote
// is accepted through ExpectJsonChar, which object keys after a comma depend on.
std::wstring ParseJsonString(JsonCursor& cursor)
{
    ExpectJsonChar(cursor, L'"');
    if (AtEnd(cursor))
    {
        Fail(LauncherJsonErrors::Truncated);
    }
    std::wstring result;
    while (!AtEnd(cursor))
    {
        wchar_t c = cursor.text[cursor.index++];
        // Tested before escapes are decoded, so a raw quote ends the string while an escaped one
        // is appended below.
        if (c == L'"')
        {
            return result;
        }
        if (c < 0x20)
        {
            Fail(LauncherJsonErrors::InvalidString);
        }
        if (c == L'\\')
        {
            if (AtEnd(cursor))
            {
                Fail(LauncherJsonErrors::Truncated);
            }
            const wchar_t escape = cursor.text[cursor.index++];
            switch (escape)
            {
            case L'"':
            case L'/':
            case L'\\':
                c = escape;
                break;
            case L'b':
                c = 0x08;
                break;
            case L'f':
                c = 0x0C;
                break;
            case L'n':
                c = 0x0A;
                break;
            case L'r':
                c = 0x0D;
                break;
            case L't':
                c = 0x09;
                break;
            case L'u':
            {
                unsigned value = 0;
                for (int digit = 0; digit < 4; ++digit)
                {
                    if (AtEnd(cursor))
                    {
                        Fail(LauncherJsonErrors::Truncated);
                    }
                    const int digitValue = HexDigitValue(cursor.text[cursor.index++]);
                    if (digitValue < 0)
                    {
                        Fail(LauncherJsonErrors::InvalidUnicode);
                    }
                    value = value * 16 + static_cast<unsigned>(digitValue);
                }
                c = static_cast<wchar_t>(value);
                break;
            }
            default:
                Fail(LauncherJsonErrors::InvalidEscape);
            }
        }
        result.push_back(c);
    }
    Fail(LauncherJsonErrors::Truncated);
}

// Leaves the cursor directly after the value, so the caller decides what may follow.
JsonValue ParseJsonValue(JsonCursor& cursor, std::uint32_t depth)
{
    if (depth > MaxJsonDepth)
    {
        Fail(LauncherJsonErrors::Nesting);
    }
    SkipWhiteSpace(cursor);
    if (AtEnd(cursor))
    {
        // Also reached when the text stops where a nested value is due, as in "[1,".
        Fail(LauncherJsonErrors::Empty);
    }
    JsonValue value;
    const wchar_t first = cursor.text[cursor.index];
    if (first == L'"')
    {
        value.kind = JsonKind::String;
        value.text = ParseJsonString(cursor);
        return value;
    }
    if (first != L'{' && first != L'[')
    {
        const std::size_t start = cursor.index;
        while (!AtEnd(cursor) && !EndsToken(cursor.text[cursor.index]))
        {
            ++cursor.index;
        }
        // Nothing was consumed, so a comma or closing bracket stands where a value is due, as in
        // [1,].
        if (cursor.index == start)
        {
            Fail(LauncherJsonErrors::InvalidToken);
        }
        value.text = cursor.text.substr(start, cursor.index - start);
        // Numbers and booleans are not converted: 12 comes back as a Token with the text "12".
        value.kind = value.text == L"null" ? JsonKind::Null : JsonKind::Token;
        return value;
    }

    const bool isObject = first == L'{';
    const wchar_t closing = isObject ? L'}' : L']';
    value.kind = isObject ? JsonKind::Object : JsonKind::Array;
    ++cursor.index;
    SkipWhiteSpace(cursor);
    // An empty container is accepted only here. Once in the loop, a key or item must follow, so
    // {"a":1,} is refused.
    if (!AtEnd(cursor) && cursor.text[cursor.index] == closing)
    {
        ++cursor.index;
        return value;
    }
    for (;;)
    {
        if (isObject)
        {
            std::wstring key = ParseJsonString(cursor);
            ExpectJsonChar(cursor, L':');
            JsonValue member = ParseJsonValue(cursor, depth + 1);
            if (value.members.count(key) != 0)
            {
                Fail(LauncherJsonErrors::DuplicateKey);
            }
            value.members.emplace(std::move(key), std::move(member));
        }
        else
        {
            value.items.push_back(ParseJsonValue(cursor, depth + 1));
        }
        SkipWhiteSpace(cursor);
        if (AtEnd(cursor))
        {
            Fail(LauncherJsonErrors::Truncated);
        }
        const wchar_t separator = cursor.text[cursor.index++];
        if (separator == closing)
        {
            return value;
        }
        // A bracket of the wrong kind, as in [1}, ends up here too.
        if (separator != L',')
        {
            Fail(LauncherJsonErrors::InvalidSeparator);
        }
    }
}

JsonValue ParseJsonDocument(const std::string& bytes)
{
    JsonCursor cursor;
    // Invalid UTF-8 decodes to empty text and is therefore reported as empty JSON.
    cursor.text = Utf8ToUtf16(bytes);
    // A byte order mark comes through the conversion as U+FEFF and must be stepped over before the
    // first value is read.
    if (!cursor.text.empty() && cursor.text[0] == 0xFEFF)
    {
        cursor.index = 1;
    }
    JsonValue root = ParseJsonValue(cursor, 0);
    SkipWhiteSpace(cursor);
    if (!AtEnd(cursor))
    {
        Fail(LauncherJsonErrors::Trailing);
    }
    return root;
}

std::wstring WriteJsonString(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (const wchar_t c : text)
    {
        switch (c)
        {
        case L'"':
            out += L"\\\"";
            break;
        case L'\\':
            out += L"\\\\";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'\t':
            out += L"\\t";
            break;
        default:
            // Control characters without a case above are dropped, since ParseJsonString refuses
            // them in raw form.
            if (c >= 0x20)
            {
                out.push_back(c);
            }
            break;
        }
    }
    out.push_back(L'"');
    return out;
}

std::wstring Utf8ToUtf16(const std::string& bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
    {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    // The first call measures, the second fills. With an explicit input size no terminator is
    // counted, so the length is exactly that of the string.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
    {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length) != length)
    {
        return {};
    }
    return text;
}

std::string Utf16ToUtf8(const std::wstring& text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
    {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // Without the strict flag, an unpaired surrogate is replaced by U+FFFD instead of failing the
    // conversion.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
    {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string ReadFileCapped(const std::wstring& path, std::uint32_t cap)
{
    // Full sharing lets a file be read while another process still has it open for writing.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.value == INVALID_HANDLE_VALUE)
    {
        return {};
    }
    LARGE_INTEGER size{};
    // The size is tested before memory is allocated. As the cap has 32 bits, the size also fits
    // the DWORD that ReadFile takes.
    if (!GetFileSizeEx(file.value, &size) || size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > cap)
    {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A short read, for instance of a file that shrank after it was sized, yields empty bytes
    // rather than part of the content.
    if (!bytes.empty() &&
        (!ReadFile(file.value, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
    {
        return {};
    }
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS truncates an existing file at once, so its old content is gone even if the
    // write then fails.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.value == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    // Opening has already left a file of length zero, so there is nothing more to write.
    if (bytes.empty())
    {
        return true;
    }
    DWORD written = 0;
    return WriteFile(file.value, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
