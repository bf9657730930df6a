#include "LauncherSeams.h"

namespace
{
MessageBoxHandler GMessageBoxHandler;
LauncherTimeLimits GTimeLimits;
ProcessWaitFunction GToolWait = nullptr;
} // namespace

int ShowLauncherMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags)
{
    if (GMessageBoxHandler)
    {
        return GMessageBoxHandler(text, caption, flags);
    }
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
}

const LauncherTimeLimits& GetLauncherTimeLimits()
{
    return GTimeLimits;
}

DWORD WaitForToolProcess(HANDLE process, DWORD milliseconds)
{
    return GToolWait != nullptr ? GToolWait(process, milliseconds) : WaitForSingleObject(process, milliseconds);
}

void SetMessageBoxHandlerForTests(MessageBoxHandler handler)
{
    GMessageBoxHandler = std::move(handler);
}

void SetLauncherTimeLimitsForTests(const LauncherTimeLimits& limits)
{
    GTimeLimits = limits;
}

void SetToolProcessWaitForTests(ProcessWaitFunction wait)
{
    GToolWait = wait;
}
