// The modes and windows that the launcher dispatches to. The Mod picker is not carried by this
// build yet: it fails plainly and reports no success it did not have.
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
// Exit code of the picker (7 when its window cannot be created).
int RunPickerWindow(LauncherState& state);
