/*
 * Runs the startup window on its own thread and observes it from outside, through its JSON report,
 * its printed pixels and its reaction to window messages. A test starts the window, which has been
 * painted by the time the start returns, then changes its state or sends it a message and reads
 * the report again. The StartupWindow object is shared by both threads and outlasts the window
 * itself, so the report can still be read after the window has closed. Pixel and click positions
 * are given in 96 dpi units and scaled where a test uses another dpi.
 */
#include "Startup/StartupWindow.h"

#include "LauncherJson.h"
#include "LauncherSeams.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// The start waits for the window itself, however slow the machine, instead of for 5 s.
class StartupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LauncherTimeLimits limits;
        limits.startupWindowReadyWaitMs = INFINITE;
        SetLauncherTimeLimitsForTests(limits);
    }
    // Default limits go back in after each test, so the endless wait cannot carry over into tests
    // that do not use this fixture.
    void TearDown() override { SetLauncherTimeLimitsForTests(LauncherTimeLimits{}); }
};

// The result is a snapshot: a value parsed before a status change does not follow it, so tests
// call this again after each step they want to see.
JsonValue Report(StartupWindow& window)
{
    return ParseJsonDocument(BuildStartupReport(window));
}

// GetPixel returns CLR_INVALID for a point outside the bitmap. That equals no RGB value, so a
// wrong coordinate fails the comparison instead of matching by chance.
COLORREF PixelAt(HDC dc, int x, int y)
{
    return GetPixel(dc, x, y);
}

// The window's client area printed into a memory bitmap of its size.
class PrintedWindow
{
public:
    explicit PrintedWindow(HWND window)
    {
        RECT client{};
        GetClientRect(window, &client);
        const HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen DC on purpose: a new memory DC holds a monochrome 1x1 bitmap, and a
        // bitmap compatible with it would lose the colours the tests compare.
        bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        // The window belongs to another thread, so SendMessageW blocks until that thread has
        // handled the message. The bitmap is therefore complete when the constructor returns.
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    }
    ~PrintedWindow()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one is put
        // back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return PixelAt(dc, x, y); }

private:
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};
} // namespace

TEST(StartupWindow, DescribesTheCacheState)
{
    // With a hit of 0 or 1 the verified flag chooses the wording, while a negative value means the
    // state is not known yet and gives the same text whatever the flag says.
    const struct
    {
        std::int32_t hit;
        bool verified;
        const wchar_t* english;
    } cases[] = {
        {2, true, L"SDK cache hit, fully verified"},  {1, false, L"SDK cache hit, verifying"},
        {0, true, L"SDK cache created and verified"}, {0, false, L"Creating the SDK cache"},
        {-1, true, L"Checking the SDK cache state"},  {-5, false, L"Checking the SDK cache state"},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(DescribeCacheStatus(testCase.hit, testCase.verified, false), testCase.english) << testCase.hit << testCase.verified;
        // For the other language only a difference from the English text is checked, so its
        // wording can change without touching this test.
        EXPECT_NE(DescribeCacheStatus(testCase.hit, testCase.verified, true), testCase.english);
    }
}

TEST_F(StartupWindowTest, ReportsWhatItShowsAtEachDpi)
{
    // The base size is 720 x 370 at 96 dpi. At 144 dpi that gives 720 * 144 / 96 = 1080 and 370 *
    // 144 / 96 = 555.
    const struct
    {
        std::uint32_t dpi;
        const wchar_t* width;
        const wchar_t* height;
    } cases[] = {{96, L"720", L"370"}, {144, L"1080", L"555"}, {192, L"1440", L"740"}};
    for (const auto& testCase : cases)
    {
        StartupWindow window;
        StartStartupWindow(window, testCase.dpi, true, false, nullptr);
        ASSERT_NE(window.hwnd.load(), nullptr) << testCase.dpi;
        const JsonValue report = Report(window);
        EXPECT_EQ(report.Member(L"dpi").text, std::to_wstring(testCase.dpi));
        EXPECT_EQ(report.Member(L"width").text, testCase.width);
        EXPECT_EQ(report.Member(L"height").text, testCase.height);
        // The report could repeat a wrong size it was told, so the real client area is measured as
        // well.
        RECT client{};
        GetClientRect(window.hwnd.load(), &client);
        EXPECT_EQ(std::to_wstring(client.right), testCase.width);
        EXPECT_EQ(std::to_wstring(client.bottom), testCase.height);
        // Shown and painted once before the start returned.
        EXPECT_NE(report.Member(L"paintCount").text, L"0");
        EXPECT_EQ(report.Member(L"language").text, L"en");
        EXPECT_EQ(report.Member(L"phase").text, StartupTexts::OpeningEnglish);
        EXPECT_EQ(report.Member(L"observedPhases").kind, JsonKind::Array);
        EXPECT_TRUE(report.Member(L"observedPhases").items.empty());
        EXPECT_EQ(report.Member(L"backgroundLoaded").text, L"false");
        // Null stands for "no cache state given yet", which is different from the false that a
        // cache miss reports.
        EXPECT_EQ(report.Member(L"cacheHit").kind, JsonKind::Null);
        EXPECT_EQ(report.Member(L"cacheStatus").text, L"");

        // The drawn layout: plain dark fill without the background picture, the separator and the
        // progress track, all at the window's scale.
        const PrintedWindow printed(window.hwnd.load());
        const int dpi = static_cast<int>(testCase.dpi);
        // MulDiv rounds to the nearest pixel, so the drawing and the test must round alike: at 144
        // dpi the point 20 becomes 30, and the track's 351 becomes 526.5 and then 527.
        EXPECT_EQ(printed.At(MulDiv(20, dpi, 96), MulDiv(20, dpi, 96)), RGB(7, 17, 31)) << testCase.dpi;
        EXPECT_EQ(printed.At(MulDiv(300, dpi, 96), MulDiv(246, dpi, 96)), RGB(28, 58, 73)) << testCase.dpi;
        // The comet covers 96 of the track's 636 units, so of two points 318 apart one shows the track.
        const COLORREF track = RGB(20, 46, 60);
        const int trackY = MulDiv(351, dpi, 96);
        EXPECT_TRUE(printed.At(MulDiv(52, dpi, 96), trackY) == track || printed.At(MulDiv(370, dpi, 96), trackY) == track) << testCase.dpi;
        StopStartupWindow(window);
        EXPECT_EQ(window.hwnd.load(), nullptr);
    }
}

TEST_F(StartupWindowTest, RecordsPhasesOnceAndAtMost128)
{
    StartupWindow window;
    StartStartupWindow(window, 96, true, false, nullptr);
    // Only a direct repeat is dropped. These four calls leave Preparing, Loading, Preparing, so a
    // phase that comes back later is recorded again, and the opening text is not in the list.
    SetStartupStatus(window, L"Preparing");
    SetStartupStatus(window, L"Preparing");
    SetStartupStatus(window, L"Loading");
    SetStartupStatus(window, L"Preparing");
    JsonValue report = Report(window);
    ASSERT_EQ(report.Member(L"observedPhases").items.size(), 3u);
    EXPECT_EQ(report.Member(L"observedPhases").items[1].text, L"Loading");
    // With the three phases above this makes 203 changes, well past the 128 that the list may
    // hold. The cap applies to the record, not to the text on display.
    for (int i = 0; i < 200; ++i)
    {
        SetStartupStatus(window, L"Phase " + std::to_wstring(i));
    }
    report = Report(window);
    EXPECT_EQ(report.Member(L"observedPhases").items.size(), 128u);
    EXPECT_EQ(report.Member(L"phase").text, L"Phase 199") << "the text still shows";

    // A hit of 1 with verified set gives the "fully verified" text, just as a hit of 2 does.
    SetCacheStatus(window, 1, true);
    report = Report(window);
    EXPECT_EQ(report.Member(L"cacheHit").text, L"true");
    EXPECT_EQ(report.Member(L"cacheVerified").text, L"true");
    EXPECT_EQ(report.Member(L"cacheStatus").text, L"SDK cache hit, fully verified");
    SetCacheStatus(window, 0, false);
    EXPECT_EQ(Report(window).Member(L"cacheHit").text, L"false");
}

TEST_F(StartupWindowTest, CancelsByEscCloseOrTheCancelBoxOnlyWithACancelFlag)
{
    // The cancel box behaves like a RECT: its left and top edges (600, 309) belong to it, its
    // right and bottom edges (678, 339) do not. The window runs at 96 dpi, so click coordinates
    // equal layout units.
    const struct
    {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool cancels;
    } cases[] = {
        {"escape", WM_KEYDOWN, VK_ESCAPE, 0, true},
        {"close request", WM_CLOSE, 0, 0, true},
        {"click at the box's top left", WM_LBUTTONUP, 0, MAKELPARAM(600, 309), true},
        {"click at the box's right edge", WM_LBUTTONUP, 0, MAKELPARAM(678, 320), false},
        {"click at the box's bottom edge", WM_LBUTTONUP, 0, MAKELPARAM(640, 339), false},
        {"another key", WM_KEYDOWN, VK_RETURN, 0, false},
    };
    for (const auto& testCase : cases)
    {
        // Declared before the window and so destroyed after it, because the window keeps a pointer
        // to this flag and may set it while it is open.
        std::atomic<bool> cancel{false};
        StartupWindow window;
        StartStartupWindow(window, 96, true, false, &cancel);
        const HWND hwnd = window.hwnd.load();
        ASSERT_NE(hwnd, nullptr) << testCase.name;
        // SendMessageW returns only after the window's thread has handled the message, so the flag
        // and the report can be checked at once, without waiting.
        SendMessageW(hwnd, testCase.message, testCase.wParam, testCase.lParam);
        EXPECT_EQ(cancel.load(), testCase.cancels) << testCase.name;
        EXPECT_EQ(Report(window).Member(L"phase").text, testCase.cancels ? StartupTexts::CancellingEnglish : StartupTexts::OpeningEnglish)
            << testCase.name;
        EXPECT_EQ(window.hwnd.load(), hwnd) << testCase.name << ": the window stays open";
        StopStartupWindow(window);
        EXPECT_EQ(window.hwnd.load(), nullptr) << testCase.name;
    }

    // Without a cancel flag (the startup preview) a close request closes the window.
    StartupWindow preview;
    StartStartupWindow(preview, 96, true, false, nullptr);
    ASSERT_NE(preview.hwnd.load(), nullptr);
    // The handle must already be null when the send returns, so it has to be cleared while the
    // close request is being handled.
    SendMessageW(preview.hwnd.load(), WM_CLOSE, 0, 0);
    EXPECT_EQ(preview.hwnd.load(), nullptr);
    // A status set after the window has gone must still reach the report, since callers may go on
    // reporting progress.
    SetStartupStatus(preview, L"Later");
    EXPECT_EQ(Report(preview).Member(L"phase").text, L"Later");
}

TEST_F(StartupWindowTest, CancelBoxIsDrawnOnlyWithACancelFlag)
{
    for (const bool withCancel : {false, true})
    {
        std::atomic<bool> cancel{false};
        StartupWindow window;
        StartStartupWindow(window, 144, true, false, withCancel ? &cancel : nullptr);
        ASSERT_NE(window.hwnd.load(), nullptr);
        const PrintedWindow printed(window.hwnd.load());
        // Just inside the box's left edge, at mid-height: its fill, else the dark background.
        EXPECT_EQ(printed.At(MulDiv(603, 144, 96), MulDiv(324, 144, 96)), withCancel ? RGB(22, 39, 55) : RGB(7, 17, 31)) << withCancel;
        // The box's outermost column has a border colour of its own; three units further in, the
        // fill begins. At 144 dpi these points are x = 900 and x = 905.
        EXPECT_EQ(printed.At(MulDiv(600, 144, 96), MulDiv(324, 144, 96)), withCancel ? RGB(35, 56, 73) : RGB(7, 17, 31)) << withCancel;
    }
}

TEST_F(StartupWindowTest, WritesItsReportToAFile)
{
    TempTree tree;
    StartupWindow window;
    StartStartupWindow(window, 96, true, true, nullptr);
    {
        // The window's thread is already running, so the shared field is changed under the
        // window's lock.
        const std::lock_guard<std::mutex> guard(window.lock);
        window.editorCulture = L"zh-Hans";
    }
    const std::wstring path = tree.Path(L"startup.json");
    WriteStartupReport(window, path);
    const std::string text = ReadWholeFile(path);
    const JsonValue report = ParseJsonDocument(text);
    EXPECT_EQ(report.Member(L"language").text, L"zh-Hans");
    EXPECT_EQ(report.Member(L"editorCulture").text, L"zh-Hans");
    EXPECT_EQ(report.Member(L"phase").text, StartupTexts::OpeningChinese);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check. Together with the closing text below it pins the order of the first and last members.
    EXPECT_EQ(text.rfind("{\"firstPaintMs\":", 0), 0u);
    EXPECT_NE(text.find("\"cacheHit\":null,\"cacheVerified\":false}"), std::string::npos);
    // An empty path has to be tolerated: the call must return without throwing.
    WriteStartupReport(window, L"");
}

TEST_F(StartupWindowTest, StopEndsTheThreadWhenTheWindowAppearsAfterTheReadyWait)
{
    // A stop that came while the window did not exist yet (the window thread slower than the ready
    // wait) set the closing flag and found no window to send a close request to. The thread must
    // close the window it then creates and end on its own, or the join would hang.
    StartupWindow window;
    // Setting the flag before the start forces the order of events, so the test does not depend on
    // timing.
    window.closing.store(true);
    StartStartupWindow(window, 96, true, false, nullptr);
    // Joined directly instead of through StopStartupWindow, whose close request could end a thread
    // that failed to end by itself.
    window.thread.join();
    EXPECT_EQ(window.hwnd.load(), nullptr);
}
