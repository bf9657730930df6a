/*
 * Routes message boxes, process waits and the UI language query to an installed replacement or
 * else to Windows, and hands out the file dialog handler, the shell override and the time limits
 * for callers to apply themselves. The globals have no lock, so a replacement belongs in place
 * before other threads read them.
 */
#include "LauncherSeams.h"

#include "LauncherUiLanguage.h"

#include <cwchar>

namespace
{
MessageBoxHandler GMessageBoxHandler;
FileDialogHandler GFileDialogHandler;
LauncherTimeLimits GTimeLimits;
ProcessWaitFunction GToolWait = nullptr;
std::function<DWORD(HANDLE, DWORD)> GEditorWait;
OsUiLanguagesFunction GOsUiLanguages = nullptr;
ShellRecycleFunction GShellRecycle = nullptr;

OsUiLanguages QueryWindowsUiLanguages()
{
    OsUiLanguages languages;
    languages.defaultUiLanguage = GetUserDefaultUILanguage();
    ULONG count = 0;
    ULONG size = 0;
    // The first call only measures the list. When either call fails, the names stay empty and the
    // default UI language read above remains as the answer.
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    {
        return languages;
    }
    // A list of NUL-terminated names that ends with an empty one.
    std::vector<wchar_t> names(size);
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size))
    {
        return languages;
    }
    // For "zh-CN" and "en-US" the block holds 13 code units: the names start at 0 and 6, and the
    // empty name at 12 ends the loop.
    for (const wchar_t* name = names.data(); name < names.data() + names.size() && *name != 0; name += wcslen(name) + 1)
    {
        languages.preferredNames.emplace_back(name);
    }
    return languages;
}
} // namespace

int ShowLauncherMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags)
{
    return ShowOwnedMessageBox(nullptr, text, caption, flags);
}

int ShowOwnedMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)
{
    // A handler is not given the owner, so it cannot tell owned boxes from unowned ones.
    if (GMessageBoxHandler)
    {
        return GMessageBoxHandler(text, caption, flags);
    }
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

const FileDialogHandler& GetFileDialogHandler()
{
    return GFileDialogHandler;
}

const LauncherTimeLimits& GetLauncherTimeLimits()
{
    return GTimeLimits;
}

DWORD WaitForToolProcess(HANDLE process, DWORD milliseconds)
{
    return GToolWait != nullptr ? GToolWait(process, milliseconds) : WaitForSingleObject(process, milliseconds);
}

DWORD WaitForEditorProcess(HANDLE process, DWORD milliseconds)
{
    return GEditorWait ? GEditorWait(process, milliseconds) : WaitForSingleObject(process, milliseconds);
}

OsUiLanguages QueryOsUiLanguages()
{
    return GOsUiLanguages != nullptr ? GOsUiLanguages() : QueryWindowsUiLanguages();
}

ShellRecycleFunction GetShellRecycleOverride()
{
    return GShellRecycle;
}

void SetMessageBoxHandlerForTests(MessageBoxHandler handler)
{
    GMessageBoxHandler = std::move(handler);
}

void SetFileDialogHandlerForTests(FileDialogHandler handler)
{
    GFileDialogHandler = std::move(handler);
}

void SetLauncherTimeLimitsForTests(const LauncherTimeLimits& limits)
{
    GTimeLimits = limits;
}

void SetToolProcessWaitForTests(ProcessWaitFunction wait)
{
    GToolWait = wait;
}

void SetEditorProcessWaitForTests(std::function<DWORD(HANDLE process, DWORD milliseconds)> wait)
{
    GEditorWait = std::move(wait);
}

void SetOsUiLanguagesForTests(OsUiLanguagesFunction query)
{
    GOsUiLanguages = query;
    // The reset follows the replacement; done first, a query in between could cache the old
    // source's answer again.
    ResetUiLanguageForTests();
}

void SetShellRecycleForTests(ShellRecycleFunction recycle)
{
    GShellRecycle = recycle;
}
