/*
 * Prepares a Mod workspace with the external tool and then starts the Unreal editor on it, with
 * LauncherState carrying the data from step to step. The tool reports the prepared paths through a
 * temporary selection file; once checked, they replace the state's project fields, and the
 * editor's command line is built from those. The process environment is changed before the editor
 * is created, because the editor inherits it. Failures come back as display text. On success the
 * process handles stay open in the state until WaitForStartedEditor closes them.
 */
#include "Launch/EditorLaunch.h"

#include "HostContext.h"
#include "Launch/EditorStartupWatch.h"
#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Queries/ToolQueries.h"
#include "SdkInstallation.h"
#include "Startup/StartupWindow.h"
#include "ToolRunner.h"
#include "Work/WorkResult.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace
{
constexpr const wchar_t* AbsLogPrefix = L"-ABSLOG=";

// The selection file the tool writes the prepared paths into; deleted when the prepare step ends.
class SelectionFile
{
public:
    // Asking GetTempFileNameW for a name with the number 0 also creates the file, which reserves
    // the name. On failure path stays empty, which PrepareWorkspace checks before it runs the
    // tool. A folder length of MAX_PATH or more means the buffer was too small and holds no usable
    // path.
    SelectionFile()
    {
        wchar_t folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        wchar_t name[MAX_PATH] = {};
        if (length != 0 && length < MAX_PATH && GetTempFileNameW(folder, L"QVD", 0, name) != 0)
        {
            path = name;
        }
    }
    ~SelectionFile()
    {
        if (!path.empty())
        {
            DeleteFileW(path.c_str());
        }
    }
    // A copy would delete the same file a second time, possibly while the other object still needs
    // it.
    SelectionFile(const SelectionFile&) = delete;
    SelectionFile& operator=(const SelectionFile&) = delete;
    const std::wstring& Path() const { return path; }

private:
    std::wstring path;
};

bool AnyPassThroughEquals(const LauncherState& state, std::initializer_list<const wchar_t*> values)
{
    for (const std::wstring& argument : state.passThroughArgs)
    {
        for (const wchar_t* value : values)
        {
            if (EqualsNoCaseAscii(argument, value))
            {
                return true;
            }
        }
    }
    return false;
}

// Creates missing parent folders too. A folder that is already there counts as success, so
// repeated launches pass.
bool CreateFolderTree(const std::wstring& folder)
{
    const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

// The launcher's own log file for the editor, when the log folder can be had.
std::wstring MakeOwnLogFile(const LauncherState& state)
{
    const std::wstring folder = JoinPath(GetParentPath(state.targetProject), L"Saved\\Logs");
    if (!CreateFolderTree(folder) && !IsExistingDirectory(folder))
    {
        return {};
    }
    // The process id keeps launchers that run side by side apart, and the tick count separates
    // launches made by one launcher, so the watch does not follow another run's log.
    return JoinPath(folder, L"QuorvelLauncher-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L".log");
}

// Sets up the derived-data cache folder of the receipt's engine version, when there is one: the
// environment variable and the command-line elements. Any failure leaves the launch without it.
void SetUpDerivedDataCache(const LauncherState& state, std::wstring& commandLine)
{
    std::wstring engineVersion;
    try
    {
        // Reading, parsing and the version lookup share one try block, so a standard exception
        // from one of them ends the cache set-up and the launch goes on.
        const JsonValue receipt = ParseJsonDocument(
            ReadFileCapped(JoinPath(state.editorRoot, L"QuorvelEditor.receipt.json"), EditorLaunchTexts::ReceiptCap));
        engineVersion = VersionMajorMinor(receipt.Member(L"engineBuild").text);
    }
    catch (const std::exception&)
    {
        return;
    }
    const std::wstring localData = GetLocalAppDataFolder();
    if (engineVersion.empty() || localData.empty())
    {
        return;
    }
    std::wstring cacheFolder = JoinPath(localData, L"Quorvel\\DerivedDataCache\\" + engineVersion);
    if (!CreateFolderTree(cacheFolder))
    {
        return;
    }
    std::vector<wchar_t> shortPath(32768);
    const DWORD shortLength = GetShortPathNameW(cacheFolder.c_str(), shortPath.data(), 32768);
    // On success the returned length leaves out the terminating null. 0 means failure, and a value
    // above 32767 would be the size needed for a larger buffer; in both cases the long path is
    // kept.
    if (shortLength >= 1 && shortLength <= 32767)
    {
        cacheFolder.assign(shortPath.data(), shortLength);
    }
    // Set in the launcher's own environment, which StartEditorProcess passes on by giving
    // CreateProcessW no environment block. It therefore has to happen before the editor is
    // started.
    SetEnvironmentVariableW(L"UE-LocalDataCachePath", cacheFolder.c_str());
    AppendDerivedDataCacheArguments(commandLine, cacheFolder, engineVersion);
}

// Joins the two 32-bit halves into one count of 100-nanosecond units, the form in which the
// startup watch compares it with the log file's last write time.
std::uint64_t NowAsFileTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Clearing the structure afterwards means a second call finds null handles and closes nothing.
void CloseEditorHandles(PROCESS_INFORMATION& editor)
{
    if (editor.hThread != nullptr)
    {
        CloseHandle(editor.hThread);
    }
    if (editor.hProcess != nullptr)
    {
        CloseHandle(editor.hProcess);
    }
    editor = PROCESS_INFORMATION{};
}

// The text of a watch that did not see the main window. Ends the editor's handles either way.
std::wstring DescribeFailedStartup(LauncherState& state, const EditorStartupWatchResult& watch, const std::wstring& logFile)
{
    DWORD exitCode = 1;
    // The exit code has to be read before the handles are closed below. 1 stands in when it cannot
    // be read.
    if (!GetExitCodeProcess(state.editorProcess.hProcess, &exitCode))
    {
        exitCode = 1;
    }
    CloseEditorHandles(state.editorProcess);
    state.childStarted = false;
    // Cancelling is tested first, so a cancel request that arrives just as the editor ends by
    // itself is still shown as a cancel and not as a startup failure with an exit code.
    if (state.cancelRequested.load() || watch.outcome == EditorStartupOutcome::Cancelled)
    {
        return UiText(EditorLaunchTexts::CancelledEnglish, L"已取消启动编辑器。");
    }
    if (watch.outcome == EditorStartupOutcome::WaitFailed)
    {
        return UiText(EditorLaunchTexts::WaitFailedEnglish, L"无法等待 Unreal 编辑器（Windows 错误 ") +
               std::to_wstring(watch.waitError) + UiText(L").", L"）。");
    }
    std::wstring text = UiText(EditorLaunchTexts::StartupFailedEnglish, L"编辑器启动失败（退出代码 ") + std::to_wstring(exitCode) +
                        UiText(EditorLaunchTexts::StartupFailedTailEnglish, L"）。请查看 Saved/Logs 中的启动日志。");
    if (!logFile.empty())
    {
        text += L"\n" + logFile;
    }
    return text;
}

// Runs "prepare" and takes the prepared workspace paths into the state; the message is empty on
// success.
std::wstring PrepareWorkspace(LauncherState& state, StartupWindow& window)
{
    if (const std::wstring toolPath = ResolveToolPath(state.editorRoot); toolPath.empty() || !IsExistingFile(toolPath))
    {
        return UiText(EditorLaunchTexts::ToolMissingEnglish, L"QV4210: 缺少 QuorvelTool.exe。请修复完整的 Mod 编辑器安装。");
    }
    // Lives until the function returns, so the file is still there when ReadPreparedSelection
    // opens it after the tool has ended, and every return path deletes it.
    const SelectionFile selectionFile;
    if (selectionFile.Path().empty())
    {
        return UiText(EditorLaunchTexts::NoSelectionFileEnglish, L"无法创建临时 Mod 选择文件。");
    }
    const TempFile progressFile;
    const TempFile timingReport;
    SetCacheStatus(window, -1, false);
    // The tool gets the cancel flag, and its status texts reach the startup window through the
    // callback while it runs. The callback holds the window by reference, which is valid because
    // the caller keeps the window for the whole launch.
    const ToolRunResult run = RunToolResolvingSourceConflict(
        state.editorRoot, state.sdkFile, state.modFile,
        BuildPrepareArguments(state, {selectionFile.Path(), progressFile.Path(), timingReport.Path()}), &state.cancelRequested,
        progressFile.Path(), [&window](const std::wstring& status) { SetStartupStatus(window, status); }, timingReport.Path());
    if (run.ExitCode == 0)
    {
        SetCacheStatus(window, run.CacheHit, true);
        (void)SaveSelection(state, state.sdkFile, state.gameDirectory);
        PreparedSelection selection;
        // The state's modId is the expected one; when it is empty, the id the tool wrote is
        // accepted and taken over. From here on targetProject names the prepared SDK project,
        // while sdkFile keeps the file the user chose.
        if (ReadPreparedSelection(selectionFile.Path(), state.modId, selection))
        {
            state.modProject = selection.modProject;
            state.targetProject = selection.sdkProject;
            state.modId = selection.modId;
        }
    }
    if (run.ExitCode != 0 || state.modProject.empty())
    {
        return !run.Message.empty() ? run.Message
                                    : std::wstring(UiText(EditorLaunchTexts::WorkspaceCheckFailedEnglish,
                                                          L"Mod 工作区检查失败。此 Mod 可能未发布可编辑源文件，或其游戏/SDK 契约不匹配。"
                                                          L"请运行 QuorvelTool.exe prepare 查看详情。"));
    }
    return {};
}

// The command line is taken by value because CreateProcessW may write into the buffer it is given.
// The editor inherits no handles, but it does get the launcher's environment, and it starts in the
// editor root. On success editorProcess owns a process and a thread handle, which
// CloseEditorHandles has to release.
bool StartEditorProcess(LauncherState& state, std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    commandLine.push_back(L'\0');
    return CreateProcessW(JoinPath(state.editorRoot, EditorLaunchTexts::EditorProgram).c_str(), commandLine.data(), nullptr,
                          nullptr, FALSE, 0, nullptr, state.editorRoot.c_str(), &startup, &state.editorProcess) != FALSE;
}
} // namespace

// Reads the file once into a fixed buffer, splits it into non-empty lines and checks them as a
// set. The selection is assigned only after every check has passed, so a false result leaves the
// caller's structure as it was.
bool ReadPreparedSelection(const std::wstring& path, const std::wstring& expectedModId, PreparedSelection& selection)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    std::string bytes(EditorLaunchTexts::SelectionReadBytes, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), EditorLaunchTexts::SelectionReadBytes, &read, nullptr);
    CloseHandle(file);
    // A completely filled buffer may mean that the file goes on, so it is refused rather than read
    // as a cut-off selection. Sizes from 21 to 4095 bytes are accepted.
    if (!ok || read < EditorLaunchTexts::MinSelectionBytes || read >= EditorLaunchTexts::SelectionReadBytes)
    {
        return false;
    }
    bytes.resize(read);
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < bytes.size())
    {
        std::size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The carriage return is removed only in front of a line feed: "a\r\nb" gives "a" and "b",
        // while one at the very end of the file stays part of the last line.
        if (end != std::string::npos && !line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        // Without a further line feed the rest of the file is the last line, and moving start to
        // the end stops the loop.
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (line.empty())
        {
            continue;
        }
        // An invalid line is skipped, so it can only make the count wrong.
        std::wstring text = Utf8ToUtf16(line);
        if (!text.empty())
        {
            lines.push_back(std::move(text));
        }
    }
    // The order is fixed: Mod project, SDK project, Mod id. Both projects must exist on disk. The
    // id has 36 characters, "mod." and 32 more; rfind from position 0 tests only the beginning. An
    // expected id must match exactly, including case.
    if (lines.size() != 3 || !EndsWithNoCase(lines[0], L"\\Mod.qvelproject") || !IsExistingFile(lines[0]) ||
        !EndsWithNoCase(lines[1], L"\\QuorvelSDK.uproject") || !IsExistingFile(lines[1]) || lines[2].size() != 36 ||
        lines[2].rfind(L"mod.", 0) != 0 || (!expectedModId.empty() && lines[2] != expectedModId))
    {
        return false;
    }
    selection = {lines[0], lines[1], lines[2]};
    return true;
}

// The Mod is named by its file when there is one and by its id otherwise, never by both. The game
// root is left out when unknown, so the tool is not handed an empty path.
std::wstring BuildPrepareArguments(const LauncherState& state, const PrepareCommandFiles& files)
{
    std::wstring arguments = L"prepare --sdk " + QuoteArgument(state.sdkFile) + L" --editor-root " +
                             QuoteArgument(state.editorRoot) + L" --selection-file " + QuoteArgument(files.selectionFile);
    if (!state.gameDirectory.empty())
    {
        arguments += L" --game-root " + QuoteArgument(state.gameDirectory);
    }
    arguments += !state.modFile.empty() ? L" --mod-file " + QuoteArgument(state.modFile) : L" --mod-id " + QuoteArgument(state.modId);
    arguments += L" --progress-file " + QuoteArgument(files.progressFile) + L" --timing-report " + QuoteArgument(files.timingReport);
    return arguments;
}

std::wstring ChooseEditorCulture(const LauncherState& state, const std::wstring& settingsCulture,
                                 const std::vector<EditorLanguage>& languages)
{
    std::wstring culture = !state.culture.empty() ? state.culture : !settingsCulture.empty() ? settingsCulture : L"en";
    for (const std::wstring& argument : state.passThroughArgs)
    {
        for (const wchar_t* prefix : {L"-culture=", L"-language="})
        {
            // Both spellings write to the same variable, so with "-culture=de" followed by
            // "-language=fr" the result before normalizing is "fr".
            if (StartsWithNoCaseAscii(argument, prefix))
            {
                culture = argument.substr(wcslen(prefix));
            }
        }
    }
    return NormalizeCulture(languages, culture);
}

std::wstring PassThroughLogFile(const LauncherState& state)
{
    std::wstring logFile;
    for (const std::wstring& argument : state.passThroughArgs)
    {
        if (StartsWithNoCaseAscii(argument, AbsLogPrefix))
        {
            // Cuts off the 8 characters of the prefix and makes the rest a full path, since the
            // watch opens this file from the launcher's process.
            logFile = GetFullPath(argument.substr(wcslen(AbsLogPrefix)));
        }
    }
    return logFile;
}

// Each "-Name=value" element is quoted as a whole, so a path with blanks stays in one argument
// together with its name. The pass-through arguments are repeated in their given order after the
// launcher's own culture and project arguments.
std::wstring BuildEditorCommandLine(const LauncherState& state, const EditorCommandInputs& inputs)
{
    std::wstring line = QuoteArgument(JoinPath(state.editorRoot, EditorLaunchTexts::EditorProgram));
    line += L" " + QuoteArgument(state.targetProject);
    if (!state.gameDirectory.empty())
    {
        line += L" " + QuoteArgument(L"-QuorvelGameDir=" + state.gameDirectory);
    }
    line += L" -QuorvelSDKOffline";
    line += L" " + QuoteArgument(L"-QuorvelSelectedMod=" + state.modId);
    line += L" " + QuoteArgument(L"-QuorvelProject=" + state.modProject);
    line += L" -NoSplash " + QuoteArgument(L"-culture=" + inputs.culture);
    for (const std::wstring& argument : state.passThroughArgs)
    {
        line += L" " + QuoteArgument(argument);
    }
    if (!inputs.ownLogFile.empty())
    {
        line += L" " + QuoteArgument(AbsLogPrefix + inputs.ownLogFile);
    }
    line += L" -QuorvelLauncherSession";
    return line;
}

// Searches the finished command line, so an argument that came in as a pass-through is kept and no
// second one is added. For engine version "5.8" both arguments can be added; for "5.7" only the
// cache path.
void AppendDerivedDataCacheArguments(std::wstring& commandLine, const std::wstring& cacheFolder, const std::wstring& engineVersion)
{
    if (commandLine.find(L"-LocalDataCachePath=") == std::wstring::npos)
    {
        commandLine += L" " + QuoteArgument(L"-LocalDataCachePath=" + cacheFolder);
    }
    if (engineVersion == L"5.8" && commandLine.find(L"-DDC=") == std::wstring::npos)
    {
        commandLine += L" -DDC=(Local)";
    }
}

// Runs the launch in a fixed order: culture, editor check, workspace, command line, process,
// watch. The message is written only on failure.
bool PrepareAndLaunchEditor(LauncherState& state, std::wstring& message)
{
    StartupWindow window;
    StartStartupWindow(window, 0, false, IsChineseUi(), &state.cancelRequested);
    // Every failed return goes through here, so the startup window is stopped and the message set
    // whichever step fails.
    const auto fail = [&](const std::wstring& text) {
        message = text;
        StopStartupWindow(window);
        return false;
    };

    // The culture is settled before the first text is shown, because it also sets the language of
    // the launcher's own messages.
    const std::wstring settingsCulture = ReadEditorLanguage(GetEditorSettingsPath(state.editorRoot, L""));
    const std::wstring culture = ChooseEditorCulture(state, settingsCulture, ListEditorLanguages(state.editorRoot, L""));
    SetUiLanguageFromCulture(culture);
    SetStartupEditorCulture(window, culture);
    WriteStartupReport(window, state.startupReportPath);

    if (!IsExistingFile(JoinPath(state.editorRoot, EditorLaunchTexts::EditorProgram)))
    {
        return fail(UiText(EditorLaunchTexts::EditorMissingEnglish, L"此 Quorvel 包中未找到官方 Unreal 编辑器。"));
    }
    // On entry targetProject holds the chosen SDK file. It is copied here because PrepareWorkspace
    // later overwrites targetProject with the prepared project.
    state.sdkFile = state.targetProject;
    SetStartupStatus(window, UiText(EditorLaunchTexts::CheckingEnglish, L"正在检查 SDK 并准备 Mod 工作区\u2026"));
    if (state.sdkFile.empty())
    {
        return fail(UiText(EditorLaunchTexts::NoSdkEnglish, L"直接编辑需要匹配的 .qvsdk 文件。"));
    }
    std::wstring error;
    if (!ListModSources(state, error))
    {
        return fail(error);
    }
    if (const std::wstring prepareError = PrepareWorkspace(state, window); !prepareError.empty())
    {
        return fail(prepareError);
    }
    // Catches a cancel that came too late to stop the tool, while there is still no editor process
    // to end.
    if (state.cancelRequested.load())
    {
        return fail(UiText(EditorLaunchTexts::CancelledEnglish, L"已取消启动编辑器。"));
    }

    EditorCommandInputs inputs;
    inputs.culture = culture;
    // The watch follows the log named by a pass-through argument, else the launcher's own one. If
    // neither can be had, logFile stays empty and the watch works without log phases.
    std::wstring logFile = PassThroughLogFile(state);
    if (logFile.empty())
    {
        inputs.ownLogFile = MakeOwnLogFile(state);
        logFile = inputs.ownLogFile;
    }
    std::wstring commandLine = BuildEditorCommandLine(state, inputs);
    // A null value removes the variable, so the editor does not inherit it from the launcher.
    SetEnvironmentVariableW(L"UE_SDKS_ROOT", nullptr);
    SetUpDerivedDataCache(state, commandLine);

    // Taken before the process is created, so a log last written earlier than this must come from
    // a previous run and is ignored by the watch.
    const std::uint64_t launchTime = NowAsFileTime();
    if (!StartEditorProcess(state, commandLine))
    {
        state.editorProcess = PROCESS_INFORMATION{};
        return fail(UiText(EditorLaunchTexts::NotStartedEnglish, L"无法启动官方 Unreal 编辑器。"));
    }
    state.childStarted = true;
    // The watch succeeds only when a visible main window appears. With either of these arguments
    // it is skipped, and a created process already counts as success.
    if (!AnyPassThroughEquals(state, {L"-unattended", L"-RenderOffscreen"}))
    {
        const EditorStartupWatchResult watch =
            WatchEditorStartup(window, state.editorProcess, &state.cancelRequested, logFile, launchTime);
        if (watch.outcome != EditorStartupOutcome::MainWindowShown)
        {
            return fail(DescribeFailedStartup(state, watch, logFile));
        }
    }
    WriteStartupReport(window, state.startupReportPath);
    StopStartupWindow(window);
    return true;
}

WorkResult StartEditingWork(LauncherState& state)
{
    WorkResult result;
    result.editorStarted = PrepareAndLaunchEditor(state, result.error);
    return result;
}

// The cast keeps the bits of the exit code, so a crash code such as 0xC0000005 comes back as the
// negative number -1073741819.
int WaitForStartedEditor(PROCESS_INFORMATION& editor)
{
    DWORD exitCode = 1;
    if (WaitForEditorProcess(editor.hProcess, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(editor.hProcess, &exitCode))
    {
        exitCode = 1;
    }
    CloseEditorHandles(editor);
    return static_cast<int>(exitCode);
}
