#include "LauncherModes.h"

#include "Startup/StartupWindow.h"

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
