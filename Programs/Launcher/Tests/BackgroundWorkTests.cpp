/*
 * Runs background operations the way the picker does: an item is started on a worker thread, its
 * WorkResult comes back as a window message, and the fields the window would use are compared. The
 * fixture supplies the window, the launcher state and hooks that record what StartWork reports.
 * Result() is the other half of a start: it takes the message, joins the worker and clears busy,
 * without which a further request is dropped. Some tests call a work item directly on their own
 * thread and so see its result before a preview has been turned into rows. The recycle bin test
 * needs none of this.
 */
#include "Work/BackgroundWork.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "PickerHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
// A message-only window stands in for the picker: results are posted to it and taken from this
// thread's queue.
class BackgroundWorkTest : public ::testing::Test
{
protected:
    // The language is fixed because the tests compare status and error texts in English.
    void SetUp() override
    {
        SetUiLanguageFromCulture(L"en");
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        state.pickerWindow = window;
        state.editorRoot = tree.Root();
        hooks.refreshControls = [this] { ++refreshes; };
        hooks.setStatus = [this](const std::wstring& text, COLORREF color) {
            statusText = text;
            statusColor = color;
        };
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion may leave the worker running. It is joined
        // before the window goes, so that it does not post to a destroyed window and the thread
        // object is not destroyed while joinable.
        if (state.worker.joinable())
        {
            state.worker.join();
        }
        DestroyWindow(window);
        // Clears the switch in case a test ended before a start used it up; otherwise the next
        // test's worker would fail to start.
        SetWorkerStartFailureForTests(false);
    }

    // Waits for the posted result as the picker does: joins the worker and clears busy.
    std::unique_ptr<WorkResult> Result()
    {
        MSG message;
        // GetMessageW blocks until the worker posts. It gives 0 for WM_QUIT and -1 for an error,
        // so the comparison with 0 ends the loop for both and null is returned.
        while (GetMessageW(&message, window, WorkDoneMessage, WorkDoneMessage) > 0)
        {
            state.worker.join();
            state.busy = false;
            // The message carries a raw pointer whose ownership passes to the receiver; the
            // unique_ptr frees it.
            return std::unique_ptr<WorkResult>(reinterpret_cast<WorkResult*>(message.lParam));
        }
        return nullptr;
    }

    TempTree tree;
    HWND window = nullptr;
    LauncherState state;
    WorkWindowHooks hooks;
    int refreshes = 0;
    std::wstring statusText;
    COLORREF statusColor = 0;
};

TEST_F(BackgroundWorkTest, RunsOneItemAtATimeAndPostsItsResult)
{
    // Set beforehand to show that StartWork clears a cancel request left by an earlier operation.
    state.cancelRequested = true;
    StartWork(state, hooks, [] {
        WorkResult result;
        result.notice = L"done";
        // buildOk is true by default, so false proves that the item's own result arrives and not a
        // fresh one.
        result.buildOk = false;
        return result;
    }, WorkTexts::ReadingSdkEnglish);
    EXPECT_TRUE(state.busy);
    EXPECT_FALSE(state.cancelRequested.load());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(statusText, L"Reading SDK\u2026");
    EXPECT_EQ(statusColor, RGB(164, 185, 206));

    // A second request while busy is dropped without a trace.
    bool secondRan = false;
    StartWork(state, hooks, [&secondRan] {
        secondRan = true;
        return WorkResult{};
    }, L"second");
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(statusText, L"Reading SDK\u2026");

    const std::unique_ptr<WorkResult> result = Result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->notice, L"done");
    EXPECT_FALSE(result->buildOk);
    EXPECT_FALSE(secondRan);
}

TEST_F(BackgroundWorkTest, AThrowingOrEmptyItemGivesTheUnreadableResultText)
{
    // One item throws and the other is empty, so there is nothing to call. Both must still post a
    // result, or the picker would stay busy for good. The exception's own message does not reach
    // the error text.
    for (WorkItem item : {WorkItem([]() -> WorkResult { throw std::runtime_error("invalid JSON token"); }), WorkItem()})
    {
        StartWork(state, hooks, item, L"work");
        const std::unique_ptr<WorkResult> result = Result();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->error, L"Could not read the tool JSON result.");
        EXPECT_FALSE(result->ok);
        EXPECT_TRUE(result->buildOk);
    }
}

TEST_F(BackgroundWorkTest, AWorkerThatCannotStartLeavesThePickerUsable)
{
    SetWorkerStartFailureForTests(true);
    StartWork(state, hooks, [] { return WorkResult{}; }, L"work");
    EXPECT_FALSE(state.busy);
    EXPECT_FALSE(state.worker.joinable());
    // A normal start refreshes the controls once. Here a second refresh follows, because busy has
    // been taken back and the controls must be usable again.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(statusText, L"Could not start the background operation. Try again.");
    EXPECT_EQ(statusColor, WorkErrorColor);
    // The next operation starts normally.
    StartWork(state, hooks, [] { return WorkResult{}; }, L"again");
    EXPECT_NE(Result(), nullptr);
}

TEST_F(BackgroundWorkTest, InitialLoadReadsTheFixtureOrReportsNoSdk)
{
    // The Mod has neither id nor name, so it would not become a row. Calling the item directly
    // shows the stage before that: the document is still there, and covers has an entry for source
    // "a" although no cover path is given.
    state.pickerPreview = true;
    state.pickerFixturePath = tree.WriteFile(L"fixture.json", R"({"mods":[{"modProject":"a"}],"gameId":"g"})");
    WorkResult fixture = InitialLoadWork(state)();
    EXPECT_TRUE(fixture.ok);
    EXPECT_EQ(fixture.json.Member(L"gameId").text, L"g");
    EXPECT_EQ(fixture.covers.size(), 1u);

    // A game folder without an SDK is not a failure to report: ok is false, error stays empty and
    // the folder is handed back.
    state.pickerPreview = false;
    state.gameDirectory = tree.MakeDirectory(L"Game");
    const WorkResult none = InitialLoadWork(state)();
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.error.empty());
    EXPECT_EQ(none.gameDirectory, state.gameDirectory);
}

// The worker posts a preview as the picker's rows and frees the document there: the window only
// takes the rows over.
TEST_F(BackgroundWorkTest, APreviewIsPostedAsRowsWithItsDocumentFreed)
{
    // Declared before the result, so it is destroyed after the result and the bitmaps it holds.
    const GdiplusSession gdiplus;
    const std::wstring cover = tree.Path(L"cover.png");
    WritePng(cover, 8, 8, RGB(1, 2, 3));
    const std::string coverJson = WideToUtf8(WriteJsonString(cover));
    state.pickerPreview = true;
    // Of the three Mods, m.b is dropped for its empty name. m.a and m.c name the same source, so
    // covers holds a single bitmap for both and the first row takes it.
    state.pickerFixturePath = tree.WriteFile(
        L"fixture.json", R"({"gameId":"g","sdkFile":"C:\\G.qvsdk","gameVersion":"1.2","engineVersion":"5.0.3","mods":[)"
                         R"({"id":"m.a","name":"A","authorName":"Ann","supportedGameVersions":["1.0","1.2"],"modProject":"C:\\A.umod","coverPath":)" +
                             coverJson + R"(},{"id":"m.b","name":"","modProject":"C:\\B.umod"},)"
                                         R"({"id":"m.c","name":"A again","modProject":"C:\\A.umod","coverPath":)" +
                             coverJson + "}]}");
    StartWork(state, hooks, InitialLoadWork(state), WorkTexts::ReadingSdkEnglish);
    const std::unique_ptr<WorkResult> result = Result();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->ok);
    EXPECT_EQ(result->json.kind, JsonKind::Null) << "the document is freed on the worker";
    EXPECT_TRUE(result->covers.empty());
    EXPECT_EQ(result->sdkFile, L"C:\\G.qvsdk");
    EXPECT_EQ(result->gameDisplayName, L"g") << "without gameInfo the game id is shown";
    EXPECT_EQ(result->gameVersion, L"1.2");
    EXPECT_EQ(result->engineVersion, L"5.0.3");
    ASSERT_EQ(result->mods.size(), 2u) << "a Mod without a name is not listed";
    const ModEntry& first = result->mods[0];
    EXPECT_EQ(first.id, L"m.a");
    EXPECT_EQ(first.name, L"A");
    EXPECT_EQ(first.authorName, L"Ann");
    EXPECT_EQ(first.supportedGameVersions, L"1.0, 1.2");
    EXPECT_EQ(first.modProject, L"C:\\A.umod");
    EXPECT_EQ(first.coverPath, cover);
    EXPECT_NE(first.cover, nullptr);
    EXPECT_EQ(result->mods[1].name, L"A again");
    EXPECT_EQ(result->mods[1].cover, nullptr) << "a second Mod with the same source draws the placeholder";
}

TEST_F(BackgroundWorkTest, ToolCommandSelectsTheCreatedOrTheFallbackSource)
{
    const std::wstring tool = InstallTestTool(tree.Path(L"Plugins\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
    const std::wstring sdk = tree.WriteFile(L"Game\\G.qvsdk", "sdk");
    // The tool plays script N on its Nth run. A command that succeeds uses two runs, the command
    // itself and then a preview, so the six scripts serve four commands: 1 and 2, 3 and 4, 5
    // alone, 6 alone.
    const auto script = [&tool](int run, const std::string& lines) { ASSERT_TRUE(WriteFileBytes(tool + L".script-" + std::to_wstring(run) + L".txt", lines)); };
    const std::string preview = "stdout\t{\"mods\":[]}\nexit\t0\n";
    script(1, "stdout\t{\"modProject\":\"C:\\\\new.umod\"}\nexit\t0\n");
    script(2, preview);
    script(3, "stdout\t{}\nexit\t0\n");
    script(4, preview);
    script(5, "stdout\tnot json\nexit\t0\n");
    script(6, "stderr\tQV3700: name taken\nexit\t1\n");

    // Runs 1 and 2: the path the tool prints wins over the fallback passed in.
    EXPECT_EQ(ToolCommandWork(state, sdk, L"", L"create", L"C:\\old.umod")().selectSource, L"C:\\new.umod");
    // Runs 3 and 4: the tool's answer has no modProject, so the fallback is selected.
    EXPECT_EQ(ToolCommandWork(state, sdk, L"", L"import-source", L"C:\\imported.umod")().selectSource, L"C:\\imported.umod");
    // Run 5 prints something that is not JSON. The item goes through StartWork here, and the
    // posted error is the same text as for a throwing item.
    StartWork(state, hooks, ToolCommandWork(state, sdk, L"", L"create", L""), WorkTexts::WorkingOnModEnglish);
    EXPECT_EQ(Result()->error, L"Could not read the tool JSON result.");
    // Run 6 exits with 1, and what the tool wrote to stderr becomes the error.
    const WorkResult failed = ToolCommandWork(state, sdk, L"", L"create", L"")();
    EXPECT_EQ(failed.error, L"QV3700: name taken");
    EXPECT_FALSE(failed.ok);
    // A seventh record would mean that a failed command had gone on to load a preview.
    EXPECT_FALSE(IsExistingFile(tool + L".record-7.txt"));
}

TEST(RecycleBin, RefusesWhatIsNotARegularPackage)
{
    SetUiLanguageFromCulture(L"en");
    TempTree tree;
    tree.MakeDirectory(L"Folder.umod");
    tree.WriteFile(L"note.txt", "x");
    // The empty string stands for an empty path and is passed as such, since joining it to the
    // tree would name the tree's own folder.
    for (const wchar_t* relative : {L"missing.umod", L"Folder.umod", L"note.txt", L""})
    {
        std::wstring error;
        EXPECT_FALSE(DeleteModToRecycleBin(nullptr, relative[0] == 0 ? L"" : tree.Path(relative), error)) << WideToUtf8(relative);
        EXPECT_EQ(error, WorkTexts::NotARegularPackageEnglish) << WideToUtf8(relative);
    }
    EXPECT_TRUE(IsExistingDirectory(tree.Path(L"Folder.umod")));

    // A package with its extension in capitals goes to the shell. Wine's shell may not carry the
    // file operation; then the file stays and the failure says so.
    const std::wstring package = tree.WriteFile(L"My Mod.UMOD", "mod");
    std::wstring error;
    if (DeleteModToRecycleBin(nullptr, package, error))
    {
        EXPECT_FALSE(IsExistingFile(package));
    }
    else
    {
        EXPECT_EQ(error, WorkTexts::RecycleFailedEnglish);
        EXPECT_TRUE(IsExistingFile(package));
    }
}
} // namespace
