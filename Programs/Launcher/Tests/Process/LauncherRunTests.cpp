// Whole launcher runs in this process, with scripted message boxes and short time limits.
#include "LauncherMain.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherTestSupport.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Picker/PickerWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A message box the launcher asked for, recorded instead of shown.
struct ShownBox
{
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

// Runs the launcher inside the test process against a temporary editor root. Message boxes, time
// limits and OS languages are replaced through process-wide hooks, which TearDown resets even
// after a failed assertion. The picker event hook is not among them, so a test that sets it has to
// clear it itself.
class LauncherRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler captures this, so it must be gone before the fixture is destroyed; TearDown
        // removes it. Answering IDOK at once keeps an interactive run from waiting for a user.
        SetMessageBoxHandlerForTests([this](const std::wstring& text, const std::wstring& caption, UINT flags) {
            boxes.push_back({text, caption, flags});
            return IDOK;
        });
        root = tree.MakeDirectory(L"Editor");
        // A selection remembered for this root would change what a run without arguments finds, so
        // it is cleared before and after each test.
        RemoveSelectionOf(root);
    }
    void TearDown() override
    {
        RemoveSelectionOf(root);
        SetMessageBoxHandlerForTests(nullptr);
        SetLauncherTimeLimitsForTests(LauncherTimeLimits{});
        SetOsUiLanguagesForTests(nullptr);
    }

    // The file is plain text and could not start. That is enough for runs that end before an
    // editor is launched.
    void InstallEditor() const { tree.WriteFile(L"Editor\\Engine\\Binaries\\Win64\\UnrealEditor.exe", "editor"); }

    // Clears the recorded boxes first, so what a test counts afterwards belongs to its latest run.
    // An empty editorRoot stands for the fixture's own root.
    int Run(const std::wstring& arguments, const std::wstring& editorRoot = L"")
    {
        boxes.clear();
        return RunLauncher(L"QuorvelEditor.exe " + arguments, editorRoot.empty() ? root : editorRoot);
    }

    // Expects exactly one box, with the English error title and the error icon. The EXPECT macros
    // let the function continue, so an empty list returns early instead of reading boxes[0].
    std::wstring OnlyBoxText() const
    {
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.empty())
        {
            return L"";
        }
        EXPECT_EQ(boxes[0].caption, L"Quorvel launch error");
        EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
        return boxes[0].text;
    }

    // A named event lives as long as some handle to it is open. Once a run has returned, finding
    // the event therefore means that the launcher kept its handle.
    static bool LauncherEventExists()
    {
        const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, LauncherEventName);
        if (event != nullptr)
        {
            CloseHandle(event);
        }
        return event != nullptr;
    }

    TempTree tree;
    std::wstring root;
    std::vector<ShownBox> boxes;
};

// Stands in for another running instance by keeping a named event in existence until the end of
// the scope. The event is never signalled; its existence is what counts.
struct HeldEvent
{
    HANDLE value;
    explicit HeldEvent(const wchar_t* name) : value(CreateEventW(nullptr, TRUE, FALSE, name)) {}
    ~HeldEvent() { CloseHandle(value); }
};

const wchar_t* const StillClosingText =
    L"The previous editing session is still closing. Finish saving and close it before retrying.";
} // namespace

// The SDK file exists and is named in the same command line, yet the .uproject argument decides
// the outcome.
TEST_F(LauncherRunTest, EngineProjectArgumentIsRefusedEvenWithAnSdk)
{
    InstallEditor();
    const std::wstring sdk = tree.WriteFile(L"G\\G.qvsdk", "sdk");
    EXPECT_EQ(Run(L"\"-sdk=" + sdk + L"\" C:\\Projects\\Game.uproject"), 3);
    EXPECT_EQ(OnlyBoxText(), L"QV4300: Select a .qvsdk file. UE project SDK loading has been removed.");
}

// No editor is installed here, and a missing editor would give 2. Getting 3 shows that the
// configuration is judged first. The launcher check returns the same code as the interactive run
// but shows no box.
TEST_F(LauncherRunTest, BadHostConfigurationEndsTheRun)
{
    tree.WriteFile(L"Editor\\QuorvelUpdate.config.json", R"({"schemaVersion":2})");
    EXPECT_EQ(Run(L""), 3);
    EXPECT_EQ(OnlyBoxText(), L"Invalid local QuorvelUpdate.config.json");
    EXPECT_EQ(Run(L"-QuorvelLauncherCheck"), 3);
    EXPECT_TRUE(boxes.empty());
    // The instance check never reads the configuration.
    EXPECT_EQ(Run(L"-QuorvelInstanceCheck"), 0);
}

// Each failure has its own exit code and none may show a box. The rows also fix an order: a
// non-ASCII root gives 8 although the SDK it names is missing, and the SDK that gives 4 on a
// normal host gives 0 on an empty one because it is dropped.
TEST_F(LauncherRunTest, LauncherCheckExitCodes)
{
    tree.WriteFile(L"Games\\NoSdk\\readme.txt", "no sdk here");
    const std::wstring sdk = tree.WriteFile(L"Games\\G\\G.qvsdk", "sdk");
    // A second installation whose path holds a non-ASCII letter. It has its own editor file, so a
    // missing editor cannot be the reason for its result.
    TempTree unicode;
    const std::wstring unicodeRoot = unicode.MakeDirectory(L"\u00C9diteur");
    unicode.WriteFile(L"\u00C9diteur\\Engine\\Binaries\\Win64\\UnrealEditor.exe", "editor");
    InstallEditor();
    const struct
    {
        const char* name;
        std::wstring arguments;
        std::wstring editorRoot;
        int exitCode;
    } cases[] = {
        {"editor missing", L"-QuorvelLauncherCheck", tree.MakeDirectory(L"Bare"), 2},
        {"non-ascii installation before any SDK check", L"-QuorvelLauncherCheck -sdk=missing.qvsdk", unicodeRoot, 8},
        {"nothing chosen", L"-QuorvelLauncherCheck", L"", 3},
        {"nothing chosen on an empty host", L"-QuorvelLauncherCheck -QuorvelEmptyHost", L"", 0},
        {"empty host drops the SDK", L"-QuorvelEmptyHost -QuorvelLauncherCheck \"-sdk=" + sdk + L"\"", L"", 0},
        {"game directory without an SDK", L"-QuorvelLauncherCheck \"-QuorvelGameDir=" + tree.Path(L"Games\\NoSdk") + L"\"", L"", 3},
        // The SDK check through the tool is not part of this build: the check fails, never passes.
        {"valid SDK", L"-QuorvelLauncherCheck \"-sdk=" + sdk + L"\"", L"", 4},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(Run(testCase.arguments, testCase.editorRoot), testCase.exitCode) << testCase.name;
        EXPECT_TRUE(boxes.empty()) << testCase.name;
        EXPECT_FALSE(LauncherEventExists()) << testCase.name;
    }
}

TEST_F(LauncherRunTest, InteractiveFailuresShowOneBoxAndReleaseTheEvent)
{
    SetUiLanguageFromCulture(L"en");
    TempTree unicode;
    const std::wstring unicodeRoot = unicode.MakeDirectory(L"\u00C9diteur");
    unicode.WriteFile(L"\u00C9diteur\\Engine\\Binaries\\Win64\\UnrealEditor.exe", "editor");
    tree.WriteFile(L"Games\\NoSdk\\readme.txt", "no sdk here");
    const std::wstring sdk = tree.WriteFile(L"Games\\G\\G.qvsdk", "sdk");
    const struct
    {
        const char* name;
        std::wstring arguments;
        // Installs the editor before the row runs. The file stays in place, so the row that
        // expects a missing editor has to come earlier, and the picker and direct launch runs
        // after the loop rely on it.
        bool editor;
        std::wstring editorRoot;
        int exitCode;
        const wchar_t* text;
    } cases[] = {
        {"editor missing", L"", false, L"", 2, L"The official Unreal Editor was not found in this Quorvel package."},
        {"non-ascii installation", L"", false, unicodeRoot, 8, L"Install the Quorvel Editor in a path that uses ASCII characters only."},
        {"no SDK in the game directory", L"\"-QuorvelGameDir=" + tree.Path(L"Games\\NoSdk") + L"\"", true, L"", 3,
         L"QV4300: Select the matching .qvsdk file or the game directory containing its SDK."},
    };
    for (const auto& testCase : cases)
    {
        if (testCase.editor)
        {
            InstallEditor();
        }
        EXPECT_EQ(Run(testCase.arguments, testCase.editorRoot), testCase.exitCode) << testCase.name;
        EXPECT_EQ(OnlyBoxText(), testCase.text) << testCase.name;
        EXPECT_FALSE(LauncherEventExists()) << testCase.name;
    }

    // Without a host the picker opens; closed at once, the run ends with 0 and no further box.
    SetPickerEventHookForTests([](PickerEvent event, LauncherState& state) {
        if (event == PickerEvent::Created)
        {
            // Posted, not sent, so the Created hook returns before the window handles the close.
            PostMessageW(state.pickerWindow, WM_CLOSE, 0, 0);
        }
    });
    EXPECT_EQ(Run(L"-QuorvelEmptyHost \"-sdk=" + sdk + L"\""), 0) << "picker";
    SetPickerEventHookForTests(nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(LauncherEventExists());
    // A direct launch whose tool is missing fails with one box, never with success.
    EXPECT_EQ(Run(L"\"-sdk=" + sdk + L"\" -QuorvelSelectedMod=mod.0123456789abcdef0123456789abcdef"), 6) << "direct launch";
    EXPECT_EQ(boxes.size(), 1u);
}

// Either event alone must be enough to refuse a run: the interactive start with one box, the
// instance check with the same code 9 and no box.
TEST_F(LauncherRunTest, SingleInstanceRuleRefusesWhileEitherEventIsHeld)
{
    InstallEditor();
    for (const wchar_t* name : {LauncherEventName, EditorEventName})
    {
        // Released at the end of each pass, so the second pass tests the editor's event without
        // the launcher's still being held.
        HeldEvent held(name);
        EXPECT_EQ(Run(L"-QuorvelEmptyHost"), 9);
        EXPECT_EQ(OnlyBoxText(), L"QV1830: A Mod editor is already open. Close it before opening another.");
        EXPECT_EQ(Run(L"-QuorvelInstanceCheck"), 9);
        EXPECT_TRUE(boxes.empty());
        // The launcher check holds no event and ignores the rule.
        EXPECT_EQ(Run(L"-QuorvelLauncherCheck -QuorvelEmptyHost"), 0);
    }
}

TEST_F(LauncherRunTest, WithoutASavedCultureTextsFollowTheOsLanguage)
{
    // No engine, so no settings file and no saved culture: a Chinese user reads Chinese...
    SetOsUiLanguagesForTests([] { return OsUiLanguages{{L"zh-CN"}, 0}; });
    // No editor is installed, yet the result is 3 and not 2: the project argument is refused
    // before the editor is looked for.
    EXPECT_EQ(Run(L"Game.uproject"), 3);
    // OnlyBoxText expects the English title, so the Chinese box is compared by hand.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LauncherTexts::ProjectRefusedChinese);
    EXPECT_EQ(boxes[0].caption, LauncherTexts::ErrorTitleChinese);

    // ...until a culture is chosen.
    EXPECT_EQ(Run(L"-QuorvelPickerPreviewLanguage=en Game.uproject"), 3);
    EXPECT_EQ(OnlyBoxText(), LauncherTexts::ProjectRefusedEnglish);
}

TEST_F(LauncherRunTest, WaitsForAClosingEditor)
{
    // Limits of nothing: the launcher looks once at the editor and the event and then decides.
    LauncherTimeLimits limits;
    limits.closingEditorWaitMs = 0;
    limits.launcherEventWaitMs = 0;
    SetLauncherTimeLimitsForTests(limits);
    InstallEditor();

    // Names the test process itself, which cannot end while the run is going on, so the wait has
    // to fail.
    EXPECT_EQ(Run(L"-QuorvelWaitForEditorPid=" + std::to_wstring(GetCurrentProcessId())), 9);
    EXPECT_EQ(OnlyBoxText(), StillClosingText);

    // An editor that does not end within the limit.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION sleeper{};
    // CreateProcessW may write into its command line buffer, so this string must not be const.
    std::wstring command = L"\"" + BuiltProgramPath(L"LauncherTestTool.exe") + L"\" --sleep";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &sleeper));
    // The id stays bound to this process while sleeper.hProcess is open, even after the process
    // has ended. The later runs can therefore name it without meeting a reused id.
    const std::wstring waitArgument = L"-QuorvelWaitForEditorPid=" + std::to_wstring(sleeper.dwProcessId);
    EXPECT_EQ(Run(L"-QuorvelLauncherCheck -QuorvelEmptyHost " + waitArgument), 9);
    EXPECT_TRUE(boxes.empty()) << "a silent run showed a box";

    // Once the editor has ended, the run goes on...
    TerminateProcess(sleeper.hProcess, 0);
    // TerminateProcess only starts the ending, so the next run must wait until the process handle
    // is signalled.
    ASSERT_EQ(WaitForSingleObject(sleeper.hProcess, HelperStateLimitMs), WAIT_OBJECT_0);
    EXPECT_EQ(Run(L"-QuorvelLauncherCheck -QuorvelEmptyHost " + waitArgument), 0);
    // ...unless another launcher still holds its event past the deadline.
    {
        // Without the wait argument the same check returns 0 while this event is held, as
        // SingleInstanceRuleRefusesWhileEitherEventIsHeld shows. Asking to wait for an editor
        // makes the event count.
        HeldEvent held(LauncherEventName);
        EXPECT_EQ(Run(L"-QuorvelLauncherCheck -QuorvelEmptyHost " + waitArgument), 9);
    }
    CloseHandle(sleeper.hThread);
    CloseHandle(sleeper.hProcess);
}

TEST_F(LauncherRunTest, HostContextReportCarriesTheConfiguredEnvironment)
{
    MakeGameProject(tree, L"Game", L"Game");
    // In the raw string the two backslashes are JSON's escape for one, so the value is ..\Game.
    // Taken from the Editor folder that leads to the tree's Game folder, which the report must
    // give as a full path. The "auto" environment comes out as "developer" for this project.
    tree.WriteFile(L"Editor\\QuorvelUpdate.config.json", R"({"schemaVersion":1,"environment":"auto","gameDirectory":"..\\Game"})");
    const std::wstring report = tree.Path(L"report.json");
    EXPECT_EQ(Run(L"-QuorvelResolveHostContext \"-QuorvelHostContextReport=" + report + L"\""), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadWholeFile(report), "{\"game\":" + Utf16ToUtf8(WriteJsonString(tree.Path(L"Game"))) +
                                         ",\"sdk\":\"\",\"environment\":\"developer\"}");
    // The expected text above is itself built with WriteJsonString, so a mistake in its escaping
    // could pass there. This literal is independent of it: two backslashes, Game and a quote.
    EXPECT_NE(ReadWholeFile(report).find("\\\\Game\""), std::string::npos) << "backslashes must be escaped";
}

TEST_F(LauncherRunTest, FindsTheEditorThatStartedIt)
{
    // The scripted stand-in, installed as this root's engine editor, starts a probe that asks the
    // launcher's lookup who its parent is.
    const std::wstring editor = InstallTestTool(tree.Path(L"Editor\\Engine\\Binaries\\Win64\\UnrealEditor.exe"));
    const std::wstring found = tree.Path(L"found.txt");
    const std::wstring editorPid = tree.Path(L"editor.pid");
    const std::wstring probe = L"\"" + BuiltProgramPath(L"LauncherTestParentProbe.exe") + L"\" \"" + root + L"\" \"" + found + L"\"";
    ASSERT_TRUE(WriteFileBytes(editor + L".script.txt", "pid\t" + Utf16ToUtf8(editorPid) + "\nrun\t" +
                                                            Utf16ToUtf8(tree.Path(L"probe.exit")) + "\t" + Utf16ToUtf8(probe) + "\n"));
    ASSERT_EQ(RunProgram(L"\"" + editor + L"\""), 0);
    EXPECT_EQ(ReadWholeFile(tree.Path(L"probe.exit")), "0");
    EXPECT_EQ(ReadWholeFile(found), ReadWholeFile(editorPid));
    // The probe writes 0 when it finds no parent editor, so two equal files holding 0 would prove
    // nothing.
    EXPECT_NE(ReadWholeFile(found), "0");

    // Started by anything else, there is no parent editor.
    ASSERT_EQ(RunProgram(probe), 0);
    EXPECT_EQ(ReadWholeFile(found), "0");
}
