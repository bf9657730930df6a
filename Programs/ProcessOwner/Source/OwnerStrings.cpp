/*
 * Provides the path normalisation and locale-independent text checks that both modes use to
 * validate their arguments. Failures come back as an empty path or false, so callers test the
 * result instead of catching an error.
 */
#include "OwnerStrings.h"

#include <windows.h>

#include <vector>

namespace QuorvelOwner
{
namespace
{
constexpr DWORD PathBufferLength = 32768;

// Letters outside A to Z stay as they are, so "Ä" and "ä" count as different.
wchar_t FoldAscii(wchar_t Character)
{
    return (Character >= L'A' && Character <= L'Z') ? static_cast<wchar_t>(Character - L'A' + L'a') : Character;
}
} // namespace

std::wstring GetFullPath(const std::wstring& Path)
{
    std::vector<wchar_t> Buffer(PathBufferLength);
    // On success the length excludes the terminating null; 0 means failure.
    const DWORD Length = GetFullPathNameW(Path.c_str(), PathBufferLength, Buffer.data(), nullptr);
    // A result of PathBufferLength or more is the size the buffer would have needed.
    if (Length < 1 || Length > PathBufferLength - 1)
    {
        return {};
    }
    return std::wstring(Buffer.data(), Length);
}

bool EqualsIgnoringCase(const std::wstring& Left, const std::wstring& Right)
{
    if (Left.size() != Right.size())
    {
        return false;
    }
    for (size_t Index = 0; Index < Left.size(); ++Index)
    {
        if (FoldAscii(Left[Index]) != FoldAscii(Right[Index]))
        {
            return false;
        }
    }
    return true;
}

bool IsAllDigits(const std::wstring& Text)
{
    // Without this, an empty text would pass the loop below.
    if (Text.empty())
    {
        return false;
    }
    for (const wchar_t Character : Text)
    {
        if (Character < L'0' || Character > L'9')
        {
            return false;
        }
    }
    return true;
}
} // namespace QuorvelOwner
