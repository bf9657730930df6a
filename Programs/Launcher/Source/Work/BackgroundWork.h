// The picker's long operations: one at a time, each on a new worker thread that hands its result
// record back to the window through WorkDoneMessage.
#pragma once

#include "Work/WorkResult.h"

#include <windows.h>

#include <functional>
#include <string>

struct LauncherState;

// wParam 0; lParam a heap WorkResult that the window owns from then on and frees after handling.
inline constexpr UINT WorkDoneMessage = WM_APP + 0x46;

using WorkItem = std::function<WorkResult()>;

// What the picker does around an operation: refresh its controls for the busy state and show a
// status line in a colour.
struct WorkWindowHooks
{
    std::function<void()> refreshControls;
    std::function<void(const std::wstring& text, COLORREF color)> setStatus;
};

inline constexpr COLORREF WorkInfoColor = RGB(164, 185, 206);
inline constexpr COLORREF WorkErrorColor = RGB(244, 137, 129);

// On the picker's UI thread. Drops the item when an operation runs already. When the worker
// thread cannot start, the picker stays usable: not busy, with an error status.
void StartWork(LauncherState& state, const WorkWindowHooks& hooks, WorkItem item, const std::wstring& statusText);
// The worker's body: runs the item and posts its result to the picker window (or frees it when
// the window is gone).
void RunWorkItem(LauncherState& state, const WorkItem& item);

WorkItem InitialLoadWork(LauncherState& state);
WorkItem LoadSdkWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory);
WorkItem DeleteModWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                       const std::wstring& modProject, HWND owner);
WorkItem ToolCommandWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                         const std::wstring& command, const std::wstring& fallbackSource);

// Moves a regular ".umod" file to the Recycle Bin through the shell, silently.
bool DeleteModToRecycleBin(HWND owner, const std::wstring& path, std::wstring& error);

// Makes the next worker thread fail to start, as when the system refuses a new thread.
void SetWorkerStartFailureForTests(bool fail);

namespace WorkTexts
{
inline constexpr const wchar_t* UnreadableResultEnglish = L"Could not read the tool JSON result.";
inline constexpr const wchar_t* WorkerNotStartedEnglish = L"Could not start the background operation. Try again.";
inline constexpr const wchar_t* ReadingSdkEnglish = L"Reading SDK\u2026";
inline constexpr const wchar_t* ReadingSdkAndModsEnglish = L"Reading the SDK and Mod list\u2026";
inline constexpr const wchar_t* MovingToRecycleBinEnglish = L"Moving the Mod to the Recycle Bin\u2026";
inline constexpr const wchar_t* EnteringModEnglish = L"Checking the SDK and entering the Mod\u2026";
inline constexpr const wchar_t* WorkingOnModEnglish = L"Working on the Mod\u2026";
inline constexpr const wchar_t* MovedToRecycleBinEnglish = L"The Mod source package was moved to the Recycle Bin.";
inline constexpr const wchar_t* NotARegularPackageEnglish =
    L"The selected Mod source package is missing or is not a regular .umod file. Refresh the list.";
inline constexpr const wchar_t* RecycleFailedEnglish =
    L"Could not move the Mod source package to the Recycle Bin. Check whether it is in use and the folder is writable.";
inline constexpr std::uint32_t FixtureCap = 0x800000;
} // namespace WorkTexts
