// The shell's file and folder dialogs as the picker and the form use them, and the trimming their
// fields share.
#pragma once

#include <windows.h>

#include <string>

// The chosen path, or empty when nothing was chosen or the dialog could not be shown.
std::wstring ShowFileDialog(HWND owner, const std::wstring& title, const std::wstring& filterName, const std::wstring& pattern,
                            const std::wstring& defaultExtension, bool save, const std::wstring& initialName);
std::wstring ChoosePackagedGameDirectory(HWND owner);

// Without space, tab, CR and LF at both ends.
std::wstring TrimWhitespace(const std::wstring& text);

inline constexpr const wchar_t* PackagedGameDialogTitle = L"Quorvel - Select Packaged Game Directory";
