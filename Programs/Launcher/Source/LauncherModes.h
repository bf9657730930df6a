// The modes and windows that the launcher dispatches to.
#pragma once

#include <cstdint>
#include <string>

struct LauncherState;

inline constexpr int PickerWindowFailedExitCode = 7;

struct StartupPreviewRequest
{
    std::uint32_t dpi = 96;
    bool noBackground = false;
    bool chinese = false;
    std::uint64_t durationMs = 3000;
    std::wstring phase;
    std::wstring reportPath;
};

// Shows the startup progress window for the time asked, writing its report before and after;
// exit code 0.
int RunStartupPreview(const StartupPreviewRequest& request);
// Runs the Mod picker on this thread: 0 when it was closed, the editor's exit code when it started
// the editor, 7 when its window cannot be created.
int RunPickerWindow(LauncherState& state);
