// The few points where tests replace what the launcher would otherwise leave to Windows or the
// clock: the answers of its message boxes and file dialogs, its long time limits, the wait on the
// tool, the user's UI languages and the shell's Recycle Bin.
// Production code never changes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using MessageBoxHandler = std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)>;
// One file or folder dialog as the picker and the form ask for it.
struct FileDialogRequest
{
    std::wstring title;
    std::wstring filterName;
    std::wstring pattern;
    std::wstring defaultExtension;
    std::wstring initialName;
    bool save = false;
    bool pickFolder = false;
};
// The chosen path, or empty when the author chose nothing.
using FileDialogHandler = std::function<std::wstring(const FileDialogRequest& request)>;
using ProcessWaitFunction = DWORD (*)(HANDLE process, DWORD milliseconds);

// What Windows says of the user's UI languages: the preferred language names in order (empty when
// Windows gives none) and the default UI language.
struct OsUiLanguages
{
    std::vector<std::wstring> preferredNames;
    LANGID defaultUiLanguage = 0;
};
using OsUiLanguagesFunction = OsUiLanguages (*)();
// Moves one file (a full path) to the Recycle Bin; true when the shell reported no failure.
using ShellRecycleFunction = bool (*)(HWND owner, const std::wstring& fullPath);

struct LauncherTimeLimits
{
    std::uint32_t toolRunMs = 600000;
    std::uint32_t toolTerminateWaitMs = 5000;
    std::uint32_t closingEditorWaitMs = 300000;
    std::uint32_t launcherEventWaitMs = 15000;
    std::uint32_t startupWindowReadyWaitMs = 5000;
    std::uint32_t sdkInfoWaitMs = 180000;
    std::uint32_t editorTerminateWaitMs = 5000;
};

// Shows a message box without an owner window (or hands it to the installed handler).
int ShowLauncherMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);
// The same, owned by a window of the launcher.
int ShowOwnedMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
// The installed file dialog handler, or an empty one (the shell's dialogs are shown).
const FileDialogHandler& GetFileDialogHandler();
const LauncherTimeLimits& GetLauncherTimeLimits();
DWORD WaitForToolProcess(HANDLE process, DWORD milliseconds);
// Every wait on the started editor process (its start-up watch and the final wait).
DWORD WaitForEditorProcess(HANDLE process, DWORD milliseconds);
OsUiLanguages QueryOsUiLanguages();
// The installed replacement of the shell's file operation, or nullptr (the shell is used).
ShellRecycleFunction GetShellRecycleOverride();

void SetMessageBoxHandlerForTests(MessageBoxHandler handler);
void SetFileDialogHandlerForTests(FileDialogHandler handler);
void SetLauncherTimeLimitsForTests(const LauncherTimeLimits& limits);
void SetToolProcessWaitForTests(ProcessWaitFunction wait);
// The handler also sees each pass of the start-up watch, so a test can change the editor's log and
// windows between passes instead of waiting for time to pass.
void SetEditorProcessWaitForTests(std::function<DWORD(HANDLE process, DWORD milliseconds)> wait);
// Replaces the operating system's answer (nullptr restores it). Also forgets the cached answer and
// any culture chosen so far, so that the launcher's UI language starts over as in a new process.
void SetOsUiLanguagesForTests(OsUiLanguagesFunction query);
// Stands in for the shell's move to the Recycle Bin (nullptr restores the shell); the checks of the
// path before and of the file after it stay the launcher's own.
void SetShellRecycleForTests(ShellRecycleFunction recycle);
