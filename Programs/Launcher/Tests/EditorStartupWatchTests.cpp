/*
 * Checks how the startup watch turns an editor's log, windows and process state into a list of
 * phases and one outcome. The mapping of log lines and the window filter are called directly; the
 * other tests go through the fixture's Watch. There a replaced process wait turns each pass into a
 * scripted step that can append to the log, open a window, cancel or fail. Steps have to be set
 * before Watch is called, and afterwards Phases shows what the startup window recorded.
 */
#include "Launch/EditorStartupWatch.h"

#include "LauncherJson.h"
#include "LauncherSeams.h"
#include "LauncherTestSupport.h"
#include "Startup/StartupWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// The watch follows a sleeping helper process, but windows of the test process itself count as the
// editor's: each pass of the watch runs the next scripted step, and when no step is left the
// editor "ends".
class EditorStartupWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sleeper = StartSleeper();
        ASSERT_NE(sleeper.hProcess, nullptr);
        editor = sleeper;
        // Only the id changes; the handles are still the helper's. Windows opened by the test are
        // therefore found as the editor's, while ending the editor ends the helper and not the
        // test process.
        editor.dwProcessId = GetCurrentProcessId();
        SetEditorProcessWaitForTests([this](HANDLE process, DWORD milliseconds) -> DWORD {
            // A wait of 100 ms marks one pass of the watch. Waits of another length go to the real
            // function and use up no step.
            if (milliseconds != 100)
            {
                return WaitForSingleObject(process, milliseconds);
            }
            if (passes >= steps.size())
            {
                return WAIT_OBJECT_0;
            }
            // The step's return value becomes the result of the wait: WAIT_TIMEOUT keeps the watch
            // going, WAIT_FAILED reports an error.
            return steps[passes++]();
        });
    }
    void TearDown() override
    {
        // The replacement captures this fixture, so it has to go before the fixture does.
        SetEditorProcessWaitForTests(nullptr);
        TerminateProcess(sleeper.hProcess, 0);
        // The copy in editor has the same handle values, so closing them once here is enough.
        CloseHandle(sleeper.hThread);
        CloseHandle(sleeper.hProcess);
    }

    // A step that changes nothing and lets the watch go on.
    static DWORD Continue() { return WAIT_TIMEOUT; }

    // With the defaults there is no log to read and no way to cancel, and a launch time of 0 makes
    // no log count as stale.
    EditorStartupWatchResult Watch(const std::wstring& logPath = L"", std::uint64_t launchTime = 0,
                                   const std::atomic<bool>* cancel = nullptr)
    {
        return WatchEditorStartup(window, editor, cancel, logPath, launchTime);
    }

    std::vector<std::wstring> Phases()
    {
        // The list is copied while the lock is held, as the guard is released only after the
        // return value has been built.
        const std::lock_guard<std::mutex> guard(window.lock);
        return window.observedPhases;
    }

    void AppendLog(const std::string& bytes) const
    {
        // Sharing for reading and writing lets this succeed while the watch has the same file
        // open, and append access puts the bytes at the end.
        const HANDLE file = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    TempTree tree;
    // Its initializer uses tree, so it has to be declared after it.
    std::wstring logPath = tree.Path(L"Saved\\Logs\\editor.log");
    StartupWindow window;
    PROCESS_INFORMATION sleeper{};
    PROCESS_INFORMATION editor{};
    std::vector<std::function<DWORD()>> steps;
    // Index of the next step. A test that watches twice has to set it back to 0.
    std::size_t passes = 0;
};

const wchar_t* const Loading = EditorStartupTexts::LoadingEnglish;

TEST(EditorStartupLog, MapsLinesByTheFirstMatchingRule)
{
    // A null phase means that no rule matches. The combined lines show the order: a line with the
    // texts of rules 1 and 4 gets the phase of rule 1, and "Standalone Mod project" without
    // "mounted" is still tried against the later rules.
    const struct
    {
        const char* name;
        const wchar_t* line;
        const wchar_t* phase;
    } cases[] = {
        {"read-only", L"LogQuorvel: automatic read-only policies without loading assets", L"Read-only protection registered; preparing to load the Mod\u2026"},
        {"mounted", L"Standalone Mod project X mounted from C:\\w", L"Selected Mod mounted; preparing the editing environment\u2026"},
        {"standalone without mount falls through to rule 3", L"Standalone Mod project X; Mod authoring policy active", L"Mod authoring protection active; preparing the interface\u2026"},
        {"standalone alone", L"Standalone Mod project X", nullptr},
        {"rule 1 before rule 4", L"LogEngine: Initializing Engine automatic read-only policies without loading assets", L"Read-only protection registered; preparing to load the Mod\u2026"},
        {"engine", L"[2026.01.01] LogEngine: Initializing Engine...", L"Initializing the Editor engine\u2026"},
        {"init total", L"(Engine Initialization) Total time: 3.2", L"Engine initialized; preparing the Editor interface\u2026"},
        {"init leaving", L"Engine is initialized. Leaving FEngineLoop::Init()", L"Engine initialized; preparing the Editor interface\u2026"},
        {"shaders", L"LogShaderCompilers: Display: Compiling shader autogen", L"Preparing rendering and shaders\u2026"},
        {"case matters", L"logengine: initializing engine", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::optional<std::wstring> phase = MapStartupLogLine(c.line, false);
        if (c.phase == nullptr)
        {
            EXPECT_FALSE(phase.has_value()) << c.name;
        }
        else
        {
            EXPECT_EQ(phase.value_or(L"<none>"), c.phase) << c.name;
        }
    }
    // The second argument selects the Chinese text.
    EXPECT_EQ(MapStartupLogLine(L"LogEngine: Initializing Engine", true).value_or(L""), L"正在初始化编辑器引擎\u2026");
}

TEST_F(EditorStartupWatchTest, FollowsTheLogUntilTheMainWindowShows)
{
    // Declared outside the steps so that the window stays open after the step that creates it,
    // until the watch has looked for it.
    std::unique_ptr<TestTopWindow> mainWindow;
    tree.WriteFile(L"Saved\\Logs\\editor.log", "");
    // The shader line arrives in two parts, "Compiling sha" and "der x". Its phase appears only if
    // the watch keeps the unfinished part until the next pass. The lines also mix both kinds of
    // line end.
    steps = {
        [&] { AppendLog("LogEngine: Initializing Engine\r\nLogShaderCompilers: Display: Compiling sha"); return Continue(); },
        [&] { AppendLog("der x\nnothing here\n(Engine Initialization) Total time 2\n"); return Continue(); },
        [&] { mainWindow = std::make_unique<TestTopWindow>(L"UnrealWindow", 1280, 720); return Continue(); },
        Continue,
    };
    const EditorStartupWatchResult result = Watch(logPath);
    EXPECT_EQ(result.outcome, EditorStartupOutcome::MainWindowShown);
    EXPECT_EQ(Phases(), (std::vector<std::wstring>{Loading, L"Initializing the Editor engine\u2026", L"Preparing rendering and shaders\u2026",
                                                     L"Engine initialized; preparing the Editor interface\u2026"}));
}

TEST_F(EditorStartupWatchTest, CountsOnlyVisibleUnownedLargeNonSplashWindows)
{
    // Both limits are exclusive: 301 by 151 counts, while a width of 300 or a height of 150 fails
    // even if the other side is large.
    const struct
    {
        const char* name;
        const wchar_t* className;
        int width;
        int height;
        bool owned;
        bool counts;
    } cases[] = {
        {"main window", L"UnrealWindow", 301, 151, false, true},
        {"exactly 300 wide", L"UnrealWindow", 300, 400, false, false},
        {"exactly 150 tall", L"UnrealWindow", 800, 150, false, false},
        {"splash in any case", L"EditorSPLASHWindow", 800, 600, false, false},
        {"owned", L"UnrealWindow", 800, 600, true, false},
    };
    // At 200 by 100 it is too small to count, so it can stay open through all cases without
    // changing a result.
    const TestTopWindow owner(L"QuorvelTestOwner", 200, 100);
    for (const auto& c : cases)
    {
        // Destroyed at the end of each round, so a window from one case cannot be found in the
        // next.
        const TestTopWindow candidate(c.className, c.width, c.height, c.owned ? owner.Handle() : nullptr);
        ASSERT_NE(candidate.Handle(), nullptr) << c.name;
        EditorWindowSearch search;
        search.processId = GetCurrentProcessId();
        EnumWindows(IsEditorMainWindow, reinterpret_cast<LPARAM>(&search));
        EXPECT_EQ(search.found, c.counts) << c.name;
    }
    // A hidden window never counts.
    const TestTopWindow hidden(L"UnrealWindow", 800, 600);
    ShowWindow(hidden.Handle(), SW_HIDE);
    EditorWindowSearch search;
    search.processId = GetCurrentProcessId();
    EnumWindows(IsEditorMainWindow, reinterpret_cast<LPARAM>(&search));
    EXPECT_FALSE(search.found);
}

TEST_F(EditorStartupWatchTest, SkipsAStaleLogAndDropsAnEndlessLine)
{
    tree.WriteFile(L"Saved\\Logs\\editor.log", "LogEngine: Initializing Engine\n");
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // File times count units of 100 ns, so 10,000,000 are one second and 3600 times that puts the
    // launch one hour ahead. The log written just now is then older than the launch and must be
    // ignored.
    const std::uint64_t launchTime = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) + 10000000ULL * 3600;
    steps = {Continue, Continue};
    EXPECT_EQ(Watch(logPath, launchTime).outcome, EditorStartupOutcome::EditorEnded);
    EXPECT_EQ(Phases(), std::vector<std::wstring>{Loading});

    // A line of 65,537 bytes without a line feed is dropped although it matches; the next one counts.
    window.observedPhases.clear();
    // The second watch uses the same fixture, so both the recorded phases and the step index start
    // afresh.
    passes = 0;
    std::string endless = "LogEngine: Initializing Engine";
    endless.resize(65537, 'x');
    tree.WriteFile(L"Saved\\Logs\\editor.log", endless);
    // The leading line feed ends the overlong line. Had its start been kept, the engine phase
    // would appear before the shader phase.
    steps = {Continue, Continue, [&] { AppendLog("\nLogShaderCompilers: Display: Compiling shader\n"); return Continue(); },
             Continue};
    EXPECT_EQ(Watch(logPath).outcome, EditorStartupOutcome::EditorEnded);
    EXPECT_EQ(Phases(), (std::vector<std::wstring>{Loading, L"Preparing rendering and shaders\u2026"}));
}

TEST_F(EditorStartupWatchTest, CancelEndsTheEditorWith1223)
{
    std::atomic<bool> cancel{false};
    // The flag is set during a pass, as it would be while the watch is waiting.
    steps = {Continue, [&] { cancel = true; return Continue(); }};
    EXPECT_EQ(Watch(L"", 0, &cancel).outcome, EditorStartupOutcome::Cancelled);
    // Termination is asynchronous, so the test waits for the process to be gone; until then the
    // exit code could still read as that of a running process.
    ASSERT_EQ(WaitForSingleObject(sleeper.hProcess, HelperStateLimitMs), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(sleeper.hProcess, &exitCode);
    // 1223 is the Windows error code ERROR_CANCELLED.
    EXPECT_EQ(exitCode, 1223u);
    EXPECT_EQ(Phases(), std::vector<std::wstring>{Loading});
}

TEST_F(EditorStartupWatchTest, AFailedWaitEndsTheEditorAndIsNeverItsEnd)
{
    // The error is set right before the return, because the watch has to report it in waitError as
    // it would after a real failed wait.
    steps = {Continue, [] {
                 SetLastError(ERROR_ACCESS_DENIED);
                 return WAIT_FAILED;
             }};
    const EditorStartupWatchResult result = Watch();
    // A separate outcome from EditorEnded: a failed wait says nothing about whether the process is
    // still alive, which is why the helper must be found terminated below.
    EXPECT_EQ(result.outcome, EditorStartupOutcome::WaitFailed);
    EXPECT_EQ(result.waitError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_EQ(WaitForSingleObject(sleeper.hProcess, HelperStateLimitMs), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(sleeper.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 1223u);
}
} // namespace
