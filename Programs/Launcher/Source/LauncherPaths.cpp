/*
 * Normalizes, joins, splits and tests path strings, and finds the user's local application data
 * folder. The routines keep no state; those that ask Windows report failure as an empty string or
 * false, without an error code.
 */
#include "LauncherPaths.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

std::wstring GetFullPath(const std::wstring& path)
{
    if (path.empty())
    {
        return {};
    }
    // Asked with no buffer, the call returns the size needed including the terminating NUL; with a
    // big enough buffer it returns the length without it. A second result of size or more thus
    // means the text no longer fitted, for instance after a change of current directory.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
    {
        return {};
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size)
    {
        return {};
    }
    std::wstring full(buffer.data(), length);
    // The limit of three characters keeps "C:\" whole, while "C:\Mods\" becomes "C:\Mods".
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
    {
        full.pop_back();
    }
    return full;
}

std::wstring JoinPath(const std::wstring& first, const std::wstring& second)
{
    if (first.empty() || first.back() == L'\\')
    {
        return first + second;
    }
    return first + L"\\" + second;
}

std::wstring GetParentPath(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring GetLastPathComponent(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsExistingDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReparsePoint(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

wchar_t ToLowerAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualsNoCaseAscii(const std::wstring& left, const std::wstring& right)
{
    if (left.size() != right.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        if (ToLowerAscii(left[i]) != ToLowerAscii(right[i]))
        {
            return false;
        }
    }
    return true;
}

bool StartsWithNoCaseAscii(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix)
{
    // The length test runs first, since a longer suffix would make the subtraction wrap and the
    // pointer leave the text.
    return text.size() >= suffix.size() && _wcsicmp(text.c_str() + (text.size() - suffix.size()), suffix.c_str()) == 0;
}

std::wstring GetLocalAppDataFolder()
{
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder != nullptr)
    {
        result = folder;
    }
    // The shell's buffer is the caller's to free whether or not the call succeeded; freeing null
    // does nothing.
    CoTaskMemFree(folder);
    return result;
}
