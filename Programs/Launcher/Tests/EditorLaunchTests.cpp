/*
 * Tests the way from a prepared workspace to a running editor, first piece by piece and then end
 * to end with scripted helper programs. The piece tests call single functions with tables of
 * inputs and exact expected texts. The fixture places one test program where the launcher looks
 * for its tool and for the editor; script files beside each copy tell a run what to do, and record
 * files show what it was given. A test writes its scripts, then calls PrepareAndLaunchEditor or
 * RunLauncher, then reads the records and the shared LauncherState. A started editor stays in
 * state.editorProcess until WaitForStartedEditor fetches its exit code and clears the handle.
 */
#include "Launch/EditorLaunch.h"

#include "HostContext.h"
#include "LauncherJson.h"
#include "LauncherMain.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "Queries/ToolQueries.h"
#include "Work/WorkResult.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Exactly 36 characters: the prefix "mod." and 32 hexadecimal digits. The selection test cuts it
// to 35 to get an id that is one short.
const std::string ModId = "mod.0123456789abcdef0123456789abcdef";

TEST(EditorLaunchPieces, SelectionFileMustHoldExactlyThePreparedWorkspace)
{
    TempTree tree;
    // The blank and the non-ASCII letter make each case also check the way through UTF-8 and back.
    // The files have to exist, because a selection that names a missing project is refused.
    const std::string mod = WideToUtf8(tree.WriteFile(L"W\u00F6rk space\\Mod\\Mod.qvelproject"));
    const std::string sdk = WideToUtf8(tree.WriteFile(L"W\u00F6rk space\\SDK\\QuorvelSDK.uproject"));
    const std::string otherMod = WideToUtf8(tree.WriteFile(L"W\\Other.qvelproject"));
    // An empty expectedId means that the caller has not chosen a Mod, so a well-formed id in the
    // file is accepted; otherwise the two must match. Empty lines and lines that are not valid
    // UTF-8 do not count towards the three required lines. In the "4096 bytes" case the surplus
    // consists of empty lines only, so it is the size that gets the file refused.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* expectedId;
        bool ok;
    } cases[] = {
        {"LF lines", mod + "\n" + sdk + "\n" + ModId + "\n", ModId.c_str(), true},
        {"CR LF lines, empty lines, no id expected", "\n" + mod + "\r\n\r\n" + sdk + "\r\n" + ModId, "", true},
        {"invalid UTF-8 line skipped", mod + "\n\xff\xfe\n" + sdk + "\n" + ModId + "\n", "", true},
        {"id in other letter case", mod + "\n" + sdk + "\nMOD.0123456789abcdef0123456789abcdef\n", "", false},
        {"id differs from the chosen one", mod + "\n" + sdk + "\n" + ModId + "\n", "mod.ffffffffffffffffffffffffffffffff", false},
        {"id of 35 characters", mod + "\n" + sdk + "\n" + ModId.substr(0, 35) + "\n", "", false},
        {"wrong Mod project name", otherMod + "\n" + sdk + "\n" + ModId + "\n", "", false},
        {"missing SDK project", mod + "\n" + WideToUtf8(tree.Path(L"x\\QuorvelSDK.uproject")) + "\n" + ModId + "\n", "", false},
        {"four lines", mod + "\n" + sdk + "\n" + ModId + "\n" + ModId + "\n", "", false},
        {"two lines", mod + "\n" + sdk + "\n", "", false},
        {"20 bytes", std::string(20, 'a'), "", false},
        {"4096 bytes", mod + "\n" + sdk + "\n" + ModId + "\n" + std::string(4096, '\n'), "", false},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = tree.WriteFile(L"selection.txt", c.bytes);
        // A fresh object for each case, so that values read by an earlier case cannot satisfy the
        // checks below.
        PreparedSelection selection;
        EXPECT_EQ(ReadPreparedSelection(path, Utf8ToWide(c.expectedId), selection), c.ok) << c.name;
        // The fields are compared only after a success; what a refused file leaves in them is not
        // fixed by this test.
        if (c.ok)
        {
            EXPECT_EQ(selection.modProject, Utf8ToWide(mod)) << c.name;
            EXPECT_EQ(selection.sdkProject, Utf8ToWide(sdk)) << c.name;
            EXPECT_EQ(selection.modId, Utf8ToWide(ModId)) << c.name;
        }
    }
    // Just under the size limit is still read.
    std::string padded = mod + "\n" + sdk + "\n" + ModId + "\n";
    // The padding is line feeds, which only add empty lines, so the content still counts as three
    // lines and the size is the one thing under test.
    padded.resize(4095, '\n');
    PreparedSelection selection;
    EXPECT_TRUE(ReadPreparedSelection(tree.WriteFile(L"selection.txt", padded), L"", selection));
}

// The same state is filled in step by step, so each expected text shows what the newly set fields
// change. The comparisons are exact: order, blanks and quotes all count.
TEST(EditorLaunchPieces, PrepareArgumentsAndEditorCommandLine)
{
    LauncherState state;
    state.editorRoot = L"C:\\Ed";
    state.sdkFile = L"C:\\G\\G.qvsdk";
    state.modId = Utf8ToWide(ModId);
    // The three paths are, in order, the selection file, the progress file and the timing report,
    // as the expected text below shows.
    const PrepareCommandFiles files{L"C:\\T\\sel", L"C:\\T\\prog", L"C:\\T\\time"};
    EXPECT_EQ(BuildPrepareArguments(state, files),
              L"prepare --sdk \"C:\\G\\G.qvsdk\" --editor-root \"C:\\Ed\" --selection-file \"C:\\T\\sel\" --mod-id \"" +
                  state.modId + L"\" --progress-file \"C:\\T\\prog\" --timing-report \"C:\\T\\time\"");
    state.gameDirectory = L"C:\\G\\";
    // With a Mod file set, --mod-file takes the place of --mod-id, although state.modId still
    // holds its value.
    state.modFile = L"C:\\M\\m.umod";
    EXPECT_EQ(BuildPrepareArguments(state, files),
              L"prepare --sdk \"C:\\G\\G.qvsdk\" --editor-root \"C:\\Ed\" --selection-file \"C:\\T\\sel\" --game-root \"C:\\G\\\\\" "
              L"--mod-file \"C:\\M\\m.umod\" --progress-file \"C:\\T\\prog\" --timing-report \"C:\\T\\time\"");

    state.targetProject = L"C:\\W\\QuorvelSDK.uproject";
    state.modProject = L"C:\\W\\Mod.qvelproject";
    // Two arguments that break under naive quoting: one contains quotes, the other has a blank and
    // ends in a backslash.
    state.passThroughArgs = {L"-x=\"q\"", L"C:\\a b\\"};
    EditorCommandInputs inputs;
    inputs.culture = L"zh-Hans";
    inputs.ownLogFile = L"C:\\W\\Saved\\Logs\\l.log";
    const std::wstring line = BuildEditorCommandLine(state, inputs);
    // Pass-through arguments come after the launcher's own switches, but before the log file and
    // the session switch, which closes the line.
    EXPECT_EQ(line, L"\"C:\\Ed\\Engine\\Binaries\\Win64\\UnrealEditor.exe\" \"C:\\W\\QuorvelSDK.uproject\" \"-QuorvelGameDir=C:\\G\\\\\" "
                    L"-QuorvelSDKOffline \"-QuorvelSelectedMod=" + state.modId + L"\" \"-QuorvelProject=C:\\W\\Mod.qvelproject\" "
                    L"-NoSplash \"-culture=zh-Hans\" \"-x=\\\"q\\\"\" \"C:\\a b\\\\\" \"-ABSLOG=C:\\W\\Saved\\Logs\\l.log\" -QuorvelLauncherSession");
    // Splitting the line again must return the original arguments. Index 8 is the first
    // pass-through argument, after the program, the project and six switches.
    EXPECT_EQ(SplitCommandLine(line)[8], L"-x=\"q\"");
    EXPECT_EQ(SplitCommandLine(line)[9], L"C:\\a b\\");

    // Each switch is added only if the line does not hold it yet, and the comparison is
    // case-sensitive. Version 5.8 also gets -DDC=(Local), while 5.0 gets the path alone.
    const struct
    {
        const char* name;
        std::wstring line;
        const wchar_t* version;
        std::wstring expected;
    } cache[] = {
        {"5.0", L"e", L"5.0", L"e \"-LocalDataCachePath=C:\\D\""},
        {"5.8 adds the local DDC", L"e", L"5.8", L"e \"-LocalDataCachePath=C:\\D\" -DDC=(Local)"},
        {"given already", L"e -LocalDataCachePath=x -DDC=y", L"5.8", L"e -LocalDataCachePath=x -DDC=y"},
        {"other letter case is not the switch", L"e -localdatacachepath=x", L"5.0", L"e -localdatacachepath=x \"-LocalDataCachePath=C:\\D\""},
    };
    for (const auto& c : cache)
    {
        std::wstring commandLine = c.line;
        AppendDerivedDataCacheArguments(commandLine, L"C:\\D", c.version);
        EXPECT_EQ(commandLine, c.expected) << c.name;
    }
}

// Walks up the order of precedence: the fallback en, then the culture passed in, then
// state.culture, then a switch among the pass-through arguments.
TEST(EditorLaunchPieces, CultureAndLogChoices)
{
    const std::vector<EditorLanguage> languages = {{L"en", L"English"}, {L"de", L"Deutsch"}, {L"zh-Hans", L"中文"}};
    LauncherState state;
    EXPECT_EQ(ChooseEditorCulture(state, L"", languages), L"en");
    EXPECT_EQ(ChooseEditorCulture(state, L"de", languages), L"de");
    state.culture = L"zh-Hans";
    EXPECT_EQ(ChooseEditorCulture(state, L"de", languages), L"zh-Hans");
    state.passThroughArgs = {L"-CULTURE=de", L"-Language=en", L"-other"};
    // state.culture still holds zh-Hans here, so en shows that a pass-through switch outranks it.
    // Of the two language switches, the later one wins.
    EXPECT_EQ(ChooseEditorCulture(state, L"", languages), L"en");

    EXPECT_EQ(PassThroughLogFile(state), L"");
    // Again the later switch wins, in either letter case, and its path is normalized:
    // C:\L\..\two.log becomes C:\two.log.
    state.passThroughArgs = {L"-abslog=C:\\one.log", L"-ABSLOG=C:\\L\\..\\two.log"};
    EXPECT_EQ(PassThroughLogFile(state), L"C:\\two.log");
}

TEST(EditorLaunchPieces, AFailedFinalWaitGivesOne)
{
    PROCESS_INFORMATION editor = StartSleeper();
    const HANDLE process = editor.hProcess;
    HANDLE duplicate = nullptr;
    // WaitForStartedEditor clears the handle in the structure, so the test needs one of its own to
    // end the helper process afterwards.
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS);
    // Replaces the process wait with one that fails at once. The helper is still running at that
    // point, so the result 1 cannot be its exit code.
    SetEditorProcessWaitForTests([](HANDLE, DWORD) -> DWORD { return WAIT_FAILED; });
    EXPECT_EQ(WaitForStartedEditor(editor), 1);
    // The replacement applies beyond this test, so it has to be taken back before anything else
    // waits for an editor.
    SetEditorProcessWaitForTests(nullptr);
    EXPECT_EQ(editor.hProcess, nullptr);
    TerminateProcess(duplicate, 0);
    CloseHandle(duplicate);
}

// An installation with the scripted tool as QuorvelTool.exe and as UnrealEditor.exe, a game with
// its SDK file, and the prepared workspace the tool names (under a folder with a blank and a
// non-ASCII character).
class EditorLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected messages and phases are English, so the language must not depend on the
        // machine that runs the tests.
        SetUiLanguageFromCulture(L"en");
        LauncherTimeLimits limits;
        // Without a limit here, a slow machine cannot change the outcome by showing the startup
        // window late.
        limits.startupWindowReadyWaitMs = INFINITE;
        SetLauncherTimeLimitsForTests(limits);
        MakeBuiltinInstallation(tree, L"Editor");
        editorRoot = tree.Path(L"Editor");
        toolPath = InstallTestTool(tree.Path(L"Editor\\Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
        editorPath = InstallTestTool(tree.Path(L"Editor\\Engine\\Binaries\\Win64\\UnrealEditor.exe"));
        sdkFile = tree.WriteFile(L"Game\\Game.qvsdk", "sdk");
        modFile = tree.WriteFile(L"Mods\\My Mod.umod", "mod");
        modProject = tree.WriteFile(L"W\u00F6rk space\\Mod\\Mod.qvelproject");
        sdkProject = tree.WriteFile(L"W\u00F6rk space\\SDK\\QuorvelSDK.uproject");
        state.editorRoot = editorRoot;
        // The launch starts with the SDK file as its target. PrepareAndLaunchEditor moves it to
        // state.sdkFile and puts the workspace's project here, so a test that launches repeatedly
        // has to set it again.
        state.targetProject = sdkFile;
        state.culture = L"en";
        state.startupReportPath = tree.Path(L"startup.json");
        // The selection file is found from the editor root and outlives a launch, so it is removed
        // before and after each test.
        RemoveSelectionOf(editorRoot);
        // Set in the test process so that a child would inherit it by default; the first launch
        // test checks that the editor does not get it.
        SetEnvironmentVariableW(L"UE_SDKS_ROOT", L"C:\\old");
    }
    void TearDown() override
    {
        // Reached with a live handle when a test stopped before its own wait. The process is ended
        // first, because the wait that follows would otherwise last as long as the editor does.
        if (state.editorProcess.hProcess != nullptr)
        {
            TerminateProcess(state.editorProcess.hProcess, 0);
            WaitForStartedEditor(state.editorProcess);
        }
        RemoveSelectionOf(editorRoot);
        SetLauncherTimeLimitsForTests(LauncherTimeLimits{});
        // Handlers set by the tests capture local variables by reference, so none may stay
        // installed once the test body has returned.
        SetMessageBoxHandlerForTests(nullptr);
    }

    // Run 0 writes the script that serves whichever run comes next; a number from 1 up writes the
    // script for that run alone, for tests in which successive runs must behave differently.
    void ToolScript(const std::string& lines, int run = 0) const { WriteScript(toolPath, lines, run); }
    void EditorScript(const std::string& lines) const { WriteScript(editorPath, lines, 0); }
    static void WriteScript(const std::wstring& program, const std::string& lines, int run)
    {
        const std::wstring suffix = run == 0 ? L".script.txt" : L".script-" + std::to_wstring(run) + L".txt";
        // ASSERT_TRUE needs a function that returns void, and a failure leaves only this function:
        // the calling test goes on.
        ASSERT_TRUE(WriteFileBytes(program + suffix, lines));
    }
    static std::string Record(const std::wstring& program, int run)
    {
        return ReadWholeFile(program + L".record-" + std::to_wstring(run) + L".txt");
    }
    static std::vector<std::wstring> ArgumentsOf(const std::wstring& program, int run)
    {
        // The first line of a record is the command line as the program received it. Splitting it
        // gives the program path at index 0 and the tool's command, such as prepare, at index 1.
        const std::string record = Record(program, run);
        return SplitCommandLine(Utf8ToWide(record.substr(0, record.find('\n'))));
    }
    static bool Ran(const std::wstring& program, int run)
    {
        return IsExistingFile(program + L".record-" + std::to_wstring(run) + L".txt");
    }

    // A prepare run that reports one stage, names the workspace and succeeds with a cache hit.
    std::string PrepareScript(const std::string& reportedId = ModId) const
    {
        // Each write-arg step writes to the file that the launcher named after that switch, so the
        // script needs no fixed paths. The bars separate the three lines of the selection, since a
        // line feed would end the script step. The step line follows the progress report because
        // that stage has to be observed before the tool exits. A different reportedId gives a run
        // that succeeds but names an unsuitable selection.
        return "write-arg\t--progress-file\t{\"stage\":\"materialize\",\"cacheHit\":false}\n" + LockstepPolls::StepLine() +
               "write-arg\t--selection-file\t" + WideToUtf8(modProject) + "|" + WideToUtf8(sdkProject) + "|" + reportedId +
               "\nwrite-arg\t--timing-report\t{\"stages\":[{\"cacheHit\":false},{\"cacheHit\":true}]}\nexit\t0\n";
    }
    // An editor that logs its start-up, shows its main window and exits with 5 once the launcher
    // has closed its startup window.
    static std::string EditorShowsWindowScript()
    {
        // The wait matters for the result: if the editor left earlier, the watch could see it end
        // before it sees the window, and the launch would count as failed. Exit code 5 then shows
        // that the code comes from the editor and not from the launcher.
        return "log\tLogEngine: Initializing Engine\nlog\tStandalone Mod project X mounted from Y\nwindow\tUnrealWindow\t1024x700\n"
               "wait-gone\tQuorvelStartupProgress\nexit\t5\n";
    }

    JsonValue StartupReport() const { return ParseJsonDocument(ReadWholeFile(state.startupReportPath)); }
    static std::vector<std::wstring> Texts(const JsonValue& array)
    {
        std::vector<std::wstring> texts;
        for (const JsonValue& item : array.items)
        {
            texts.push_back(item.text);
        }
        return texts;
    }

    // Declared first, so it is destroyed last, after the other members.
    TempTree tree;
    // The two events are handed to LockstepPolls, which each test creates before it starts a
    // launch.
    TestEvent written;
    TestEvent advance;
    std::wstring editorRoot;
    std::wstring toolPath;
    std::wstring editorPath;
    std::wstring sdkFile;
    std::wstring modFile;
    std::wstring modProject;
    std::wstring sdkProject;
    LauncherState state;
};

TEST_F(EditorLaunchTest, ListsPreparesAndStartsTheEditorUntilItsMainWindowShows)
{
    const LockstepPolls polls(written, advance);
    state.modId = Utf8ToWide(ModId);
    // The second argument has quotes, a blank and a trailing backslash, so it checks the quoting
    // through a real process start and not just through the splitter.
    state.passThroughArgs = {L"-QuorvelHostEnvironment=developer", L"-Custom=\"a b\"\\"};
    // Only the id is known, so the launcher first asks the tool for its list and takes the Mod
    // file from the entry with that id. That makes the listing run 1 and prepare run 2.
    ToolScript("stdout\t{\"mods\":[{\"id\":\"" + ModId + "\",\"modProject\":" + WideToUtf8(WriteJsonString(modFile)) + "}]}\nexit\t0\n", 1);
    ToolScript(PrepareScript(), 2);
    EditorScript(EditorShowsWindowScript());

    std::wstring message;
    ASSERT_TRUE(PrepareAndLaunchEditor(state, message)) << WideToUtf8(message);
    EXPECT_TRUE(state.childStarted);
    EXPECT_EQ(state.modFile, modFile);
    EXPECT_EQ(state.modProject, modProject);
    // The target has changed from the SDK file to the project named by the selection file.
    EXPECT_EQ(state.targetProject, sdkProject);
    EXPECT_EQ(state.sdkFile, sdkFile);
    EXPECT_EQ(WaitForStartedEditor(state.editorProcess), 5);

    const std::vector<std::wstring> prepare = ArgumentsOf(toolPath, 2);
    ASSERT_GE(prepare.size(), 2u);
    EXPECT_EQ(prepare[1], L"prepare");
    const std::vector<std::wstring> editor = ArgumentsOf(editorPath, 1);
    // Nine arguments compared as a block, then the log file and the session switch. There is no
    // game directory switch, because state.gameDirectory is empty.
    ASSERT_EQ(editor.size(), 11u) << Record(editorPath, 1);
    const std::vector<std::wstring> expected = {editorPath, sdkProject, L"-QuorvelSDKOffline", L"-QuorvelSelectedMod=" + Utf8ToWide(ModId),
                                                L"-QuorvelProject=" + modProject, L"-NoSplash", L"-culture=en",
                                                L"-QuorvelHostEnvironment=developer", L"-Custom=\"a b\"\\"};
    EXPECT_EQ(std::vector<std::wstring>(editor.begin(), editor.begin() + 9), expected);
    const std::wstring logFolder = tree.Path(L"W\u00F6rk space\\SDK\\Saved\\Logs\\");
    // A search from position 0 that returns 0 means "starts with". The name holds the launcher's
    // process id; what follows it is left open.
    EXPECT_EQ(editor[9].rfind(L"-ABSLOG=" + logFolder + L"QuorvelLauncher-" + std::to_wstring(GetCurrentProcessId()) + L"-", 0), 0u)
        << WideToUtf8(editor[9]);
    EXPECT_EQ(editor[10], L"-QuorvelLauncherSession");
    const std::string record = Record(editorPath, 1);
    EXPECT_NE(record.find("\n" + WideToUtf8(editorRoot) + "\n"), std::string::npos) << "working folder";
    EXPECT_EQ(record.find("env:UE_SDKS_ROOT="), std::string::npos);

    const JsonValue report = StartupReport();
    // The first two texts belong to the prepare run: "Creating the SDK cache" comes from its
    // report of stage materialize without a cache hit. The last two come from the lines that the
    // scripted editor logs.
    EXPECT_EQ(Texts(report.Member(L"observedPhases")),
              (std::vector<std::wstring>{L"Checking the SDK and preparing the Mod workspace\u2026",
                                         L"Preparing local SDK files\u2026 \u00B7 Creating the SDK cache",
                                         L"Loading editor modules and the interface\u2026", L"Initializing the Editor engine\u2026",
                                         L"Selected Mod mounted; preparing the editing environment\u2026"}));
    EXPECT_EQ(report.Member(L"cacheHit").text, L"true");
    EXPECT_EQ(report.Member(L"cacheVerified").text, L"true");
    EXPECT_EQ(report.Member(L"editorCulture").text, L"en");
    EXPECT_TRUE(IsExistingFile(GetSelectionFilePath(editorRoot)));
}

TEST_F(EditorLaunchTest, FailuresBeforeTheEditorStarts)
{
    const LockstepPolls polls(written, advance);
    const std::string otherId = "mod.ffffffffffffffffffffffffffffffff";
    // An empty listing means that the Mod file is given, so prepare is already run 1; otherwise
    // run 1 is the listing and prepare would be run 2. The flag prepared tells whether that run
    // may have happened. In the second case the tool exits with 0, and the launch still fails on
    // the id it reported.
    const struct
    {
        const char* name;
        std::string listing;
        std::string prepare;
        std::wstring message;
        bool prepared;
    } cases[] = {
        {"Mod id not listed", "stdout\t{\"mods\":[{\"id\":\"" + otherId + "\",\"modProject\":\"C:\\\\x.umod\"}]}\nexit\t0\n", "",
         ToolQueryTexts::SourceNotFoundEnglish, false},
        {"selection id in other letter case", "", "stdout\tok\n" + PrepareScript("MOD.0123456789abcdef0123456789abcdef"),
         L"Mod workspace check failed. This Mod may not publish editable source, or its game/SDK Contract does not match. "
         L"Run QuorvelTool.exe prepare for details.",
         true},
        {"prepare failed", "", "stderr\tQV3630: the SDK does not match\nexit\t2\n", L"QV3630: the SDK does not match", true},
    };
    for (const auto& c : cases)
    {
        // Runs are numbered by the records already present. Deleting them makes each case start at
        // run 1 again, which the numbered scripts below rely on.
        for (int run = 1; Ran(toolPath, run); ++run)
        {
            DeleteFileW((toolPath + L".record-" + std::to_wstring(run) + L".txt").c_str());
        }
        state.modFile = c.listing.empty() ? modFile : L"";
        state.modId = Utf8ToWide(ModId);
        state.targetProject = sdkFile;
        ToolScript(c.listing.empty() ? c.prepare : c.listing, 1);
        ToolScript(c.prepare, 2);
        std::wstring message;
        EXPECT_FALSE(PrepareAndLaunchEditor(state, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(Ran(toolPath, c.listing.empty() ? 1 : 2), c.prepared) << c.name;
        EXPECT_FALSE(Ran(editorPath, 1)) << c.name;
        EXPECT_EQ(state.editorProcess.hProcess, nullptr) << c.name;
    }

    // Without an SDK nothing runs.
    state.targetProject.clear();
    std::wstring message;
    EXPECT_FALSE(PrepareAndLaunchEditor(state, message));
    EXPECT_EQ(message, L"Direct editing requires a matching .qvsdk file.");
}

// The editor logs one line and exits without showing a window, so the watch sees the process end
// first.
TEST_F(EditorLaunchTest, AnEditorThatEndsEarlyFailsWithItsCodeAndLog)
{
    const LockstepPolls polls(written, advance);
    state.modFile = modFile;
    ToolScript(PrepareScript());
    EditorScript("log\tLogEngine: Initializing Engine\nexit\t3\n");
    std::wstring message;
    EXPECT_FALSE(PrepareAndLaunchEditor(state, message));
    const std::wstring prefix = L"Editor startup failed (exit code 3). Check the startup log in Saved/Logs.\n";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << WideToUtf8(message);
    // What follows the prefix is the path of the log file, so the message is checked by opening
    // the file it names.
    EXPECT_EQ(ReadWholeFile(message.substr(prefix.size())), "LogEngine: Initializing Engine\r\n");
    EXPECT_FALSE(state.childStarted);
    EXPECT_EQ(state.editorProcess.hProcess, nullptr);
}

// The scripted editor shows no window and exits with 7. A watched launch would fail as in the test
// above; with -Unattended the launch succeeds and the code arrives through the later wait.
TEST_F(EditorLaunchTest, UnattendedSkipsTheWatchAndAGivenLogIsUsed)
{
    const LockstepPolls polls(written, advance);
    state.modFile = modFile;
    const std::wstring givenLog = tree.Path(L"given log.txt");
    state.passThroughArgs = {L"-abslog=" + givenLog, L"-Unattended"};
    ToolScript(PrepareScript());
    EditorScript("exit\t7\n");
    std::wstring message;
    ASSERT_TRUE(PrepareAndLaunchEditor(state, message)) << WideToUtf8(message);
    EXPECT_EQ(WaitForStartedEditor(state.editorProcess), 7);
    const std::vector<std::wstring> editor = ArgumentsOf(editorPath, 1);
    // One argument fewer than in the full launch: the given log switch takes the place of the
    // launcher's own -ABSLOG, so there is only one.
    ASSERT_EQ(editor.size(), 10u);
    EXPECT_EQ(editor[7], L"-abslog=" + givenLog);
    EXPECT_EQ(editor[8], L"-Unattended");
    EXPECT_EQ(editor[9], L"-QuorvelLauncherSession");
}

// Takes three tool runs: prepare fails with QV3648, resolve-source applies the answer, and prepare
// runs again.
TEST_F(EditorLaunchTest, AChangedSourceIsResolvedWhenTheAuthorSaysYes)
{
    const LockstepPolls polls(written, advance);
    state.modFile = modFile;
    int asked = 0;
    SetMessageBoxHandlerForTests([&asked](const std::wstring& text, const std::wstring& caption, UINT flags) {
        ++asked;
        EXPECT_EQ(caption, L"Mod source conflict");
        // MB_DEFBUTTON3 makes Cancel the default of the three buttons, so pressing Enter by habit
        // does not choose a side.
        EXPECT_EQ(flags, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3));
        EXPECT_NE(text.find(L"Yes: write the current workspace edits"), std::wstring::npos);
        return IDYES;
    });
    ToolScript("stderr\tQV3648: source changed outside the Editor (My Mod.umod)\nexit\t1\n", 1);
    ToolScript("exit\t0\n", 2);
    ToolScript(PrepareScript(), 3);
    EditorScript(EditorShowsWindowScript());
    std::wstring message;
    ASSERT_TRUE(PrepareAndLaunchEditor(state, message)) << WideToUtf8(message);
    EXPECT_EQ(asked, 1);
    // Yes stands for the workspace's edits, hence the resolution "workspace".
    EXPECT_EQ(ArgumentsOf(toolPath, 2), (std::vector<std::wstring>{toolPath, L"resolve-source", L"--sdk", sdkFile, L"--mod-file",
                                                                     modFile, L"--resolution", L"workspace"}));
    EXPECT_EQ(ArgumentsOf(toolPath, 3)[1], L"prepare");
    EXPECT_EQ(WaitForStartedEditor(state.editorProcess), 5);
}

TEST_F(EditorLaunchTest, DirectLaunchAndLauncherCheckThroughTheEntry)
{
    const LockstepPolls polls(written, advance);
    ToolScript(PrepareScript());
    EditorScript(EditorShowsWindowScript());
    const std::wstring launcher = L"\"" + editorRoot + L"\\QuorvelEditor.exe\"";
    // The entry waits for the editor and passes on its exit code, here the 5 from the script.
    EXPECT_EQ(RunLauncher(launcher + L" -sdk \"" + sdkFile + L"\" \"-QuorvelModFile=" + modFile + L"\"", editorRoot), 5);
    // No id was given on the command line, so this one comes from the selection file.
    EXPECT_EQ(ArgumentsOf(editorPath, 1)[3], L"-QuorvelSelectedMod=" + Utf8ToWide(ModId));

    // The launcher check asks "sdk-info" alone: its exit code decides.
    ToolScript("exit\t0\n");
    EXPECT_EQ(RunLauncher(launcher + L" -QuorvelLauncherCheck \"" + sdkFile + L"\"", editorRoot), 0);
    // The tool's own code is not passed on: 9 becomes 4.
    ToolScript("exit\t9\n");
    EXPECT_EQ(RunLauncher(launcher + L" -QuorvelLauncherCheck \"" + sdkFile + L"\"", editorRoot), 4);

    // A failed direct launch always shows its box and exits with 6.
    std::wstring shown;
    SetMessageBoxHandlerForTests([&shown](const std::wstring& text, const std::wstring&, UINT) {
        shown = text;
        return IDOK;
    });
    // The unnumbered script is replaced between calls, because the run number keeps rising within
    // this test.
    ToolScript("stderr\tQV3630: no\nexit\t2\n");
    EXPECT_EQ(RunLauncher(launcher + L" -sdk \"" + sdkFile + L"\" \"-QuorvelModFile=" + modFile + L"\"", editorRoot), 6);
    EXPECT_EQ(shown, L"QV3630: no");
}
} // namespace
