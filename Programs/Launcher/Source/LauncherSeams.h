// The few points where tests replace what the launcher would otherwise leave to Windows or the
// clock: the answers of its message boxes, its long time limits and the wait on the tool.
// Production code never changes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

using MessageBoxHandler = std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)>;
using ProcessWaitFunction = DWORD (*)(HANDLE process, DWORD milliseconds);

struct LauncherTimeLimits
{
    std::uint32_t toolRunMs = 600000;
    std::uint32_t toolTerminateWaitMs = 5000;
    std::uint32_t closingEditorWaitMs = 300000;
    std::uint32_t launcherEventWaitMs = 15000;
};

// Shows a message box without an owner window (or hands it to the installed handler).
int ShowLauncherMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);
const LauncherTimeLimits& GetLauncherTimeLimits();
DWORD WaitForToolProcess(HANDLE process, DWORD milliseconds);

void SetMessageBoxHandlerForTests(MessageBoxHandler handler);
void SetLauncherTimeLimitsForTests(const LauncherTimeLimits& limits);
void SetToolProcessWaitForTests(ProcessWaitFunction wait);
