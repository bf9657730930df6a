/*
 * Shows a progress window on a thread of its own, with a status line, the waiting time and an
 * optional Cancel button, and gathers timings for a JSON report. StartStartupWindow fills the
 * shared StartupWindow, starts the thread and waits a limited time for its ready event. The thread
 * loads fonts and images, creates the window and runs the message loop until the window is
 * destroyed. Callers change texts under the lock, or atomic flags, and post a repaint; painting
 * copies the texts under the same lock. StopStartupWindow closes the window and joins the thread,
 * which uses the StartupWindow until then.
 */
#include "StartupWindow.h"

#include "Controls/LauncherDrawing.h"
#include "LauncherJson.h"
#include "LauncherSeams.h"

#include <algorithm>

namespace
{
constexpr const wchar_t* WindowClassName = L"QuorvelStartupProgress";
constexpr int IconResource = 123;
constexpr int BackgroundResource = 124;
constexpr UINT_PTR RepaintTimer = 1;
constexpr int TrackLeft = 42;
constexpr int TrackWidth = 636;
constexpr int CometColumns = 96;
constexpr std::uint64_t CometPeriodMs = 2400;

std::uint64_t ElapsedMs(const StartupWindow& window)
{
    return GetTickCount64() - window.startTicks;
}

// Layout numbers in this file are unscaled design units. Drawing and hit testing both convert them
// here with the current dpi, so they stay aligned after a DPI change.
int Scale(const StartupWindow& window, int value)
{
    return ScaleForDpi(value, window.dpi.load());
}

RECT ScaledRect(const StartupWindow& window, int left, int top, int right, int bottom)
{
    return {Scale(window, left), Scale(window, top), Scale(window, right), Scale(window, bottom)};
}

const wchar_t* Text(const StartupWindow& window, const wchar_t* english, const wchar_t* chinese)
{
    return window.chinese.load() ? chinese : english;
}

// Clears each handle after deleting it, so a later call, before new fonts are made or at thread
// end, does not delete it twice.
void DeleteFonts(StartupWindow& window)
{
    for (HFONT* font : {&window.titleFont, &window.bodyFont, &window.smallFont})
    {
        if (*font != nullptr)
        {
            DeleteObject(*font);
            *font = nullptr;
        }
    }
}

HFONT CreateStartupFont(UINT dpi, int height, int weight)
{
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, which includes internal leading.
    return CreateFontW(-ScaleForDpi(height, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

// Reads window.dpi, so a new DPI must be stored before this is called.
void CreateStartupFonts(StartupWindow& window)
{
    DeleteFonts(window);
    const UINT dpi = window.dpi.load();
    window.titleFont = CreateStartupFont(dpi, 35, 600);
    window.bodyFont = CreateStartupFont(dpi, 15, 400);
    window.smallFont = CreateStartupFont(dpi, 13, 400);
}

RECT WorkAreaUnderCursor()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

RECT CentredIn(const RECT& work, int width, int height)
{
    // The work area's own origin is added because a second monitor does not start at 0: with a
    // work area from 1920 to 3840 and a width of 720, left is 1920 + 600 = 2520.
    const int left = work.left + ((work.right - work.left) - width) / 2;
    const int top = work.top + ((work.bottom - work.top) - height) / 2;
    return {left, top, left + width, top + height};
}

// The right and bottom edges lie outside, as in GDI rectangles. PaintLayout scales the same
// StartupCancelRect, so the clickable area matches the drawn button.
bool IsInCancelRect(const StartupWindow& window, int x, int y)
{
    const RECT rect = ScaledRect(window, StartupCancelRect.left, StartupCancelRect.top, StartupCancelRect.right, StartupCancelRect.bottom);
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Needs a non-null cancelFlag, which the window procedure checks through canCancel. This only
// raises the flag and changes the status; the window stays open until StopStartupWindow closes it.
void Cancel(StartupWindow& window)
{
    window.cancelFlag->exchange(true);
    SetStartupStatus(window, Text(window, StartupTexts::CancellingEnglish, StartupTexts::CancellingChinese));
}

// Draws 96 one-unit columns that move along the track and wrap from its right end to its left. At
// 3600 ms the remainder is 1200, the offset 1200 * 636 / 2400 = 318, and column 0 lands at x =
// 360. The colour runs from (34, 211, 238) at column 0 to (34, 249, 192) at column 95.
void DrawComet(const StartupWindow& window, HDC dc, std::uint64_t elapsedMs)
{
    const int offset = static_cast<int>((elapsedMs % CometPeriodMs) * TrackWidth / CometPeriodMs);
    for (int i = 0; i < CometColumns; ++i)
    {
        const int x = TrackLeft + (i + offset) % TrackWidth;
        FillSolidRect(dc, ScaledRect(window, x, 350, x + 1, 353), RGB(34, 211 + (2 * i) / 5, 238 - (47 * i) / 96));
    }
}

// Paints back to front, so the order of the calls decides what covers what. Serves both WM_PAINT
// and WM_PRINTCLIENT.
void PaintLayout(StartupWindow& window, HDC dc, const RECT& client)
{
    std::wstring status;
    std::wstring cache;
    {
        // Only the copies are made under the lock, so threads that set a status do not wait for
        // the drawing.
        const std::lock_guard<std::mutex> guard(window.lock);
        status = window.statusText;
        cache = window.cacheText;
    }
    const std::uint64_t elapsed = ElapsedMs(window);

    // Filled first, so a missing bitmap or a failed stretch still leaves a complete background.
    FillSolidRect(dc, client, RGB(7, 17, 31));
    bool drewBackground = false;
    if (window.backgroundBitmap != nullptr)
    {
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(source, window.backgroundBitmap);
        BITMAP info{};
        GetObjectW(window.backgroundBitmap, sizeof(info), &info);
        SetStretchBltMode(dc, HALFTONE);
        // Windows requires the brush origin to be set again after HALFTONE is chosen, or brushes
        // can be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        drewBackground = StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY) != FALSE;
        // The old object goes back in before the DC is deleted, so the bitmap is no longer
        // selected anywhere when the thread frees it.
        SelectObject(source, old);
        DeleteDC(source);
    }
    // Tells whether the latest paint drew the picture, not merely whether the resource was loaded.
    window.backgroundLoaded.store(drewBackground);
    if (window.logoIcon != nullptr)
    {
        DrawIconEx(dc, Scale(window, 62), Scale(window, 112), window.logoIcon, Scale(window, 128), Scale(window, 128), 0, nullptr, DI_NORMAL);
    }
    DrawTextInRect(dc, window.titleFont, L"Quorvel Editor", ScaledRect(window, 230, 124, 684, 178), RGB(229, 250, 255),
                   DT_SINGLELINE | DT_NOPREFIX);
    DrawTextInRect(dc, window.bodyFont, Text(window, L"Mod creation environment", L"Mod 创作环境"), ScaledRect(window, 233, 185, 684, 218),
                   RGB(132, 194, 210), DT_SINGLELINE | DT_NOPREFIX);
    FillSolidRect(dc, ScaledRect(window, 42, 246, 678, 247), RGB(28, 58, 73));
    DrawTextInRect(dc, window.bodyFont, status, ScaledRect(window, 42, 267, 678, 306), RGB(225, 239, 244),
                   DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);

    // Whole seconds, rounded down: 1999 ms shows as 1.
    const std::wstring seconds = std::to_wstring(elapsed / 1000);
    std::wstring waited = window.chinese.load() ? L"已等待 " + seconds + L" 秒" : L"Waited " + seconds + L" s";
    if (!cache.empty())
    {
        waited += L" \u00B7 " + cache;
    }
    const bool withCancel = window.cancelFlag != nullptr;
    // With a Cancel button the line ends at 582 instead of 678, and a longer text gets an
    // ellipsis.
    DrawTextInRect(dc, window.smallFont, waited, ScaledRect(window, 42, 313, withCancel ? 582 : 678, 336), RGB(132, 166, 181),
                   DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (withCancel)
    {
        const RECT cancel = ScaledRect(window, StartupCancelRect.left, StartupCancelRect.top, StartupCancelRect.right, StartupCancelRect.bottom);
        FillRoundedRect(dc, cancel, RGB(22, 39, 55), RGB(35, 56, 73), 96, RGB(11, 21, 36));
        DrawTextInRect(dc, window.smallFont, Text(window, L"Cancel", L"取消"), cancel, RGB(204, 223, 236),
                       DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    FillSolidRect(dc, ScaledRect(window, 42, 350, 678, 353), RGB(20, 46, 60));
    DrawComet(window, dc, elapsed);
}

void Paint(StartupWindow& window, HWND hwnd)
{
    const std::uint64_t paintStart = GetTickCount64();
    PAINTSTRUCT paint{};
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    const HDC dc = BeginPaint(hwnd, &paint);
    PaintOffscreen(hwnd, dc, [&window](HDC memory, const RECT& client) { PaintLayout(window, memory, client); });
    EndPaint(hwnd, &paint);

    window.paintCount.fetch_add(1);
    // Zero means "not painted yet", so the time is stored one too high: a first paint 0 ms after
    // the start is kept as 1, and BuildStartupReport subtracts it again.
    if (window.firstPaintMs.load() == 0)
    {
        const std::uint64_t now = GetTickCount64();
        window.firstDrawMs.store(now - paintStart);
        window.firstPaintMs.store(now + 1 - window.startTicks);
    }
}

LRESULT CALLBACK StartupWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        // lpCreateParams is the StartupWindow pointer given as the last argument of
        // CreateWindowExW. Messages that come before WM_NCCREATE find no pointer and get default
        // handling.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* window = reinterpret_cast<StartupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr)
    {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Once closing is set, cancelling is off. That lets the WM_CLOSE from StopStartupWindow
    // destroy the window, while a user's WM_CLOSE on a cancellable window only requests a cancel.
    const bool canCancel = window->cancelFlag != nullptr && !window->closing.load();
    switch (message)
    {
    case WM_TIMER:
    case StartupRepaintMessage:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since PaintLayout fills the whole client area; a
        // separate erase could flicker.
        return 1;
    case WM_PAINT:
        Paint(*window, hwnd);
        return 0;
    case WM_PRINTCLIENT:
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        PaintLayout(*window, reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_DPICHANGED:
    {
        // A DPI fixed by the caller is kept, whichever monitor the window moves to.
        if (window->requestedDpi != 0)
        {
            break;
        }
        // The new DPI must be stored first, because the fonts and the Scale calls below read it.
        window->dpi.store(HIWORD(wParam));
        CreateStartupFonts(*window);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // Takes the position Windows suggests, but computes the size from the layout's own limits.
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, Scale(*window, StartupWindowLimits::Width),
                     Scale(*window, StartupWindowLimits::Height), SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN:
        if (canCancel && wParam == VK_ESCAPE)
        {
            Cancel(*window);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        // The casts to short keep the sign of the packed 16-bit coordinates.
        if (canCancel && IsInCancelRect(*window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))))
        {
            Cancel(*window);
        }
        return 0;
    case WM_CLOSE:
        if (canCancel)
        {
            Cancel(*window);
            return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // Cleared so that PostRepaint and StopStartupWindow stop posting to a destroyed window.
        // PostQuitMessage then ends the thread's message loop.
        window->hwnd.exchange(nullptr);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterStartupClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = StartupWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    windowClass.lpszClassName = WindowClassName;
    // A second window of the same run finds the class already registered.
    RegisterClassExW(&windowClass);
}

// Body of the window thread. Window, fonts and images are created, used and released here, because
// a window's messages arrive only on the thread that created it.
void RunStartupWindow(StartupWindow* window)
{
    // Must come before the window is created, since a window takes its DPI awareness from the
    // thread at that moment.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterStartupClass(instance);
    // The system DPI is a first estimate; it is corrected below once the window exists and its
    // monitor is known.
    window->dpi.store(window->requestedDpi != 0 ? window->requestedDpi : GetDpiForSystem());
    CreateStartupFonts(*window);
    if (!window->noBackground)
    {
        window->backgroundBitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(BackgroundResource), IMAGE_BITMAP, 0, 0, 0));
    }
    const int logoSize = Scale(*window, 128);
    window->logoIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IconResource), IMAGE_ICON, logoSize, logoSize, 0));
    window->logoLoaded.store(window->logoIcon != nullptr);
    // Counted from startTicks, so it includes the thread's start and the font creation as well as
    // the images.
    window->assetLoadMs.store(ElapsedMs(*window));

    const RECT work = WorkAreaUnderCursor();
    RECT place = CentredIn(work, Scale(*window, StartupWindowLimits::Width), Scale(*window, StartupWindowLimits::Height));
    const std::uint64_t createStart = GetTickCount64();
    // Created without WS_VISIBLE, so that a size correction happens before anything is shown.
    const HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, WindowClassName, L"Quorvel Editor is starting", WS_POPUP, place.left, place.top,
                                      place.right - place.left, place.bottom - place.top, nullptr, nullptr, instance, window);
    window->windowCreateMs.store(GetTickCount64() - createStart);
    if (hwnd != nullptr)
    {
        const UINT ownDpi = GetDpiForWindow(hwnd);
        // If the system runs at 96 DPI but the window's monitor at 144, the fonts are rebuilt and
        // the window is resized and centred again on that monitor.
        if (window->requestedDpi == 0 && ownDpi != 0 && ownDpi != window->dpi.load())
        {
            window->dpi.store(ownDpi);
            CreateStartupFonts(*window);
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
            place = CentredIn(info.rcWork, Scale(*window, StartupWindowLimits::Width), Scale(*window, StartupWindowLimits::Height));
            SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The handle must be published before closing is read below. StopStartupWindow does the
        // reverse, setting closing and then reading the handle, so at least one side notices the
        // other and WM_CLOSE gets posted.
        window->hwnd.store(hwnd);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        // Sends WM_PAINT at once, so the first frame is drawn before the ready event is set and
        // the loop starts.
        UpdateWindow(hwnd);
        // The timer's repaints move the comet and the seconds even when no status changes.
        SetTimer(hwnd, RepaintTimer, StartupWindowLimits::RepaintMs, nullptr);
        // A stop that came before the window existed found no window to close: close it now, or
        // the thread would never end.
        if (window->closing.load())
        {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        }
    }
    // Set even when window creation failed, so the starting thread does not sit out its whole time
    // limit.
    SetEvent(window->readyEvent);
    if (hwnd != nullptr)
    {
        MSG message{};
        // Ends on WM_QUIT, which returns 0, and also on an error, which returns -1.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Reached after the loop, when the window can no longer paint with these objects, or directly
    // when no window was created.
    if (window->backgroundBitmap != nullptr)
    {
        DeleteObject(window->backgroundBitmap);
        window->backgroundBitmap = nullptr;
    }
    if (window->logoIcon != nullptr)
    {
        DestroyIcon(window->logoIcon);
        window->logoIcon = nullptr;
    }
    DeleteFonts(*window);
}

// Posting works from any thread and does not wait for the paint. Without a window nothing is sent;
// the first paint reads the current texts anyway.
void PostRepaint(const StartupWindow& window)
{
    if (const HWND hwnd = window.hwnd.load())
    {
        PostMessageW(hwnd, StartupRepaintMessage, 0, 0);
    }
}

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

// The report adds no quotes around these values, so WriteJsonString has to supply them together
// with the escaping.
std::string JsonText(const std::wstring& text)
{
    return Utf16ToUtf8(WriteJsonString(text));
}
} // namespace

StartupWindow::~StartupWindow()
{
    // After an explicit stop this finds no joinable thread and a null event, so stopping twice
    // does no harm.
    StopStartupWindow(*this);
}

// The plain fields are set before the thread exists, so it can read them without a lock. A null
// cancelFlag means no Cancel button; a non-null one must stay valid until the window has stopped.
void StartStartupWindow(StartupWindow& window, std::uint32_t requestedDpi, bool noBackground, bool chinese, std::atomic<bool>* cancelFlag)
{
    window.readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    window.startTicks = GetTickCount64();
    window.requestedDpi = requestedDpi;
    window.noBackground = noBackground;
    window.chinese.store(chinese);
    window.cancelFlag = cancelFlag;
    {
        const std::lock_guard<std::mutex> guard(window.lock);
        window.statusText = chinese ? StartupTexts::OpeningChinese : StartupTexts::OpeningEnglish;
    }
    window.thread = std::thread(RunStartupWindow, &window);
    // The wait is bounded: after a timeout the caller goes on while the thread continues to set up
    // its window.
    WaitForSingleObject(window.readyEvent, GetLauncherTimeLimits().startupWindowReadyWaitMs);
}

void SetStartupStatus(StartupWindow& window, const std::wstring& text)
{
    {
        const std::lock_guard<std::mutex> guard(window.lock);
        window.statusText = text;
        // Records a phase only when it differs from the last one: A, A, B, A is kept as A, B, A.
        // Once the list is full, later phases are shown but not recorded.
        if (window.observedPhases.size() < StartupWindowLimits::MaxObservedPhases &&
            (window.observedPhases.empty() || window.observedPhases.back() != text))
        {
            window.observedPhases.push_back(text);
        }
    }
    PostRepaint(window);
}

// A positive cacheHit means a hit, zero a newly created cache and a negative value "not known
// yet"; in that last case verified is ignored.
std::wstring DescribeCacheStatus(std::int32_t cacheHit, bool verified, bool chinese)
{
    if (cacheHit > 0)
    {
        return verified ? (chinese ? L"命中 SDK 缓存，已完整校验" : L"SDK cache hit, fully verified")
                        : (chinese ? L"命中 SDK 缓存，正在校验" : L"SDK cache hit, verifying");
    }
    if (cacheHit == 0)
    {
        return verified ? (chinese ? L"已创建并校验 SDK 缓存" : L"SDK cache created and verified")
                        : (chinese ? L"正在创建 SDK 缓存" : L"Creating the SDK cache");
    }
    return chinese ? L"正在检查 SDK 缓存状态" : L"Checking the SDK cache state";
}

void SetCacheStatus(StartupWindow& window, std::int32_t cacheHit, bool verified)
{
    const std::lock_guard<std::mutex> guard(window.lock);
    window.cacheHit = cacheHit;
    window.cacheVerified = verified;
    // The text is composed in the language set at the time of this call.
    window.cacheText = DescribeCacheStatus(cacheHit, verified, window.chinese.load());
    PostRepaint(window);
}

void SetStartupEditorCulture(StartupWindow& window, const std::wstring& culture)
{
    {
        const std::lock_guard<std::mutex> guard(window.lock);
        window.editorCulture = culture;
    }
    // Only the exact name "zh-Hans" selects Chinese; every other culture gives English.
    window.chinese.store(culture == L"zh-Hans");
    PostRepaint(window);
}

std::string BuildStartupReport(StartupWindow& window)
{
    std::wstring cacheText;
    std::wstring statusText;
    std::wstring editorCulture;
    std::int32_t cacheHit = -1;
    bool cacheVerified = false;
    std::string phases = "[";
    {
        // One lock covers all these fields, so status, phases and cache values belong to the same
        // moment. The atomic timings are read afterwards and can be slightly newer.
        const std::lock_guard<std::mutex> guard(window.lock);
        cacheText = window.cacheText;
        statusText = window.statusText;
        editorCulture = window.editorCulture;
        cacheHit = window.cacheHit;
        cacheVerified = window.cacheVerified;
        for (std::size_t i = 0; i < window.observedPhases.size(); ++i)
        {
            phases += (i == 0 ? "" : ",") + JsonText(window.observedPhases[i]);
        }
    }
    phases += "]";
    const std::uint64_t firstPaint = window.firstPaintMs.load();
    const std::uint32_t dpi = window.dpi.load();
    // The three states become JSON null, true and false; -1, for example, is written as null.
    const char* hit = cacheHit < 0 ? "null" : cacheHit > 0 ? "true" : "false";
    return "{\"firstPaintMs\":" + Number(firstPaint == 0 ? 0 : firstPaint - 1) + ",\"assetLoadMs\":" + Number(window.assetLoadMs.load()) +
           ",\"windowCreateMs\":" + Number(window.windowCreateMs.load()) + ",\"firstDrawMs\":" + Number(window.firstDrawMs.load()) +
           ",\"paintCount\":" + Number(window.paintCount.load()) + ",\"dpi\":" + Number(dpi) + ",\"language\":" +
           (window.chinese.load() ? "\"zh-Hans\"" : "\"en\"") + ",\"editorCulture\":" + JsonText(editorCulture) +
           ",\"width\":" + Number(static_cast<std::uint64_t>(ScaleForDpi(StartupWindowLimits::Width, dpi))) +
           ",\"height\":" + Number(static_cast<std::uint64_t>(ScaleForDpi(StartupWindowLimits::Height, dpi))) +
           ",\"backgroundLoaded\":" + (window.backgroundLoaded.load() ? "true" : "false") +
           ",\"logoLoaded\":" + (window.logoLoaded.load() ? "true" : "false") + ",\"phase\":" + JsonText(statusText) +
           ",\"observedPhases\":" + phases + ",\"cacheStatus\":" + JsonText(cacheText) + ",\"cacheHit\":" + hit +
           ",\"cacheVerified\":" + (cacheVerified ? "true" : "false") + "}";
}

// Best effort: an empty path means no report is wanted, and a file that cannot be opened is
// skipped silently. An existing file is replaced.
void WriteStartupReport(StartupWindow& window, const std::wstring& path)
{
    if (path.empty())
    {
        return;
    }
    const std::string report = BuildStartupReport(window);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return;
    }
    DWORD written = 0;
    WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
}

// Must run on a thread other than the window's own, because it joins that thread.
void StopStartupWindow(StartupWindow& window)
{
    // Set before the handle is read: if the window does not exist yet, its thread sees this flag
    // later and closes the window itself.
    window.closing.exchange(true);
    if (const HWND hwnd = window.hwnd.load())
    {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    if (window.thread.joinable())
    {
        window.thread.join();
    }
    // Closed only after the join, because the thread still signals this event while starting.
    if (window.readyEvent != nullptr)
    {
        CloseHandle(window.readyEvent);
        window.readyEvent = nullptr;
    }
}
