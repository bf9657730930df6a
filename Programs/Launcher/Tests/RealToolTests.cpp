// The launcher's queries and Mod commands against the real tool stand-in, on real files.
#include "Create/CreateModForm.h"
#include "HostContext.h"
#include "Launch/EditorLaunch.h"
#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "PickerHarness.h"
#include "Picker/PickerStyle.h"
#include "Queries/ToolQueries.h"
#include "ToolRunner.h"
#include "Work/BackgroundWork.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Gives the low bytes of value, least significant first, as ZIP headers store numbers: Le(20, 2)
// yields the bytes 0x14 0x00. A size above 4 would shift by 32 bits or more, which is undefined
// for this type.
std::string Le(std::uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
    {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// An SDK file: a ZIP archive whose first entry is the stored descriptor "sdk.json".
std::string SdkFileBytes(const std::string& descriptor)
{
    const auto size = static_cast<std::uint32_t>(descriptor.size());
    // The fields follow the order of a ZIP local header: version, flags, method 0 for stored, time
    // with date, checksum, both sizes, name length and extra length. Stored data makes the two
    // sizes equal. The 8 is the length of "sdk.json"; with the 30 header bytes it puts the
    // descriptor at byte 38.
    return std::string("PK\x03\x04", 4) + Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + Le(size, 4) + Le(size, 4) + Le(8, 2) +
           Le(0, 2) + "sdk.json" + descriptor;
}

// Builds an installation in a temporary tree with the built QuorvelTool.exe copied into it, writes
// a small SDK file and points a LauncherState at both. The tests then call the launcher's own
// functions on that state, so real processes and files take part.
class RealToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare status and phase texts in English.
        SetUiLanguageFromCulture(L"en");
        MakeBuiltinInstallation(tree, L"Editor");
        // The engine build named here is why the editor's command line ends with a
        // -LocalDataCachePath argument in the picker test.
        tree.WriteFile(L"Editor\\QuorvelEditor.receipt.json", R"({"engineBuild":"5.0.3-1"})");
        const std::wstring tool = tree.Path(L"Editor\\Engine\\Quorvel\\Tools\\QuorvelTool\\QuorvelTool.exe");
        // CreateDirectoryW makes one level at a time, so the outer folder comes first. The results
        // go unchecked because a folder may already exist; if one is missing, the copy below fails
        // the test.
        CreateDirectoryW(tree.Path(L"Editor\\Engine\\Quorvel\\Tools").c_str(), nullptr);
        CreateDirectoryW(tree.Path(L"Editor\\Engine\\Quorvel\\Tools\\QuorvelTool").c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(BuiltProgramPath(L"..\\..\\Tools\\QuorvelTool\\QuorvelTool.exe").c_str(), tool.c_str(), FALSE));
        // A child process gets its copy of the environment when it starts, so this must be set
        // before the first tool run.
        SetEnvironmentVariableW(L"QUORVEL_TOOL_DATA", tree.Path(L"Tool data").c_str());
        sdkFile = tree.WriteFile(L"Game\\Demo.qvsdk",
                                 SdkFileBytes(R"({"formatVersion":2,"gameId":"contract.demo","gameDisplayName":"Demo","gameVersion":"1.2",)"
                                              R"("engineVersion":"5.0.3","editorBuildId":"build-42","projectModules":[]})"));
        state.editorRoot = tree.Path(L"Editor");
        state.targetProject = sdkFile;
        RemoveSelectionOf(state.editorRoot);
    }
    void TearDown() override
    {
        // A null value deletes the variable from the test process, so later tests do not inherit a
        // path into a removed tree.
        SetEnvironmentVariableW(L"QUORVEL_TOOL_DATA", nullptr);
        RemoveSelectionOf(state.editorRoot);
    }

    TempTree tree;
    std::wstring sdkFile;
    LauncherState state;
};

TEST_F(RealToolTest, CreateThenPreviewListAndCheck)
{
    EXPECT_TRUE(RunSdkInfo(state.editorRoot, sdkFile));

    // The form's command: a Mod whose name needs quoting reaches the tool exactly.
    const std::wstring command = L"create" + BuildToolTargetArgs(sdkFile, L"") + L" --editor-root " + QuoteArgument(state.editorRoot) +
                                 L" --name " + QuoteArgument(L"Ein \"grünes\" Mod\\") + L" --author-name " + QuoteArgument(L"Ada");
    // ToolCommandWork returns a callable; the second pair of parentheses runs it right here, so
    // the result is complete on the next line.
    const WorkResult created = ToolCommandWork(state, sdkFile, L"", command, L"")();
    ASSERT_TRUE(created.error.empty()) << WideToUtf8(created.error);
    EXPECT_TRUE(created.ok);
    EXPECT_TRUE(created.buildOk);
    ASSERT_EQ(created.json.Member(L"mods").items.size(), 1u);
    const JsonValue& mod = created.json.Member(L"mods").items[0];
    // The trailing backslash is the hard part of this name: placed before a closing quote on a
    // command line it would escape that quote, and the arguments after it would run together.
    EXPECT_EQ(mod.Member(L"name").text, L"Ein \"grünes\" Mod\\");
    EXPECT_EQ(created.selectSource, mod.Member(L"modProject").text);
    EXPECT_TRUE(IsExistingFile(created.selectSource));
    EXPECT_EQ(created.json.Member(L"gameInfo").Member(L"displayName").text, L"Demo");
    EXPECT_TRUE(IsExistingFile(GetSelectionFilePath(state.editorRoot)));

    // Only the id is given; ListModSources has to find the matching source file and store it in
    // modFile.
    state.modId = mod.Member(L"id").text;
    std::wstring error;
    ASSERT_TRUE(ListModSources(state, error)) << WideToUtf8(error);
    EXPECT_EQ(state.modFile, created.selectSource);

    // A file that is not an SDK is refused with the tool's own text.
    const std::wstring notSdk = tree.WriteFile(L"Game\\Broken.qvsdk", "not a zip file at all, but long enough");
    EXPECT_FALSE(RunSdkInfo(state.editorRoot, notSdk));
    const WorkResult refused = ReadSdkPreview(state, notSdk, L"");
    EXPECT_FALSE(refused.ok);
    // The tool ends its failure text with a Windows line end; the runner passes it on as written.
    EXPECT_EQ(refused.error, L"QV4301: invalid SDK descriptor header\r\n");
}
TEST_F(RealToolTest, PrepareLaunchAndAChangedSourceThroughTheConflictQuestion)
{
    const std::wstring editor = InstallTestTool(tree.Path(L"Editor\\Engine\\Binaries\\Win64\\UnrealEditor.exe"));
    ASSERT_TRUE(WriteFileBytes(editor + L".script.txt", "exit\t0\n"));
    LauncherTimeLimits limits;
    // Without a limit on this wait, a slow machine cannot change the outcome.
    limits.startupWindowReadyWaitMs = INFINITE;
    SetLauncherTimeLimitsForTests(limits);
    const std::wstring command = L"create" + BuildToolTargetArgs(sdkFile, L"") + L" --editor-root " + QuoteArgument(state.editorRoot) +
                                 L" --name Prepared --author-name Ada";
    const WorkResult created = ToolCommandWork(state, sdkFile, L"", command, L"")();
    ASSERT_TRUE(created.error.empty()) << WideToUtf8(created.error);
    // PrepareAndLaunchEditor takes its input from the state, so the test fills in the source, the
    // extra arguments and the culture before calling it.
    state.modFile = created.selectSource;
    state.passThroughArgs = {L"-unattended"};
    state.culture = L"en";

    std::wstring message;
    ASSERT_TRUE(PrepareAndLaunchEditor(state, message)) << WideToUtf8(message);
    EXPECT_EQ(WaitForStartedEditor(state.editorProcess), 0);
    // The Mod's folder in the workspace is its plugin: "QV_" and the id's digits.
    EXPECT_TRUE(EndsWithNoCase(state.modProject, L"\\QV_" + state.modId.substr(4) + L"\\Mod.qvelproject"));
    // The launch replaced the .qvsdk path in targetProject with the project in the prepared
    // workspace.
    EXPECT_TRUE(EndsWithNoCase(state.targetProject, L"\\SDK\\QuorvelSDK.uproject"));
    // "mod." and 32 digits make 36 characters, which is why substr(4) above leaves just the
    // digits.
    EXPECT_EQ(state.modId.size(), 36u);

    // The source changes outside the editor: the author keeps the workspace.
    const std::string source = ReadWholeFile(state.modFile);
    // One added blank is enough for the source to count as changed.
    ASSERT_TRUE(WriteFileBytes(state.modFile, source + " "));
    int asked = 0;
    // Answers the conflict question with Yes, which keeps the workspace. The handler holds a
    // reference to the local counter, so it is removed before the test returns.
    SetMessageBoxHandlerForTests([&asked](const std::wstring&, const std::wstring&, UINT) {
        ++asked;
        return IDYES;
    });
    // The first launch left workspace paths in both fields. They go back to the SDK file and to
    // nothing, so the second launch prepares the Mod again.
    state.targetProject = sdkFile;
    state.modProject.clear();
    ASSERT_TRUE(PrepareAndLaunchEditor(state, message)) << WideToUtf8(message);
    SetMessageBoxHandlerForTests(nullptr);
    SetLauncherTimeLimitsForTests(LauncherTimeLimits{});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(WaitForStartedEditor(state.editorProcess), 0);
    // The workspace's version, its files included, replaced the changed source.
    const std::string kept = ReadWholeFile(state.modFile);
    EXPECT_NE(kept, source + " ");
    EXPECT_NE(kept.find("\"workspaceFiles\""), std::string::npos) << kept;
}

// The author's road through the picker: the SDK loads, a Mod is created through the form and
// selected, and Start editing prepares it and starts the editor, whose exit code ends the run.
TEST_F(RealToolTest, ThePickerCreatesAModAndStartsEditingIt)
{
    const std::wstring editor = InstallTestTool(tree.Path(L"Editor\\Engine\\Binaries\\Win64\\UnrealEditor.exe"));
    // The script logs two lines that drive the startup phases, opens a window, waits until the
    // startup window is gone and exits with 5. A code other than 0 shows that the launcher passes
    // on the editor's own result.
    ASSERT_TRUE(WriteFileBytes(editor + L".script.txt",
                               "log\tLogEngine: Initializing Engine\nlog\tStandalone Mod project X mounted from Y\n"
                               "window\tUnrealWindow\t1024x700\nwait-gone\tQuorvelStartupProgress\nexit\t5\n"));
    LauncherTimeLimits limits;
    limits.startupWindowReadyWaitMs = INFINITE;
    SetLauncherTimeLimitsForTests(limits);
    GdiplusSession gdiplus;
    {
        // Lives in an inner block so that the picker is destroyed before the GDI+ session it draws
        // with.
        PickerHarness picker;
        picker.state.editorRoot = state.editorRoot;
        picker.state.targetProject = sdkFile;
        picker.state.startupReportPath = tree.Path(L"startup.json");
        picker.state.editorSettingsPath = tree.Path(L"EditorSettings.ini");
        // Fills in the form that the New Mod click opens and presses Create. The command is
        // posted, so this callback returns before the form handles it.
        picker.onForm = [](CreateModForm& form) {
            // The blanks around the name must be trimmed and the inner quotes must survive, as the
            // check on the listed name shows.
            SetWindowTextW(GetDlgItem(form.window, CreateFormIds::NameEdit), L"  Tr\u00E4ume \"im\" Wald  ");
            SetWindowTextW(GetDlgItem(form.window, CreateFormIds::AuthorEdit), L"Ada");
            PostMessageW(form.window, WM_COMMAND, CreateFormIds::Create, 0);
        };
        ASSERT_TRUE(picker.Start());
        EXPECT_EQ(picker.state.gameDisplayName, L"Demo");
        EXPECT_EQ(picker.state.statusText, L"0 Mods");
        EXPECT_TRUE(picker.Enabled(PickerIds::NewMod));

        picker.Click(PickerIds::NewMod);
        // The Mod is created in the background, so the list is read only after the result has
        // arrived.
        ASSERT_TRUE(picker.WaitForResults(2));
        ASSERT_EQ(picker.state.mods.size(), 1u) << WideToUtf8(picker.state.statusText);
        const std::wstring created(picker.state.mods[0].modProject);
        EXPECT_EQ(picker.state.mods[0].name, L"Tr\u00E4ume \"im\" Wald");
        // The new Mod is selected without a click, and Start editing below depends on that.
        EXPECT_EQ(SelectedModSource(picker.state), created);
        EXPECT_TRUE(IsExistingFile(created));
        EXPECT_TRUE(picker.Enabled(PickerIds::StartEditing));

        picker.Click(PickerIds::StartEditing);
        EXPECT_EQ(picker.Join(), 5) << "the launcher ends with the editor's exit code";
        EXPECT_TRUE(picker.state.childStarted);
        EXPECT_EQ(picker.state.modFile, created);
        EXPECT_EQ(picker.state.modId, picker.state.mods[0].id);
        EXPECT_TRUE(picker.BoxTexts().empty());

        const std::string record = ReadWholeFile(editor + L".record-1.txt");
        const std::vector<std::wstring> arguments = SplitCommandLine(Utf8ToWide(record.substr(0, record.find('\n'))));
        ASSERT_EQ(arguments.size(), 10u) << record;
        EXPECT_EQ(arguments[1], picker.state.targetProject);
        EXPECT_EQ(arguments[2], L"-QuorvelSDKOffline");
        EXPECT_EQ(arguments[3], L"-QuorvelSelectedMod=" + picker.state.modId);
        EXPECT_EQ(arguments[4], L"-QuorvelProject=" + picker.state.modProject);
        EXPECT_EQ(arguments[8], L"-QuorvelLauncherSession");
        // rfind with position 0 can match at the start only, which makes this a prefix test.
        EXPECT_EQ(arguments[9].rfind(L"-LocalDataCachePath=", 0), 0u) << "the receipt names an engine build";
        EXPECT_EQ(record.find("env:UE_SDKS_ROOT="), std::string::npos);

        // The startup window showed the tool's stages and then the editor's log phases.
        const JsonValue report = ParseJsonDocument(ReadWholeFile(tree.Path(L"startup.json")));
        std::vector<std::wstring> phases;
        for (const JsonValue& phase : report.Member(L"observedPhases").items)
        {
            phases.push_back(phase.text);
        }
        // An assertion, because front() and back() on an empty vector are undefined.
        ASSERT_FALSE(phases.empty());
        EXPECT_EQ(phases.front(), L"Checking the SDK and preparing the Mod workspace\u2026");
        EXPECT_EQ(phases.back(), L"Selected Mod mounted; preparing the editing environment\u2026");
        // The launcher polls the tool's progress file, so a tool that ends within one poll shows no
        // stage at all; the stages that do show come in the tool's order, before the editor's phases.
        const wchar_t* const stages[] = {L"sdkMetadata", L"sdkVerify", L"sdkHash", L"cacheVerify", L"materialize", L"sourceInspect",
                                         L"workspacePrepare", L"pluginsApply", L"complete"};
        std::size_t lastStage = 0;
        bool editorPhaseSeen = false;
        // Skips the first and last phases, which were compared above: with five phases it visits
        // 1, 2 and 3. With one or two phases the body does not run.
        for (std::size_t index = 1; index + 1 < phases.size(); ++index)
        {
            // The array's size serves as "no stage matched", since it is one past the last valid
            // index.
            std::size_t stage = std::size(stages);
            for (std::size_t candidate = 0; candidate < std::size(stages); ++candidate)
            {
                // Compares the beginning only, so a stage's phase may carry further text after the
                // mapped words.
                if (phases[index].rfind(MapToolStage(stages[candidate]), 0) == 0)
                {
                    stage = candidate;
                }
            }
            if (stage == std::size(stages))
            {
                // From here on a tool stage is an error, which the check below reports.
                editorPhaseSeen = true;
                continue;
            }
            EXPECT_FALSE(editorPhaseSeen) << "a stage of the tool after the editor's phases: " << WideToUtf8(phases[index]);
            // An equal index is allowed because a stage may show more than once: index 2 after 2
            // passes, while 1 after 2 fails.
            EXPECT_GE(stage, lastStage) << WideToUtf8(phases[index]);
            lastStage = stage;
        }
    }
    // These limits are process-wide and this fixture's TearDown does not reset them.
    SetLauncherTimeLimitsForTests(LauncherTimeLimits{});
}
} // namespace
