/*
 * Exercises the launcher's path helpers, host configuration and remembered selection against real
 * files in a temporary tree. The fixture supplies an editor root inside that tree; tests lay out
 * game folders, SDK files, a configuration file or a stored selection around it, then call the
 * loader or resolver and compare the game directory, SDK path and pass-through switches it leaves
 * behind. Selections are stored under the local application data folder, keyed by editor root, so
 * they outlive the tree and must be removed separately. Most expectations are built from the
 * tree's own paths, because its location differs between machines.
 */
#include "HostContext.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace
{
// An editor installation at <tree>\Editor; the selection of that root is cleared around each test.
class HostContextTest : public ::testing::Test
{
protected:
    // The selection is removed before the test as well as after it, because a run that was aborted
    // before TearDown could have left one for the same root.
    void SetUp() override
    {
        state.editorRoot = tree.MakeDirectory(L"Editor");
        RemoveSelectionOf(state.editorRoot);
    }
    void TearDown() override { RemoveSelectionOf(state.editorRoot); }

    // The file sits in the editor root, and relative paths in it count from there: with the root
    // at <tree>\Editor, "..\Dev" means <tree>\Dev.
    void WriteConfig(const std::string& json) const { tree.WriteFile(L"Editor\\QuorvelUpdate.config.json", json); }

    // "error: <text>" or "game=<dir> sdk=<file> <pass-through arguments>".
    std::string LoadOutcome(std::wstring gameArgument = L"")
    {
        try
        {
            // LoadHostConfig fills in gameArgument through a reference. The parameter is this
            // helper's own copy, so the caller's string stays unchanged and the result is visible
            // only in the returned text.
            LoadHostConfig(state, gameArgument);
        }
        catch (const std::runtime_error& error)
        {
            return std::string("error: ") + error.what();
        }
        std::wstring out = L"game=" + gameArgument + L" sdk=" + state.sdkArgument;
        // Arguments are appended in list order, so a switch that was added twice would show up
        // twice in the text and fail the comparison.
        for (const std::wstring& argument : state.passThroughArgs)
        {
            out += L" " + argument;
        }
        return Utf16ToUtf8(out);
    }

    TempTree tree;
    LauncherState state;
};
} // namespace

TEST(LauncherPaths, FullJoinAndParentFollowTheirRules)
{
    // A drive root keeps its backslash, while the next case loses its trailing separators of both
    // kinds.
    EXPECT_EQ(GetFullPath(L"C:\\"), L"C:\\");
    EXPECT_EQ(GetFullPath(L"C:\\a\\b\\\\/"), L"C:\\a\\b");
    // The "." segment vanishes and "c\.." cancels out, which leaves C:\a\b.
    EXPECT_EQ(GetFullPath(L"C:\\a\\.\\c\\..\\b"), L"C:\\a\\b");
    EXPECT_EQ(GetFullPath(L""), L"");
    EXPECT_EQ(JoinPath(L"", L"x\\y"), L"x\\y");
    EXPECT_EQ(JoinPath(L"a\\", L"b"), L"a\\b");
    // Only a trailing backslash counts as an existing separator when joining; after "a/" another
    // one is still inserted. GetParentPath below, in contrast, cuts at either kind.
    EXPECT_EQ(JoinPath(L"a/", L"b"), L"a/\\b");
    EXPECT_EQ(JoinPath(L"a", L"b"), L"a\\b");
    EXPECT_EQ(GetParentPath(L"a\\b/c"), L"a\\b");
    EXPECT_EQ(GetParentPath(L"abc"), L"");
}

TEST(HostContext, InstallationKeyIsFnv1aOfTheLowerCasedFullRoot)
{
    // FNV-1a 64 over the UTF-16 code units of "c:\quorvel\editor", one unit per step.
    EXPECT_EQ(ComputeInstallationKey(L"C:\\Quorvel\\Editor"), L"2707100368782013351");
    // Letter case, a trailing separator and ".." segments must not change the key; otherwise one
    // installation would own several selection files.
    EXPECT_EQ(ComputeInstallationKey(L"c:\\QUORVEL\\editor\\"), L"2707100368782013351");
    EXPECT_EQ(ComputeInstallationKey(L"C:\\Quorvel\\Tools\\..\\Editor"), L"2707100368782013351");
    // Only A to Z are folded: a non-ASCII capital keeps its code unit.
    EXPECT_EQ(ComputeInstallationKey(L"C:\\Quorvel\\\u00C9ditor"), L"14267356486864916123");

    const std::wstring path = GetSelectionFilePath(L"C:\\Quorvel\\Editor");
    EXPECT_EQ(path, GetLocalAppDataFolder() + L"\\Quorvel\\Launchers\\2707100368782013351\\selection.json");
    // Two spellings of one root share a key and therefore a file.
    EXPECT_EQ(GetSelectionFilePath(L"c:\\quorvel\\editor\\"), path);
}

TEST_F(HostContextTest, ClassifiesTheThreeHostEnvironments)
{
    MakeGameProject(tree, L"Dev", L"Game");
    MakeGameProject(tree, L"Bundled", L"Game");
    // This marker file is the only thing added to what the Dev project has, and it turns the
    // expected result from developer to packaged.
    tree.WriteFile(L"Bundled\\.quorvel-host-bundle.json", "{}");
    MakeGameProject(tree, L"MarkerFolder", L"Game");
    // A directory with the marker's name must not count as the marker, so this project stays a
    // developer one.
    tree.MakeDirectory(L"MarkerFolder\\.quorvel-host-bundle.json");
    // SdkOnly has configuration, content and a project file, but the only project is named
    // quorvelsdk. It is expected not to make a developer host, whatever the letter case of its
    // name.
    tree.WriteFile(L"SdkOnly\\Config\\DefaultGame.ini");
    tree.WriteFile(L"SdkOnly\\Content\\Quorvel\\DA_QuorvelContract.uasset");
    tree.WriteFile(L"SdkOnly\\quorvelsdk.UPROJECT");
    tree.MakeDirectory(L"Plain");
    const struct
    {
        const wchar_t* directory;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"standalone"},        {L"Dev", L"developer"},  {L"Bundled", L"packaged"},
        {L"MarkerFolder", L"developer"}, {L"SdkOnly", L"packaged"}, {L"Plain", L"packaged"},
    };
    for (const auto& testCase : cases)
    {
        // An empty entry stays empty instead of going through tree.Path, since an empty directory
        // is the "no game" case that yields standalone.
        const std::wstring directory = *testCase.directory == 0 ? L"" : tree.Path(testCase.directory);
        EXPECT_EQ(ClassifyHostEnvironment(directory), testCase.expected) << Utf16ToUtf8(testCase.directory);
    }
}

TEST_F(HostContextTest, FindsGameExecutables)
{
    // The editor's own executable is no game, even when its name is written in capitals.
    tree.WriteFile(L"OnlyLauncher\\QUORVELEDITOR.EXE");
    tree.WriteFile(L"WithGame\\Game.exe");
    // A shipping executable in Binaries\Win64 is enough; nothing has to lie directly in the game
    // folder.
    tree.WriteFile(L"Shipping\\Binaries\\Win64\\Shipping-Win64-Shipping.exe");
    // A directory whose name ends in .exe must not be taken for an executable.
    tree.MakeDirectory(L"FolderExe\\Fake.exe");
    EXPECT_FALSE(FindGameExecutable(tree.Path(L"OnlyLauncher")));
    EXPECT_TRUE(FindGameExecutable(tree.Path(L"WithGame")));
    EXPECT_TRUE(FindGameExecutable(tree.Path(L"Shipping")));
    EXPECT_FALSE(FindGameExecutable(tree.Path(L"FolderExe")));
}

TEST_F(HostContextTest, SavesTheSelectionWithExactBytesAndReplacesIt)
{
    MakeGameProject(tree, L"Game", L"Game");
    const std::wstring sdk = tree.WriteFile(L"Game\\Game.qvsdk", "sdk");
    ASSERT_TRUE(SaveSelection(state, sdk, tree.Path(L"Game")));
    // The second save replaces the first and passes the game directory with a trailing backslash;
    // the bytes compared below show that the stored path is in full form without it.
    ASSERT_TRUE(SaveSelection(state, sdk, tree.Path(L"Game") + L"\\"));

    const std::string root = Utf16ToUtf8(GetFullPath(state.editorRoot));
    const std::string game = Utf16ToUtf8(GetFullPath(tree.Path(L"Game")));
    // Doubles backslashes for JSON, so C:\a becomes C:\\a. Quotes need no handling because Windows
    // paths cannot contain them.
    const auto escaped = [](std::string text) {
        std::string out;
        for (const char c : text)
        {
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        return out;
    };
    // Key order and the absence of whitespace are part of the comparison. The environment is
    // developer because the game project has no bundle marker.
    const std::string expected = "{\"schemaVersion\":1,\"editorRoot\":\"" + escaped(root) +
                                 "\",\"environment\":\"developer\",\"gameDirectory\":\"" + escaped(game) +
                                 "\",\"sdkFile\":\"" + escaped(game + "\\Game.qvsdk") + "\"}";
    const std::wstring path = GetSelectionFilePath(state.editorRoot);
    EXPECT_EQ(ReadWholeFile(path), expected);
    // The temporary name carries the process id, so this looks for the file that this very process
    // would have written.
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    EXPECT_FALSE(IsExistingFile(temporary)) << "the temporary file was left behind";

    // Standalone: no game directory is stored as an empty string.
    ASSERT_TRUE(SaveSelection(state, sdk, L""));
    EXPECT_NE(ReadWholeFile(path).find("\"environment\":\"standalone\",\"gameDirectory\":\"\","), std::string::npos);
}

TEST_F(HostContextTest, RefusesToSaveWhatCannotBeRestored)
{
    tree.MakeDirectory(L"Packaged");
    const std::wstring outside = tree.WriteFile(L"Elsewhere\\Game.qvsdk", "sdk");
    // Each row has one reason to be refused. The preview row would otherwise be a valid standalone
    // selection, and the last row names an SDK that exists but lies outside a plain folder, which
    // classifies as packaged.
    const struct
    {
        const char* name;
        bool preview;
        std::wstring sdk;
        std::wstring game;
    } cases[] = {
        {"picker preview", true, outside, L""},
        {"no sdk", false, L"", L""},
        {"missing sdk", false, tree.Path(L"Missing.qvsdk"), L""},
        {"sdk outside a packaged host", false, outside, tree.Path(L"Packaged")},
    };
    for (const auto& testCase : cases)
    {
        // Set in every round, so that the preview flag of the first row does not carry over and
        // hide the reason under test in the others.
        state.pickerPreview = testCase.preview;
        EXPECT_FALSE(SaveSelection(state, testCase.sdk, testCase.game)) << testCase.name;
        EXPECT_FALSE(IsExistingFile(GetSelectionFilePath(state.editorRoot))) << testCase.name;
    }
}

TEST_F(HostContextTest, LoadsTheHostConfiguration)
{
    // Without a bundle marker this project makes "auto" resolve to developer, which lifts the rule
    // that paths must be relative and the SDK must lie inside the game.
    MakeGameProject(tree, L"Dev", L"Dev");
    tree.WriteFile(L"Dev\\Sdk\\Dev.qvsdk", "sdk");
    tree.WriteFile(L"Packaged\\Game.qvsdk", "sdk");
    // Bundle has its own SDK so that the packagedGameDirectory row can tell which folder was
    // searched. Searching Packaged itself still yields Game.qvsdk, because a file directly in the
    // folder wins over deeper ones.
    tree.WriteFile(L"Packaged\\Bundle\\Bundle.qvsdk", "sdk");
    tree.WriteFile(L"Other\\Other.qvsdk", "sdk");
    const std::string dev = Utf16ToUtf8(tree.Path(L"Dev"));
    const std::string packaged = Utf16ToUtf8(tree.Path(L"Packaged"));
    const std::string other = Utf16ToUtf8(tree.Path(L"Other"));
    // The path goes into JSON text, where each backslash has to be doubled.
    std::string devJson;
    for (const char c : dev)
    {
        devJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    // Rows pair a configuration with the text of LoadOutcome. In the raw strings "..\\Dev" is JSON
    // for ..\Dev. A version given as the string "1" passes while the number 1.0 does not, and a
    // missing environment means packaged. "\\Other.qvsdk" decodes to \Other.qvsdk, which has no
    // drive but still counts as absolute.
    const struct
    {
        const char* name;
        std::string config;
        std::string expected;
    } cases[] = {
        {"no game directory changes nothing", R"({"schemaVersion":1,"environment":"packaged"})", "game= sdk="},
        {"schema version as a string", R"({"schemaVersion":"1"})", "game= sdk="},
        {"schema version 1.0", R"({"schemaVersion":1.0})", "error: invalid host configuration version"},
        {"schema version missing", R"({"environment":"auto"})", "error: invalid host configuration version"},
        {"environment with a capital", R"({"schemaVersion":1,"environment":"Developer"})", "error: invalid host environment"},
        {"standalone environment", R"({"schemaVersion":1,"environment":"standalone"})", "error: invalid host environment"},
        {"unparsable", "{", "error: truncated JSON"},
        {"empty file", "", "error: empty JSON"},
        {"absolute game directory under auto", R"({"schemaVersion":1,"environment":"auto","gameDirectory":")" + devJson + "\"}",
         "error: packaged host paths must be relative"},
        {"absolute game directory for a developer", R"({"schemaVersion":1,"environment":"developer","gameDirectory":")" + devJson + "\"}",
         "game=" + dev + " sdk=" + dev + "\\Sdk\\Dev.qvsdk -QuorvelHostEnvironment=developer"},
        {"auto decides developer", R"({"schemaVersion":1,"environment":"auto","gameDirectory":"..\\Dev"})",
         "game=" + dev + " sdk=" + dev + "\\Sdk\\Dev.qvsdk -QuorvelHostEnvironment=developer"},
        {"developer may name an SDK outside", R"({"schemaVersion":1,"environment":"auto","gameDirectory":"../Dev","sdk":"..\\Other\\Other.qvsdk"})",
         "game=" + dev + " sdk=" + other + "\\Other.qvsdk -QuorvelHostEnvironment=developer"},
        {"missing environment is packaged", R"({"schemaVersion":1,"gameDirectory":"..\\Packaged"})",
         "game=" + packaged + " sdk=" + packaged + "\\Game.qvsdk -QuorvelHostEnvironment=packaged"},
        {"packaged game directory replaces it", R"({"schemaVersion":1,"gameDirectory":"..\\Other","packagedGameDirectory":"..\\Packaged\\Bundle"})",
         "game=" + packaged + "\\Bundle sdk=" + packaged + "\\Bundle\\Bundle.qvsdk -QuorvelHostEnvironment=packaged"},
        {"absolute packaged game directory", R"({"schemaVersion":1,"gameDirectory":"..\\Other","packagedGameDirectory":"C:\\G"})",
         "error: packaged host paths must be relative"},
        {"absolute SDK in a packaged host", R"({"schemaVersion":1,"gameDirectory":"..\\Packaged","sdk":"\\Other.qvsdk"})",
         "error: packaged host paths must be relative"},
        {"packaged SDK outside its game", R"({"schemaVersion":1,"gameDirectory":"..\\Packaged","sdk":"..\\Other\\Other.qvsdk"})",
         "error: SDK must belong to this game package"},
        {"packaged SDK differing in letter case", R"({"schemaVersion":1,"gameDirectory":"..\\Packaged","sdk":"..\\PACKAGED\\Game.qvsdk"})",
         "game=" + packaged + " sdk=" + Utf16ToUtf8(GetFullPath(tree.Path(L"PACKAGED\\Game.qvsdk"))) + " -QuorvelHostEnvironment=packaged"},
    };
    for (const auto& testCase : cases)
    {
        // All rows share the fixture's state. A switch left over from the previous row would be
        // kept instead of being replaced, and the next expectation would fail.
        state.sdkArgument.clear();
        state.passThroughArgs.clear();
        WriteConfig(testCase.config);
        EXPECT_EQ(LoadOutcome(), testCase.expected) << testCase.name;
    }
}

TEST_F(HostContextTest, CommandLineWinsOverTheConfigurationAndSwitchIsAddedOnce)
{
    tree.WriteFile(L"Packaged\\Game.qvsdk", "sdk");
    // Parsing this would end in an error, so the outcome below shows that a game directory from
    // the command line keeps the configuration from being used.
    WriteConfig("not even JSON");
    EXPECT_EQ(LoadOutcome(L"C:\\FromCommandLine"), "game=C:\\FromCommandLine sdk=");

    WriteConfig(R"({"schemaVersion":1,"gameDirectory":"..\\Packaged"})");
    // The configuration alone would give packaged. The switch already present wins, and no second
    // one is appended.
    state.passThroughArgs = {L"-QuorvelHostEnvironment=developer"};
    const std::string packaged = Utf16ToUtf8(tree.Path(L"Packaged"));
    EXPECT_EQ(LoadOutcome(), "game=" + packaged + " sdk=" + packaged + "\\Game.qvsdk -QuorvelHostEnvironment=developer");
}

TEST_F(HostContextTest, PackagedSdkThroughALinkIsRefused)
{
    tree.MakeDirectory(L"Packaged");
    tree.WriteFile(L"Outside\\Game.qvsdk", "sdk");
    // Checks for the reparse point as well as for success, since the expectations below only make
    // sense if the folder really is a link.
    if (!MakeDirectoryLink(tree.Path(L"Packaged\\Linked"), tree.Path(L"Outside")) ||
        !IsReparsePoint(tree.Path(L"Packaged\\Linked")))
    {
        GTEST_SKIP() << "directory links cannot be made on this platform";
    }
    // As text this path lies inside Packaged, so comparing prefixes would accept it; only looking
    // at the link itself reveals that the file is in Outside.
    WriteConfig(R"({"schemaVersion":1,"gameDirectory":"..\\Packaged","sdk":"..\\Packaged\\Linked\\Game.qvsdk"})");
    EXPECT_EQ(LoadOutcome(), "error: packaged SDK path must not redirect outside its host");
    EXPECT_FALSE(SdkBelongsToHost(tree.Path(L"Packaged\\Linked\\Game.qvsdk"), tree.Path(L"Packaged")));
    // A linked folder is never searched for the unique SDK.
    EXPECT_EQ(FindUniqueSdkBelow(tree.Path(L"Packaged")), L"");
}

TEST_F(HostContextTest, PackagedGameAtADriveRootOwnsItsSdk)
{
    // A drive root keeps its backslash in full form; it is still the parent of every path on it.
    const std::wstring drive = state.editorRoot.substr(0, 3);
    // The rest of the test relies on a root of the form X:\, so a tree on a network share stops
    // here.
    ASSERT_EQ(drive.substr(1), L":\\");
    const std::wstring sdk = tree.WriteFile(L"G\\G.qvsdk", "sdk");
    EXPECT_TRUE(SdkBelongsToHost(sdk, drive));
    EXPECT_TRUE(SdkBelongsToHost(sdk, drive.substr(0, 2) + L"/"));
    // Any letter other than the tree's own will do: Q, or R when the tree is on Q.
    const wchar_t otherDrive = drive[0] == L'Q' ? L'R' : L'Q';
    EXPECT_FALSE(SdkBelongsToHost(std::wstring(1, otherDrive) + L":\\G\\G.qvsdk", drive));

    // The configuration may name the drive root as the packaged game directory.
    std::wstring up;
    // Adds one step up per backslash after the drive root, and a last one follows the loop. For
    // C:\t\Editor the loop finds one, giving "..\..", which leads back to C:\.
    for (std::size_t at = 3; at < state.editorRoot.size(); ++at)
    {
        up += state.editorRoot[at] == L'\\' ? L"..\\" : L"";
    }
    up += L"..";
    // WriteJsonString supplies the quotes and escaping for the first path. The SDK path counts
    // from the editor root, not from the game directory, so it reaches <tree>\G\G.qvsdk.
    WriteConfig("{\"schemaVersion\":1,\"gameDirectory\":" + Utf16ToUtf8(WriteJsonString(up)) + ",\"sdk\":\"..\\\\G\\\\G.qvsdk\"}");
    EXPECT_EQ(LoadOutcome(), Utf16ToUtf8(L"game=" + drive + L" sdk=" + sdk + L" -QuorvelHostEnvironment=packaged"));
}

TEST_F(HostContextTest, UniqueSdkBelowNeverGuessesBetweenTwo)
{
    tree.WriteFile(L"Two\\A\\A.qvsdk", "sdk");
    tree.WriteFile(L"Two\\B\\B.qvsdk", "sdk");
    tree.WriteFile(L"OneAndHidden\\A\\A.qvsdk", "sdk");
    // A folder whose name starts with a dot is skipped, so the SDK in A remains the only
    // candidate.
    tree.WriteFile(L"OneAndHidden\\.cache\\C.qvsdk", "sdk");
    tree.WriteFile(L"Own\\Own.qvsdk", "sdk");
    // Not ambiguous in spite of two files: the SDK directly in the searched folder takes
    // precedence over the one below.
    tree.WriteFile(L"Own\\A\\A.qvsdk", "sdk");
    EXPECT_EQ(FindUniqueSdkBelow(tree.Path(L"Two")), L"");
    EXPECT_EQ(FindUniqueSdkBelow(tree.Path(L"OneAndHidden")), tree.Path(L"OneAndHidden\\A\\A.qvsdk"));
    EXPECT_EQ(FindUniqueSdkBelow(tree.Path(L"Own")), tree.Path(L"Own\\Own.qvsdk"));
}

TEST_F(HostContextTest, RestoresAValidSelectionOnly)
{
    MakeGameProject(tree, L"Game", L"Game");
    const std::wstring sdk = tree.WriteFile(L"Game\\Game.qvsdk", "sdk");
    ASSERT_TRUE(SaveSelection(state, sdk, tree.Path(L"Game")));

    std::wstring game;
    // The editor root has no configuration file here, so the values can only come from the
    // selection saved above.
    ResolveHostContext(state, game);
    EXPECT_EQ(game, tree.Path(L"Game"));
    EXPECT_EQ(state.sdkArgument, sdk);
    EXPECT_EQ(state.passThroughArgs, std::vector<std::wstring>{L"-QuorvelHostEnvironment=developer"});

    // The marker appeared since: the stored "developer" no longer matches.
    tree.WriteFile(L"Game\\.quorvel-host-bundle.json", "{}");
    // The first call filled in state, so a new one is needed to see what is restored now. The same
    // editor root leads to the same selection file.
    LauncherState fresh;
    fresh.editorRoot = state.editorRoot;
    game.clear();
    ResolveHostContext(fresh, game);
    // A mismatch discards the whole selection, not just its environment: neither the game nor the
    // SDK is taken over.
    EXPECT_EQ(game, L"");
    EXPECT_EQ(fresh.sdkArgument, L"");
    EXPECT_TRUE(fresh.passThroughArgs.empty());
}

TEST_F(HostContextTest, IgnoresSelectionsOfOtherRootsAndBadFiles)
{
    const std::wstring sdk = tree.WriteFile(L"Sdk\\Game.qvsdk", "sdk");
    const std::wstring path = GetSelectionFilePath(state.editorRoot);
    const std::string sdkJson = Utf16ToUtf8(WriteJsonString(sdk));
    // Only the first row is valid. In the letter-case row, <root>\..\EDITOR resolves to the same
    // folder name in capitals. The key folds case, but the root stored in the file is compared
    // exactly, so the row is refused.
    const struct
    {
        const char* name;
        std::string content;
        bool restored;
    } cases[] = {
        {"standalone selection", "{\"schemaVersion\":1,\"editorRoot\":" + Utf16ToUtf8(WriteJsonString(state.editorRoot)) +
                                     ",\"environment\":\"standalone\",\"gameDirectory\":\"\",\"sdkFile\":" + sdkJson + "}",
         true},
        {"another editor root", "{\"schemaVersion\":1,\"editorRoot\":\"C:\\\\Other\",\"environment\":\"standalone\",\"gameDirectory\":\"\",\"sdkFile\":" + sdkJson + "}",
         false},
        {"editor root in other letter case", "{\"schemaVersion\":1,\"editorRoot\":" + Utf16ToUtf8(WriteJsonString(state.editorRoot + L"\\..\\EDITOR")) +
                                     ",\"environment\":\"standalone\",\"gameDirectory\":\"\",\"sdkFile\":" + sdkJson + "}",
         false},
        {"wrong schema", "{\"schemaVersion\":2,\"editorRoot\":" + Utf16ToUtf8(WriteJsonString(state.editorRoot)) +
                             ",\"environment\":\"standalone\",\"gameDirectory\":\"\",\"sdkFile\":" + sdkJson + "}",
         false},
        {"not JSON", "{\"schemaVersion\":", false},
    };
    for (const auto& testCase : cases)
    {
        std::error_code error;
        // Nothing was saved in this test, so the key's folder may not exist yet. The overload with
        // an error code does not throw; a failure shows up in the write that follows.
        std::filesystem::create_directories(GetParentPath(path), error);
        ASSERT_TRUE(WriteFileBytes(path, testCase.content));
        LauncherState fresh;
        fresh.editorRoot = state.editorRoot;
        std::wstring game;
        ResolveHostContext(fresh, game);
        EXPECT_EQ(fresh.sdkArgument, testCase.restored ? sdk : L"") << testCase.name;
        // Holds for the restored row too: a standalone selection adds no environment switch.
        EXPECT_TRUE(fresh.passThroughArgs.empty()) << testCase.name;
    }
}

TEST_F(HostContextTest, InstallationInsideAGameFallsBackToTheGamesSdk)
{
    // Editor root <tree>\Game\QuorvelEditor inside a packaged game with its executable and SDK.
    tree.WriteFile(L"Game\\Game.exe");
    const std::wstring sdk = tree.WriteFile(L"Game\\Game.qvsdk", "sdk");
    const std::wstring elsewhere = tree.WriteFile(L"Elsewhere\\Other.qvsdk", "sdk");
    LauncherState inside;
    inside.editorRoot = tree.MakeDirectory(L"Game\\QuorvelEditor");
    // The fixture clears only the selection of <tree>\Editor; this root has its own key and is
    // cleared by hand, here and at the end.
    RemoveSelectionOf(inside.editorRoot);
    // Stores a valid standalone selection that points to a different SDK, so the results below can
    // tell the two sources apart.
    ASSERT_TRUE(SaveSelection(inside, elsewhere, L""));

    std::wstring game;
    ResolveHostContext(inside, game);
    // The game around the installation decides, not the stored selection: its folder, its SDK and
    // the packaged switch are expected, and Other.qvsdk is passed over.
    EXPECT_EQ(game, tree.Path(L"Game"));
    EXPECT_EQ(inside.sdkArgument, sdk);
    EXPECT_EQ(inside.passThroughArgs, std::vector<std::wstring>{L"-QuorvelHostEnvironment=packaged"});
    RemoveSelectionOf(inside.editorRoot);
}
