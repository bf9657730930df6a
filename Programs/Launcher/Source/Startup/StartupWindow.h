// The borderless splash window shown while the workspace is prepared and the editor loads. It runs
// on a thread of its own and repaints every 60 ms; the launching thread only sets texts.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StartupWindow
{
    std::thread thread;
    std::atomic<HWND> hwnd{nullptr};
    HANDLE readyEvent = nullptr;
    std::uint64_t startTicks = 0;
    // Milliseconds from startTicks to the end of the first paint, plus 1; 0 until painted.
    std::atomic<std::uint64_t> firstPaintMs{0};
    std::atomic<std::uint64_t> assetLoadMs{0};
    std::atomic<std::uint64_t> windowCreateMs{0};
    std::atomic<std::uint64_t> firstDrawMs{0};
    std::atomic<std::uint32_t> paintCount{0};

    std::mutex lock;
    std::wstring statusText;
    std::wstring cacheText;
    std::int32_t cacheHit = -1;
    bool cacheVerified = false;
    std::vector<std::wstring> observedPhases;
    std::wstring editorCulture;

    HBITMAP backgroundBitmap = nullptr;
    HICON logoIcon = nullptr;
    HFONT titleFont = nullptr;
    HFONT bodyFont = nullptr;
    HFONT smallFont = nullptr;
    std::atomic<std::uint32_t> dpi{96};
    std::uint32_t requestedDpi = 0;
    bool noBackground = false;
    std::atomic<bool> chinese{false};
    std::atomic<bool>* cancelFlag = nullptr;
    std::atomic<bool> closing{false};
    std::atomic<bool> backgroundLoaded{false};
    // The logo was loaded; kept apart from the icon, which the window thread frees when it ends.
    std::atomic<bool> logoLoaded{false};

    StartupWindow() = default;
    StartupWindow(const StartupWindow&) = delete;
    StartupWindow& operator=(const StartupWindow&) = delete;
    ~StartupWindow();
};

namespace StartupWindowLimits
{
inline constexpr UINT RepaintMs = 60;
inline constexpr std::size_t MaxObservedPhases = 128;
inline constexpr int Width = 720;
inline constexpr int Height = 370;
} // namespace StartupWindowLimits

// Posted by the launching thread to have the window repaint.
inline constexpr UINT StartupRepaintMessage = WM_APP + 0x29;

// The Cancel button's rectangle at 96 dpi (left and top inclusive, right and bottom exclusive).
inline constexpr RECT StartupCancelRect = {600, 309, 678, 339};

// Starts the window thread and waits for the window to be shown, at most the launcher's startup
// window ready wait (5 s); the launch goes on either way.
void StartStartupWindow(StartupWindow& window, std::uint32_t requestedDpi, bool noBackground, bool chinese,
                        std::atomic<bool>* cancelFlag);
void SetStartupStatus(StartupWindow& window, const std::wstring& text);
void SetCacheStatus(StartupWindow& window, std::int32_t cacheHit, bool verified);
// The culture given to the editor: recorded for the report, and the window's texts follow it
// (Chinese exactly for "zh-Hans").
void SetStartupEditorCulture(StartupWindow& window, const std::wstring& culture);
std::wstring DescribeCacheStatus(std::int32_t cacheHit, bool verified, bool chinese);
// The report text that WriteStartupReport writes.
std::string BuildStartupReport(StartupWindow& window);
void WriteStartupReport(StartupWindow& window, const std::wstring& path);
// Closes the window, joins its thread and releases the record's resources; safe to call twice.
void StopStartupWindow(StartupWindow& window);

namespace StartupTexts
{
inline constexpr const wchar_t* OpeningEnglish = L"Opening the editor\u2026";
inline constexpr const wchar_t* OpeningChinese = L"正在打开编辑器\u2026";
inline constexpr const wchar_t* CancellingEnglish = L"Cancelling\u2026";
inline constexpr const wchar_t* CancellingChinese = L"正在取消\u2026";
} // namespace StartupTexts
