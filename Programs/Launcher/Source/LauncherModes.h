// The modes and windows that the launcher dispatches to. The startup preview is built; the Mod
// picker, the SDK check through the tool and the prepared launch of the editor are not carried
// by this build yet: each fails plainly, and none reports a success it did not have.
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
// True when the tool accepts the SDK with this installation.
bool RunSdkInfo(const std::wstring& editorRoot, const std::wstring& sdkFile);
// True when the editor was started and is up; else false with a message to show.
bool PrepareAndLaunchEditor(LauncherState& state, std::wstring& message);
