#include "ToolRunner.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// An editor installation in the development layout whose QuorvelTool.exe is the scripted stand-in.
class ToolRunnerTest : public ::testing::Test
{
protected:
    // The language is fixed first because the tests compare messages with their exact English
    // text. Script and record names are later formed by appending suffixes to toolPath.
    void SetUp() override
    {
        SetUiLanguageFromCulture(L"en");
        toolPath = InstallTestTool(tree.Path(L"Plugins\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
    }
    // The replaced wait functions reach locals of their test through static pointers, so leaving
    // one installed would let a later test follow a pointer to an object that is gone.
    void TearDown() override
    {
        SetLauncherTimeLimitsForTests(LauncherTimeLimits{});
        SetToolProcessWaitForTests(nullptr);
        SetMessageBoxHandlerForTests(nullptr);
    }

    // Lines of the script; run 0 is the script of every run without its own.
    void Script(const std::string& lines, int run = 0) const
    {
        // Run 2 reads "QuorvelTool.exe.script-2.txt", while run 0 stands for the unnumbered
        // "QuorvelTool.exe.script.txt".
        const std::wstring suffix = run == 0 ? L".script.txt" : L".script-" + std::to_wstring(run) + L".txt";
        WriteFileIn(toolPath + suffix, lines);
    }
    // ASSERT_TRUE can only be used in a function returning void. A failed write is recorded as a
    // test failure but leaves only this helper, so the calling test goes on.
    static void WriteFileIn(const std::wstring& path, const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(path, bytes)); }

    std::string Record(int run) const { return ReadWholeFile(toolPath + L".record-" + std::to_wstring(run) + L".txt"); }
    // Steps over index line ends and returns the text up to the next one. For the record "a\nb\n"
    // and index 1, the first line end is at 0 + 1, start becomes 2, and one character, "b", is
    // returned. An index past the last line gives an empty string, and a last line without a line
    // end is returned whole.
    std::string RecordLine(int run, std::size_t index) const
    {
        const std::string record = Record(run);
        std::size_t start = 0;
        for (std::size_t i = 0; i < index && start != std::string::npos; ++i)
        {
            start = record.find('\n', start);
            start = start == std::string::npos ? start : start + 1;
        }
        return start == std::string::npos ? std::string() : record.substr(start, record.find('\n', start) - start);
    }
    bool Ran(int run) const { return IsExistingFile(toolPath + L".record-" + std::to_wstring(run) + L".txt"); }

    // Only the root is handed over, not toolPath, so each call also exercises how the runner finds
    // the tool below the editor root.
    ToolRunResult Run(const std::wstring& arguments = L"sdk-info", const std::atomic<bool>* cancel = nullptr,
                      const std::wstring& progress = L"", const ToolProgressCallback& onProgress = nullptr,
                      const std::wstring& timing = L"") const
    {
        return RunToolProcess(tree.Root(), arguments, cancel, progress, onProgress, timing);
    }

    // Scripts are written as UTF-8 bytes, so a path has to be converted before it goes into one.
    std::string PathUtf8(const std::wstring& relative) const { return Utf16ToUtf8(tree.Path(relative)); }

    TempTree tree;
    std::wstring toolPath;
};

// Waits up to the given time for the process to end. An id that can't be opened counts as ended,
// because a process that is gone can no longer be opened. Callers therefore have to rule out id 0
// first: it can't be opened either and would pass as an ended process.
bool ProcessEnds(DWORD processId, DWORD milliseconds)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr)
    {
        return true;
    }
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// An empty file gives 0, which the callers treat as "never written" because no started process has
// that id. Other content has to begin with a decimal number, since std::stoul throws otherwise.
DWORD ReadProcessId(const std::wstring& file)
{
    const std::string text = ReadWholeFile(file);
    return text.empty() ? 0 : static_cast<DWORD>(std::stoul(text));
}

} // namespace

// An empty game root leaves the option out. A game root ending in a backslash gets that backslash
// doubled, because a single one before the closing quote would escape the quote and pull the
// following text into the argument.
TEST(ToolRunnerArguments, TargetArgumentsQuoteTheSdkAndTheGameRoot)
{
    EXPECT_EQ(BuildToolTargetArgs(L"C:\\G\\G.qvsdk", L""), L" --sdk \"C:\\G\\G.qvsdk\"");
    EXPECT_EQ(BuildToolTargetArgs(L"C:\\G\\G.qvsdk", L"C:\\G\\"), L" --sdk \"C:\\G\\G.qvsdk\" --game-root \"C:\\G\\\\\"");
}

// Stage names are matched with their case: "complete" has a text of its own, while "Complete" and
// the empty name fall back to the general "Preparing the Mod" text.
TEST(ToolRunnerArguments, MapsStagesToStatusTexts)
{
    // This test doesn't use the fixture, so it has to choose the language itself.
    SetUiLanguageFromCulture(L"en");
    const struct
    {
        const wchar_t* stage;
        const wchar_t* text;
    } cases[] = {
        {L"sdkMetadata", L"Reading SDK metadata\u2026"},
        {L"sdkVerify", L"Verifying SDK payload integrity\u2026"},
        {L"sdkHash", L"Computing the SDK content revision\u2026"},
        {L"cacheVerify", L"Verifying the local SDK cache\u2026"},
        {L"materialize", L"Preparing local SDK files\u2026"},
        {L"sourceInspect", L"Verifying the Mod source\u2026"},
        {L"workspacePrepare", L"Preparing the Mod workspace\u2026"},
        {L"pluginsApply", L"Applying SDK plugins\u2026"},
        {L"complete", L"Workspace preparation complete\u2026"},
        {L"Complete", L"Preparing the Mod\u2026"},
        {L"", L"Preparing the Mod\u2026"},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(MapToolStage(testCase.stage), testCase.text) << Utf16ToUtf8(testCase.stage);
    }
}

// The flag is set before the call, so the runner has to notice it before it creates a process; the
// missing record file shows that it did.
TEST_F(ToolRunnerTest, CancelBeforeTheStartRunsNothing)
{
    std::atomic<bool> cancel{true};
    const ToolRunResult result = Run(L"sdk-info", &cancel);
    EXPECT_EQ(result.ExitCode, 1223);
    EXPECT_EQ(result.Message, L"Operation cancelled.");
    EXPECT_FALSE(Ran(1));
}

TEST_F(ToolRunnerTest, MissingToolIsReported)
{
    // SetUp has just installed the tool, so it is removed again to get an otherwise complete
    // installation.
    DeleteFileW(toolPath.c_str());
    const ToolRunResult result = Run();
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Message, L"QV4210: QuorvelTool.exe is missing. Repair the Mod Editor installation.");

    // An incomplete built-in layout gives no tool path at all: also reported as missing.
    tree.WriteFile(L"Engine\\Quorvel\\AuthoringLayout.json", "{}");
    EXPECT_EQ(Run().Message, L"QV4210: QuorvelTool.exe is missing. Repair the Mod Editor installation.");
}

// Pins the order in which a failure text is chosen: standard error, then standard output, then a
// general sentence with the exit code. The code is kept signed in the result but printed unsigned,
// so -1 appears as 4294967295. Error bytes 41 FF 42 aren't valid UTF-8, so the whole text is
// dropped in favour of standard output. A text of 10000 characters is cut to 8192. Success leaves
// the message empty.
TEST_F(ToolRunnerTest, ExitCodesAndFailureTexts)
{
    const struct
    {
        const char* name;
        std::string script;
        std::int32_t exitCode;
        std::wstring message;
        std::string output;
    } cases[] = {
        {"success keeps output exactly", "stdout\t{\"ok\":true}\nexit\t0\n", 0, L"", "{\"ok\":true}"},
        {"silent failure", "exit\t3\n", 3, L"QuorvelTool failed (exit code 3).", ""},
        {"negative code in unsigned decimal", "exit\t-1\n", -1, L"QuorvelTool failed (exit code 4294967295).", ""},
        {"standard error wins", "stdout\tout\nstderr\tQV9000: bad \u00FC\nexit\t2\n", 2, L"QV9000: bad \u00FC", "out"},
        {"standard output when no error text", "stdout\tonly output\nexit\t4\n", 4, L"only output", "only output"},
        {"invalid utf-8 error text counts as empty", "stdout\tfallback\nstderr-hex\t41FF42\nexit\t5\n", 5, L"fallback", "fallback"},
        {"long failure text is cut", "fill-stderr\t10000\tx\nexit\t6\n", 6, std::wstring(8192, L'x'), ""},
    };
    int run = 0;
    for (const auto& testCase : cases)
    {
        // The cases share one installation, so the n-th case is the n-th run and needs the script
        // with that number.
        Script(testCase.script, ++run);
        const ToolRunResult result = Run();
        EXPECT_EQ(result.ExitCode, testCase.exitCode) << testCase.name;
        EXPECT_EQ(result.Message, testCase.message) << testCase.name;
        EXPECT_EQ(result.Output, testCase.output) << testCase.name;
        // No timing report is asked for here, and -1 is the value for "not known".
        EXPECT_EQ(result.CacheHit, -1) << testCase.name;
    }
}

// The cap is 8388608 bytes (8 * 1024 * 1024) and is inclusive: exactly that many come back whole,
// while one more gives an empty output instead of a truncated one that a reader could mistake for
// complete.
TEST_F(ToolRunnerTest, OutputOverItsCapIsEmptyAndNeverCut)
{
    Script("fill-stdout\t8388609\ty\nexit\t0\n", 1);
    EXPECT_EQ(Run().Output, "");
    Script("fill-stdout\t8388608\ty\nexit\t0\n", 2);
    EXPECT_EQ(Run().Output.size(), 8388608u);
}

TEST_F(ToolRunnerTest, StartsTheToolHiddenInTheEditorRootWithItsOwnFiles)
{
    Script("exit\t0\n");
    // Set in the test process itself, so the tool can only show it if the environment was
    // inherited.
    ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVEL_LAUNCHER_TEST_MARK", L"inherited"));
    const std::wstring arguments = L"sdk-preview" + BuildToolTargetArgs(tree.Path(L"My Game\\G.qvsdk"), tree.Path(L"My Game\\"));
    ASSERT_EQ(Run(arguments).ExitCode, 0);
    // The record starts with the command line, then the working directory, then one line for each
    // of the two output files.
    EXPECT_EQ(RecordLine(1, 0), Utf16ToUtf8(QuoteArgument(toolPath) + L" " + arguments));
    EXPECT_EQ(RecordLine(1, 1), Utf16ToUtf8(tree.Root()));
    // The line ends on both sides make this match a whole line of the record, not part of a longer
    // name or value.
    EXPECT_NE(Record(1).find("\nenv:QUORVEL_LAUNCHER_TEST_MARK=inherited\n"), std::string::npos)
        << "the tool must run in the launcher's own environment";
    // Standard output and error went to two temporary files that are gone after the run.
    const std::string out = RecordLine(1, 2);
    const std::string err = RecordLine(1, 3);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. It has to hold before the prefix is cut off below.
    ASSERT_EQ(out.rfind("stdout-file:", 0), 0u);
    ASSERT_EQ(err.rfind("stderr-file:", 0), 0u);
    // Both prefixes are 12 characters long, so substr(12) is the path that the tool saw behind its
    // handle.
    if (out.size() > 12 && err.size() > 12)
    {
        EXPECT_NE(out.find("QVL"), std::string::npos) << out;
        // With one shared file the two streams would mix, and a failure text could no longer be
        // told from normal output.
        EXPECT_NE(out.substr(12), err.substr(12));
        EXPECT_FALSE(IsExistingFile(Utf8ToUtf16(out.substr(12))));
        EXPECT_FALSE(IsExistingFile(Utf8ToUtf16(err.substr(12))));
    }
}

// Four versions of the progress file give two statuses. The first doesn't parse and is skipped,
// the second is reported, the third has the same content and stays silent, and the fourth is
// reported with the general text because its stage is unknown. The fourth also shows that the
// string "true" counts as a cache hit like the boolean.
TEST_F(ToolRunnerTest, FollowsTheProgressFileOncePerChange)
{
    const TestEvent written;
    const TestEvent advance;
    const LockstepPolls polls(written, advance);
    // A step line follows each progress write, because a version that is overwritten before the
    // runner polls would never be seen.
    const std::string step = LockstepPolls::StepLine();
    const std::string progress = PathUtf8(L"progress.json");
    const std::string timing = PathUtf8(L"timing.json");
    Script("write\t" + progress + "\t{\"stage\":\n" + step +                 // does not parse: skipped
           "write\t" + progress + "\t{\"stage\":\"materialize\",\"cacheHit\":false}\n" + step +
           "write\t" + progress + "\t{\"stage\":\"materialize\",\"cacheHit\":false}\n" + step +
           "write\t" + progress + "\t{\"stage\":\"unknownStage\",\"cacheHit\":\"true\"}\n" + step +
           "write\t" + timing + "\t{\"stages\":[{\"cacheHit\":true},{\"name\":\"x\"},{\"cacheHit\":false}]}\n" +
           "exit\t0\n");
    std::vector<std::wstring> statuses;
    const ToolRunResult result = Run(L"prepare", nullptr, tree.Path(L"progress.json"),
                                     [&statuses](const std::wstring& status) { statuses.push_back(status); },
                                     tree.Path(L"timing.json"));
    EXPECT_EQ(result.ExitCode, 0);
    const std::vector<std::wstring> expected = {
        L"Preparing local SDK files\u2026 \u00B7 Creating the SDK cache",
        L"Preparing the Mod\u2026 \u00B7 SDK cache hit, verifying",
    };
    // Comparing the whole list also fails on a repeated or an additional status, not just on a
    // missing one.
    EXPECT_EQ(statuses, expected);
    // The timing report's last stage that says true or false decides.
    EXPECT_EQ(result.CacheHit, 0);
}

// Without a cacheHit entry the status is the bare stage text with no cache suffix. A timing report
// that isn't JSON leaves CacheHit at -1, the same as having no report, and doesn't stop the run
// from returning.
TEST_F(ToolRunnerTest, UnknownStageWithoutCacheFactsAndBadTimingReport)
{
    const TestEvent written;
    const TestEvent advance;
    const LockstepPolls polls(written, advance);
    const std::string progress = PathUtf8(L"progress.json");
    Script("write\t" + progress + "\t{\"stage\":\"nope\"}\n" + LockstepPolls::StepLine() + "write\t" + PathUtf8(L"timing.json") +
           "\tnot json\nexit\t0\n");
    std::vector<std::wstring> statuses;
    const ToolRunResult result = Run(L"prepare", nullptr, tree.Path(L"progress.json"),
                                     [&statuses](const std::wstring& status) { statuses.push_back(status); },
                                     tree.Path(L"timing.json"));
    EXPECT_EQ(statuses, std::vector<std::wstring>{L"Preparing the Mod\u2026"});
    EXPECT_EQ(result.CacheHit, -1);
}

// The order in the script matters: the child's id is written before the event is signalled, so the
// canceller finds the file filled. The tool then hangs, which leaves cancelling as the way for the
// run to end.
TEST_F(ToolRunnerTest, CancelEndsTheToolAndEveryProcessItStarted)
{
    const std::wstring pidFile = tree.Path(L"grandchild.pid");
    const TestEvent spawned;
    Script("spawn-sleeper\t" + Utf16ToUtf8(pidFile) + "\nsignal\t" + Utf16ToUtf8(spawned.Name()) + "\nhang\n");
    std::atomic<bool> cancel{false};
    DWORD grandchild = 0;
    // Run blocks this thread until the tool is finished, so the cancel has to come from another
    // one.
    std::thread canceller([&] {
        if (spawned.WaitUntilSet())
        {
            grandchild = ReadProcessId(pidFile);
        }
        // Set even when the event never came; otherwise the run would go on waiting for a hanging
        // tool and the test would not get to its checks.
        cancel = true;
    });
    const ToolRunResult result = Run(L"prepare", &cancel);
    // Joining before grandchild is read makes the other thread's write visible here without a
    // lock.
    canceller.join();
    EXPECT_EQ(result.ExitCode, 1223);
    EXPECT_EQ(result.Message, L"Operation cancelled.");
    // ProcessEnds would report id 0 as ended, so without this check a child that never started
    // would pass.
    ASSERT_NE(grandchild, 0u) << "the tool did not start its child";
    EXPECT_TRUE(ProcessEnds(grandchild, HelperStateLimitMs)) << "the tool's child outlived the run";
}

TEST_F(ToolRunnerTest, TimeLimitEndsTheTool)
{
    // A limit of nothing is over at the first poll, while the tool still hangs.
    LauncherTimeLimits limits;
    limits.toolRunMs = 0;
    SetLauncherTimeLimitsForTests(limits);
    Script("hang\n");
    const ToolRunResult result = Run();
    // A timeout shares its exit code with a cancel; only the message tells the two apart.
    EXPECT_EQ(result.ExitCode, 1223);
    EXPECT_EQ(result.Message, L"Preparation timed out. Retry or check the tool log.");
}

// A process that is still running reports the code STILL_ACTIVE (259), which must not be passed on
// as the tool's result. A failed wait has to give exit code 1 with the Windows error in the text,
// and the hanging tool still has to be ended.
TEST_F(ToolRunnerTest, FailedWaitIsAFailedRunNotTheStillActiveCode)
{
    // The wait fails only once the tool has written its id, so the test can see that it is ended.
    static const TestEvent* reached = nullptr;
    const TestEvent started;
    reached = &started;
    const std::wstring pidFile = tree.Path(L"tool.pid");
    // The lambda captures nothing and reaches the local event through the static pointer, which is
    // set again above for each execution of the test.
    SetToolProcessWaitForTests([](HANDLE, DWORD) -> DWORD {
        reached->WaitUntilSet();
        // Set after the wait on the event, because that call may change the last error itself.
        // ERROR_INVALID_HANDLE is 6, the number expected in the message.
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    });
    Script("pid\t" + Utf16ToUtf8(pidFile) + "\nsignal\t" + Utf16ToUtf8(started.Name()) + "\nhang\n");
    const ToolRunResult result = Run();
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Message, L"Could not wait for QuorvelTool (Windows error 6).");
    const DWORD tool = ReadProcessId(pidFile);
    // Rules out id 0, which ProcessEnds would take for a process that has ended.
    ASSERT_NE(tool, 0u);
    EXPECT_TRUE(ProcessEnds(tool, HelperStateLimitMs)) << "the tool was left running";
}

TEST_F(ToolRunnerTest, ToolStillEndingAfterCancelReportsTheCancelCode)
{
    // The wait never sees the end: the result must still be the cancel, not the still-active code.
    // The author cancels during the first poll.
    static std::atomic<bool>* cancelFlag = nullptr;
    std::atomic<bool> cancel{false};
    cancelFlag = &cancel;
    // The flag is raised inside the wait, so the run is already past its check before the start
    // and a real process exists when the cancel is noticed.
    SetToolProcessWaitForTests([](HANDLE, DWORD) -> DWORD {
        *cancelFlag = true;
        return WAIT_TIMEOUT;
    });
    Script("hang\n");
    const ToolRunResult result = Run(L"prepare", &cancel);
    EXPECT_EQ(result.ExitCode, 1223);
    EXPECT_EQ(result.Message, L"Operation cancelled.");
}

// Both QV3651 and QV3648 lead to the question. Cancel returns the first failure after one run. Yes
// and No start a second run that resolves the conflict, and only if that succeeds is the original
// command repeated as a third. A failing resolve is returned at once, as with code 7 after two
// runs, and a conflict in the third run is returned without asking again, as with code 8.
TEST_F(ToolRunnerTest, SourceConflictAsksOnceAndResolves)
{
    const std::wstring conflict = L"QV3651: source changed while a workspace exists";
    const std::wstring sdk = tree.Path(L"G\\G.qvsdk");
    const std::wstring mod = tree.Path(L"Mods\\My Mod.umod");
    const struct
    {
        const char* name;
        int answer;
        std::vector<std::string> scripts;
        std::int32_t exitCode;
        int runs;
        const wchar_t* resolution;
    } cases[] = {
        {"cancel keeps the first failure", IDCANCEL, {"stderr\tQV3651: source changed while a workspace exists\nexit\t5\n"}, 5, 1, nullptr},
        {"yes writes the workspace back and repeats", IDYES,
         {"stderr\tQV3648: source changed outside the Editor\nexit\t5\n", "exit\t0\n", "stdout\tdone\nexit\t0\n"}, 0, 3, L"workspace"},
        {"no reloads the source; its failure is returned", IDNO,
         {"stderr\tQV3651: source changed while a workspace exists\nexit\t5\n", "stderr\tresolve failed\nexit\t7\n"}, 7, 2, L"source"},
        {"a second conflict is returned as it is", IDYES,
         {"stderr\tQV3651: source changed while a workspace exists\nexit\t5\n", "exit\t0\n",
          "stderr\tQV3651: source changed while a workspace exists\nexit\t8\n"}, 8, 3, L"workspace"},
    };
    for (const auto& testCase : cases)
    {
        // A fresh installation for each case restarts the run numbers at 1 and keeps records of
        // earlier cases out of the count.
        TempTree caseTree;
        const std::wstring tool = InstallTestTool(caseTree.Path(L"Plugins\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
        for (std::size_t i = 0; i < testCase.scripts.size(); ++i)
        {
            WriteFileIn(tool + L".script-" + std::to_wstring(i + 1) + L".txt", testCase.scripts[i]);
        }
        std::vector<std::wstring> asked;
        UINT flags = 0;
        const int answer = testCase.answer;
        SetMessageBoxHandlerForTests([&](const std::wstring& text, const std::wstring& caption, UINT boxFlags) {
            asked.push_back(caption + L"|" + text);
            flags = boxFlags;
            return answer;
        });
        const ToolRunResult result = RunToolResolvingSourceConflict(caseTree.Root(), sdk, mod, L"prepare --x", nullptr,
                                                                    L"", nullptr, L"");
        EXPECT_EQ(result.ExitCode, testCase.exitCode) << testCase.name;
        // An assertion rather than an expectation, because the next check reads asked[0].
        ASSERT_EQ(asked.size(), 1u) << testCase.name;
        EXPECT_EQ(asked[0], L"Mod source conflict|The source package changed outside the editor.\n\n"
                            L"Yes: write the current workspace edits back to the source package.\n"
                            L"No: reload the source package and discard the workspace edits.\n"
                            L"Cancel: keep both and stop this operation.");
        // The third button is Cancel, so pressing Enter without reading discards neither side's
        // changes.
        EXPECT_EQ(flags, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3)) << testCase.name;
        // The longest case has three runs; looking for a fourth record also catches a run too
        // many.
        for (int run = 1; run <= 4; ++run)
        {
            EXPECT_EQ(IsExistingFile(tool + L".record-" + std::to_wstring(run) + L".txt"), run <= testCase.runs)
                << testCase.name << " run " << run;
        }
        if (testCase.resolution != nullptr)
        {
            const std::string second = ReadWholeFile(tool + L".record-2.txt");
            // The first line of the second record is the command line of the resolving run. The
            // button shows only there, as "workspace" for Yes and "source" for No.
            EXPECT_EQ(second.substr(0, second.find('\n')),
                      Utf16ToUtf8(QuoteArgument(tool) + L" resolve-source --sdk " + QuoteArgument(sdk) + L" --mod-file " +
                                  QuoteArgument(mod) + L" --resolution " + testCase.resolution))
                << testCase.name;
        }
    }
}

// The first call has a real conflict but no SDK path, so a resolving command couldn't be built.
// The second has both paths, but its code is in lower case and isn't recognised. Either way the
// tool's own failure comes back unchanged.
TEST_F(ToolRunnerTest, NoQuestionWithoutAConflictOrItsFiles)
{
    int asked = 0;
    SetMessageBoxHandlerForTests([&asked](const std::wstring&, const std::wstring&, UINT) {
        ++asked;
        return IDYES;
    });
    // The unnumbered script serves any run without its own, so rewriting it between the two calls
    // is enough.
    Script("stderr\tQV3651: source changed while a workspace exists\nexit\t5\n");
    EXPECT_EQ(RunToolResolvingSourceConflict(tree.Root(), L"", L"m.umod", L"prepare", nullptr, L"", nullptr, L"").ExitCode, 5);
    Script("stderr\tqv3651: source changed while a workspace exists\nexit\t5\n");
    EXPECT_EQ(RunToolResolvingSourceConflict(tree.Root(), L"s.qvsdk", L"m.umod", L"prepare", nullptr, L"", nullptr, L"").ExitCode, 5);
    EXPECT_EQ(asked, 0);
}
