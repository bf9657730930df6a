// Follows a started engine editor until its main window is on screen: tails its log for known
// start-up lines, shows them as phases on the startup window, and ends on the editor's exit or a
// cancel. It has no time limit of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

struct StartupWindow;

enum class EditorStartupOutcome
{
    MainWindowShown,
    EditorEnded,
    Cancelled,
    // The wait on the editor failed: the editor was ended as a cancel ends it, since a process
    // that cannot be waited for cannot be followed either.
    WaitFailed,
};

struct EditorStartupWatchResult
{
    EditorStartupOutcome outcome = EditorStartupOutcome::EditorEnded;
    DWORD waitError = 0;
};

// launchTime: file time (100 ns since 1601) taken before the editor was created; a log last written
// before it is a stale log of an earlier run. 0 switches that test off.
EditorStartupWatchResult WatchEditorStartup(StartupWindow& window, const PROCESS_INFORMATION& editor,
                                            const std::atomic<bool>* cancelRequested, const std::wstring& logPath,
                                            std::uint64_t launchTime);

// The phase text of one editor log line, or nothing.
std::optional<std::wstring> MapStartupLogLine(const std::wstring& line, bool chinese);

// EnumWindows callback; lParam points to an EditorWindowSearch.
struct EditorWindowSearch
{
    DWORD processId = 0;
    bool found = false;
};
BOOL CALLBACK IsEditorMainWindow(HWND window, LPARAM search);

namespace EditorStartupTexts
{
inline constexpr const wchar_t* LoadingEnglish = L"Loading editor modules and the interface\u2026";
inline constexpr const wchar_t* LoadingChinese = L"正在加载编辑器模块和界面\u2026";
inline constexpr std::uint32_t MaxLogReadBytes = 65536;
inline constexpr int MinMainWindowWidth = 300;
inline constexpr int MinMainWindowHeight = 150;
} // namespace EditorStartupTexts
