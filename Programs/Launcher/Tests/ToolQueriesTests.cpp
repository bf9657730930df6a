#include "Queries/ToolQueries.h"

#include "HostContext.h"
#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "Work/PreviewImages.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Reduces to "5.0", so previews for any 5.0.x match this installation and those for 5.1.x do not.
constexpr const char* ReceiptJson = R"({"engineBuild":"5.0.2-889"})";

// A built-in editor installation whose QuorvelTool.exe is the scripted stand-in.
class ToolQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Error texts are compared with their English versions, so the language must not depend on
        // the machine.
        SetUiLanguageFromCulture(L"en");
        MakeBuiltinInstallation(tree, L"");
        tree.WriteFile(L"QuorvelEditor.receipt.json", ReceiptJson);
        toolPath = InstallTestTool(tree.Path(L"Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe"));
        sdkFile = tree.WriteFile(L"Game\\My Game.qvsdk", "sdk");
        state.editorRoot = tree.Root();
        RemoveSelectionOf(state.editorRoot);
    }
    void TearDown() override
    {
        // The remembered selection is not removed with the tree, so it is cleared before and after
        // each test; otherwise SelectionSaved could report another run's file.
        RemoveSelectionOf(state.editorRoot);
        // The wait hook outlives the test that set it, so it is reset here even when a test stops
        // early.
        SetToolProcessWaitForTests(nullptr);
    }

    // WriteFile takes a path relative to the tree, so the root and the separator after it are cut
    // from toolPath. A new script replaces the previous one, while the records of earlier runs
    // stay.
    void Script(const std::string& lines) const { tree.WriteFile(toolPath.substr(tree.Root().size() + 1) + L".script.txt", lines); }
    std::string CommandLineOf(int run) const
    {
        const std::string record = ReadWholeFile(toolPath + L".record-" + std::to_wstring(run) + L".txt");
        // The first line of a record is the command line the tool was started with.
        return record.substr(0, record.find('\n'));
    }
    bool Ran(int run) const { return IsExistingFile(toolPath + L".record-" + std::to_wstring(run) + L".txt"); }
    bool SelectionSaved() const { return IsExistingFile(GetSelectionFilePath(state.editorRoot)); }

    TempTree tree;
    std::wstring toolPath;
    std::wstring sdkFile;
    LauncherState state;
};

std::string Quoted(const std::wstring& path)
{
    return "\"" + Utf16ToUtf8(path) + "\"";
}

// The version is cut before its second dot, which also drops a build suffix: "5.0.3-12345" gives
// "5.0". Without any dot the result is empty, while "5." stays as it is.
TEST(ToolQueries, VersionMajorMinor)
{
    const struct
    {
        const wchar_t* version;
        const wchar_t* expected;
    } cases[] = {{L"5.0.3", L"5.0"}, {L"5.0.3-12345", L"5.0"}, {L"5.0", L"5.0"}, {L"5", L""}, {L"", L""}, {L"5.", L"5."}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(VersionMajorMinor(c.version), c.expected) << Utf16ToUtf8(c.version);
    }
}

TEST_F(ToolQueriesTest, SdkInfoIsTheExitCodeWithinTheLimit)
{
    Script("exit\t0\n");
    EXPECT_TRUE(RunSdkInfo(state.editorRoot, sdkFile));
    EXPECT_EQ(CommandLineOf(1), Quoted(toolPath) + " sdk-info --sdk " + Quoted(sdkFile) + " --editor-root " + Quoted(tree.Root()));

    Script("exit\t2\n");
    EXPECT_FALSE(RunSdkInfo(state.editorRoot, sdkFile));

    // A check still running after three minutes is ended and fails.
    static const TestEvent* hanging = nullptr;
    // The wait hook below is a lambda without captures, so it reaches the event and hands back the
    // limit through these statics.
    static DWORD waitedMs = 0;
    const TestEvent reached;
    hanging = &reached;
    const std::wstring pidFile = tree.Path(L"pid.txt");
    // The tool writes its process id, sets the event and then hangs. The id must be on disk before
    // the event is set, because the test reads it to find the process afterwards.
    Script("pid\t" + Utf16ToUtf8(pidFile) + "\nsignal\t" + Utf16ToUtf8(reached.Name()) + "\nhang\n");
    SetToolProcessWaitForTests([](HANDLE, DWORD milliseconds) -> DWORD {
        waitedMs = milliseconds;
        // Reporting a timeout as soon as the tool is known to hang tests the limit without waiting
        // for it. WAIT_FAILED marks a tool that never reached that point.
        return hanging->WaitUntilSet() ? WAIT_TIMEOUT : WAIT_FAILED;
    });
    EXPECT_FALSE(RunSdkInfo(state.editorRoot, sdkFile));
    SetToolProcessWaitForTests(nullptr);
    EXPECT_EQ(waitedMs, 180000u);
    const HANDLE tool = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(ReadWholeFile(pidFile))));
    // A null handle means the process is already gone, which is as good as seeing it end.
    if (tool != nullptr)
    {
        EXPECT_EQ(WaitForSingleObject(tool, HelperStateLimitMs), WAIT_OBJECT_0);
        CloseHandle(tool);
    }

    // Windows does not delete a program file while it runs, so this has to follow the wait for the
    // hanging tool. A missing tool makes the check fail without an exception.
    DeleteFileW(toolPath.c_str());
    EXPECT_FALSE(RunSdkInfo(state.editorRoot, sdkFile));
}

// A preview fits when its major.minor equals the receipt's, the module list has a BuildId, and a
// bound preview names that same BuildId. For "5.0.3" against "5.0.2-889" both sides give "5.0".
// Versions without dots, such as "5" and "6", both give an empty string and therefore match.
TEST_F(ToolQueriesTest, PreviewBuildFit)
{
    const struct
    {
        const char* name;
        const char* preview;
        const char* receipt;
        const char* modules;
        bool fits;
    } cases[] = {
        {"same minor, unbound", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":false})", ReceiptJson, ModuleListJson, true},
        {"unbound as a string", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":"false"})", ReceiptJson, ModuleListJson, true},
        {"bound to this build", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":true,"editorBuildId":"build-42"})", ReceiptJson, ModuleListJson, true},
        {"bound to another build", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":true,"editorBuildId":"build-41"})", ReceiptJson, ModuleListJson, false},
        {"binding missing means bound", R"({"mods":[],"engineVersion":"5.0.3","editorBuildId":"build-42"})", ReceiptJson, ModuleListJson, true},
        {"other minor", R"({"mods":[],"engineVersion":"5.1.0","requiresEditorBuildBinding":false})", ReceiptJson, ModuleListJson, false},
        {"no dots on both sides", R"({"mods":[],"engineVersion":"5","requiresEditorBuildBinding":false})", R"({"engineBuild":"6"})", ModuleListJson, true},
        {"module list without BuildId", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":false})", ReceiptJson, R"({"Modules":{}})", false},
        {"receipt missing", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":false})", nullptr, ModuleListJson, false},
        {"receipt malformed", R"({"mods":[],"engineVersion":"5.0.3","requiresEditorBuildBinding":false})", "{", ModuleListJson, false},
    };
    for (const auto& c : cases)
    {
        // The fixture or the case before has left a receipt; deleting it first lets a null receipt
        // stand for a missing file.
        DeleteFileW(tree.Path(L"QuorvelEditor.receipt.json").c_str());
        if (c.receipt != nullptr)
        {
            tree.WriteFile(L"QuorvelEditor.receipt.json", c.receipt);
        }
        tree.WriteFile(L"Engine\\Binaries\\Win64\\UnrealEditor.modules", c.modules);
        EXPECT_EQ(PreviewFitsEditorBuild(state.editorRoot, ParseJsonDocument(c.preview)), c.fits) << c.name;
    }
}

TEST_F(ToolQueriesTest, PreviewIsReadAndRememberedOnlyWhenItFits)
{
    // The raw string holds JSON, where the doubled backslash stands for one, so the cover key
    // becomes C:\m.umod. The mod names no cover image, and so its entry exists but holds null.
    Script(std::string("stdout\t") + R"({"mods":[{"id":"mod.1","modProject":"C:\\m.umod"}],"engineVersion":"5.0.3","requiresEditorBuildBinding":false,"gameId":"g"})" +
           "\nexit\t0\n");
    WorkResult result = ReadSdkPreview(state, sdkFile, L"");
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.buildOk);
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.json.Member(L"gameId").text, L"g");
    ASSERT_EQ(result.covers.size(), 1u);
    EXPECT_EQ(result.covers.begin()->first, L"C:\\m.umod");
    EXPECT_EQ(result.covers.begin()->second, nullptr);
    EXPECT_EQ(CommandLineOf(1), Quoted(toolPath) + " sdk-preview --sdk " + Quoted(sdkFile));
    EXPECT_TRUE(SelectionSaved());

    // The first preview was remembered; without this removal the check below would find that older
    // selection.
    RemoveSelectionOf(state.editorRoot);
    // The tool succeeds, so ok is true, but "5.1" does not match the receipt's "5.0" and nothing
    // is remembered.
    Script(std::string("stdout\t") + R"({"mods":[],"engineVersion":"5.1.3","requiresEditorBuildBinding":false})" + "\nexit\t0\n");
    result = ReadSdkPreview(state, sdkFile, L"");
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.buildOk);
    EXPECT_FALSE(SelectionSaved());

    Script("stderr\tQV3600: bad SDK\nexit\t3\n");
    result = ReadSdkPreview(state, sdkFile, L"");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, L"QV3600: bad SDK");
    EXPECT_EQ(result.json.kind, JsonKind::Null);
}

// The tool exits with 0 in each case, so the output alone is at fault. Such output raises a
// runtime_error, whereas a failing tool is reported through the result's error.
TEST_F(ToolQueriesTest, MalformedPreviewsThrow)
{
    const struct
    {
        const char* name;
        const char* output;
        const char* error;
    } cases[] = {
        {"mods missing", R"({"engineVersion":"5.0.3"})", ToolQueryTexts::InvalidPreviewSchema},
        {"mods an object", R"({"mods":{}})", ToolQueryTexts::InvalidPreviewSchema},
        {"not an object", R"([{"mods":[]}])", ToolQueryTexts::InvalidPreviewSchema},
        {"not JSON", "{\"mods\":[", LauncherJsonErrors::Empty},
    };
    for (const auto& c : cases)
    {
        Script(std::string("stdout\t") + c.output + "\nexit\t0\n");
        try
        {
            (void)ReadSdkPreview(state, sdkFile, L"");
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
}

// The id is compared with its letter case, the first match wins, and a match with an empty
// modProject counts as not found. Unlike ReadSdkPreview, output that is not JSON comes back as an
// error text, not as an exception.
TEST_F(ToolQueriesTest, ListModSourcesFindsTheFirstExactId)
{
    const std::string id = "mod.0123456789abcdef0123456789abcdef";
    state.targetProject = sdkFile;
    state.gameDirectory = tree.Path(L"Game");
    state.modId = Utf8ToWide(id);
    const struct
    {
        const char* name;
        std::string script;
        bool ok;
        std::wstring modFile;
        std::wstring error;
    } cases[] = {
        {"first of two", "stdout\t{\"mods\":[{\"id\":\"" + id + "\",\"modProject\":\"C:\\\\a.umod\"},{\"id\":\"" + id +
                             "\",\"modProject\":\"C:\\\\b.umod\"}]}\nexit\t0\n",
         true, L"C:\\a.umod", L""},
        {"other letter case", "stdout\t{\"mods\":[{\"id\":\"MOD.0123456789ABCDEF0123456789ABCDEF\",\"modProject\":\"C:\\\\a.umod\"}]}\nexit\t0\n",
         false, L"", ToolQueryTexts::SourceNotFoundEnglish},
        {"empty modProject", "stdout\t{\"mods\":[{\"id\":\"" + id + "\",\"modProject\":\"\"}]}\nexit\t0\n", false, L"",
         ToolQueryTexts::SourceNotFoundEnglish},
        {"not JSON", "stdout\tnot json\nexit\t0\n", false, L"", ToolQueryTexts::InvalidListing},
        {"tool failed", "stderr\tQV3650: no sources\nexit\t1\n", false, L"", L"QV3650: no sources"},
    };
    for (const auto& c : cases)
    {
        Script(c.script);
        // A Mod file that is already set skips the listing, so the one found by the first case
        // must not carry over.
        state.modFile.clear();
        std::wstring error;
        EXPECT_EQ(ListModSources(state, error), c.ok) << c.name;
        EXPECT_EQ(state.modFile, c.modFile) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(CommandLineOf(1), Quoted(toolPath) + " list-sources --sdk " + Quoted(sdkFile) + " --editor-root " +
                                    Quoted(tree.Root()) + " --game-root " + Quoted(state.gameDirectory));

    // A Mod file given on the command line needs no listing.
    state.modFile = L"C:\\given.umod";
    std::wstring error;
    EXPECT_TRUE(ListModSources(state, error));
    // The five cases made runs 1 to 5, so a sixth record would mean that the tool was started
    // again.
    EXPECT_FALSE(Ran(std::size(cases) + 1));
}

// Writes an image of the size through GDI+ in the given format ("image/png" or "image/jpeg").
void WriteImage(const std::wstring& path, int width, int height, const wchar_t* mimeType)
{
    UINT count = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and covers more than the array of encoders: the strings they point to,
    // such as MimeType, lie in the same buffer, which must therefore outlive the loop.
    std::vector<char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    Gdiplus::Bitmap image(width, height, PixelFormat24bppRGB);
    for (UINT i = 0; i < count; ++i)
    {
        if (std::wstring(encoders[i].MimeType) == mimeType)
        {
            image.Save(path.c_str(), &encoders[i].Clsid, nullptr);
        }
    }
}

class PreviewImagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    // Bitmaps must be gone before GDI+ shuts down. The tests keep them in locals, which are
    // destroyed before TearDown runs.
    void TearDown() override { Gdiplus::GdiplusShutdown(token); }

    ULONG_PTR token = 0;
    TempTree tree;
};

// Images are scaled to fit 512 pixels and never enlarged: 1024x512 is halved, and 300x200 keeps
// its size. For 4096x10 the factor is 1/8, and the height of 1.25 becomes 1. A side of 4096 is
// still accepted, one of 4097 is refused; a zero thumbWidth stands for no thumbnail.
TEST_F(PreviewImagesTest, ThumbnailsShrinkToFitAndRefuseHugeImages)
{
    const struct
    {
        int width;
        int height;
        int thumbWidth;
        int thumbHeight;
    } cases[] = {{1024, 512, 512, 256}, {300, 200, 300, 200}, {4096, 10, 512, 1}, {4097, 10, 0, 0}, {10, 4097, 0, 0}};
    for (const auto& c : cases)
    {
        const std::wstring path = tree.Path(L"i" + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height) + L".png");
        WriteImage(path, c.width, c.height, L"image/png");
        const OwnedBitmap thumbnail = LoadThumbnail(path);
        if (c.thumbWidth == 0)
        {
            EXPECT_EQ(thumbnail, nullptr) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_NE(thumbnail, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail->GetWidth(), static_cast<UINT>(c.thumbWidth)) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail->GetHeight(), static_cast<UINT>(c.thumbHeight)) << c.width << "x" << c.height;
    }
    // The content decides the format, not the name; what does not decode gives no thumbnail.
    const std::wstring jpeg = tree.Path(L"photo.png");
    WriteImage(jpeg, 64, 32, L"image/jpeg");
    ASSERT_NE(LoadThumbnail(jpeg), nullptr);
    EXPECT_EQ(LoadThumbnail(tree.WriteFile(L"broken.png", "\x89PNG not really")), nullptr);
    EXPECT_EQ(LoadThumbnail(tree.MakeDirectory(L"folder.png")), nullptr);
    EXPECT_EQ(LoadThumbnail(L""), nullptr);
    EXPECT_EQ(LoadThumbnail(tree.Path(L"missing.png")), nullptr);
}

// Covers are keyed by modProject, so three mods with two sources give two entries. The second "a"
// has an empty coverPath and must not replace the image of the first; "b" has none and gets a null
// entry.
TEST_F(PreviewImagesTest, ModsSharingASourceKeepTheFirstCover)
{
    const std::wstring cover = tree.Path(L"cover.png");
    WriteImage(cover, 40, 20, L"image/png");
    WorkResult result;
    result.json = ParseJsonDocument(Utf16ToUtf8(L"{\"iconPath\":" + WriteJsonString(cover) + L",\"mods\":[{\"modProject\":\"a\",\"coverPath\":" +
                                                WriteJsonString(cover) + L"},{\"modProject\":\"a\",\"coverPath\":\"\"},{\"modProject\":\"b\"}]}"));
    LoadPreviewImages(result);
    ASSERT_NE(result.icon, nullptr);
    EXPECT_EQ(result.icon->GetWidth(), 40u);
    ASSERT_EQ(result.covers.size(), 2u);
    EXPECT_NE(result.covers.at(L"a"), nullptr);
    EXPECT_EQ(result.covers.at(L"b"), nullptr);
}
} // namespace
