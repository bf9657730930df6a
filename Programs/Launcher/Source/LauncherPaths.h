// Path and file-status routines shared by every part of the launcher. Empty results mean failure.
#pragma once

#include <string>

// The platform's absolute form, without trailing separators (a drive root keeps its backslash).
std::wstring GetFullPath(const std::wstring& path);
// first + "\" + second; no backslash after an empty first part or one that ends in a backslash.
std::wstring JoinPath(const std::wstring& first, const std::wstring& second);
// The text before the last slash or backslash; empty when there is none.
std::wstring GetParentPath(const std::wstring& path);
// The text after the last slash or backslash (the whole text when there is none).
std::wstring GetLastPathComponent(const std::wstring& path);

bool IsExistingFile(const std::wstring& path);
bool IsExistingDirectory(const std::wstring& path);
bool IsReparsePoint(const std::wstring& path);

// Comparisons that fold only the ASCII letters.
bool EqualsNoCaseAscii(const std::wstring& left, const std::wstring& right);
bool StartsWithNoCaseAscii(const std::wstring& text, const std::wstring& prefix);
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix);
wchar_t ToLowerAscii(wchar_t c);

// The user's local application data folder, or empty.
std::wstring GetLocalAppDataFolder();
