#include "LauncherModes.h"

#include "LauncherMain.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Startup/StartupWindow.h"

namespace
{
std::wstring NotAvailableText(const wchar_t* english, const wchar_t* chinese)
{
    return std::wstring(UiText(english, chinese)) +
           UiText(L" This launcher build does not include it yet.", L"此版本的启动器尚未包含该功能。");
}
} // namespace

int RunStartupPreview(const StartupPreviewRequest& request)
{
    StartupWindow window;
    StartStartupWindow(window, request.dpi, request.noBackground, request.chinese, nullptr);
    if (!request.phase.empty())
    {
        SetStartupStatus(window, request.phase);
    }
    WriteStartupReport(window, request.reportPath);
    // The preview's whole job is to stay on screen for the time asked.
    Sleep(static_cast<DWORD>(request.durationMs));
    WriteStartupReport(window, request.reportPath);
    StopStartupWindow(window);
    return 0;
}

int RunPickerWindow(LauncherState& state)
{
    return ShowLaunchError(NotAvailableText(L"The Mod picker window cannot be created.", L"无法创建 Mod 选择窗口。"),
                           state.pickerPreviewHidden, PickerWindowFailedExitCode);
}
