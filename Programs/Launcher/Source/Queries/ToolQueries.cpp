/*
 * Asks the external tool and the editor's own JSON files about an SDK and its Mods, and turns exit
 * codes and output into results the launcher can apply. The preview and source-list queries go
 * through RunToolProcess with the state's cancel flag, while the SDK check starts its own hidden
 * process and is bounded by a time limit. A preview is parsed, compared with the installed editor,
 * possibly saved as the selection, and only then given its images. The source list fills in the
 * state's Mod file from its Mod id.
 */
#include "Queries/ToolQueries.h"

#include "HostContext.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "SdkInstallation.h"
#include "ToolRunner.h"
#include "Work/PreviewImages.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace
{
constexpr std::uint32_t EditorFileCap = 1024 * 1024;

JsonValue ReadEditorJson(const std::wstring& editorRoot, const wchar_t* relative)
{
    return ParseJsonDocument(ReadFileCapped(JoinPath(editorRoot, relative), EditorFileCap));
}
} // namespace

// Gives "5.4" for "5.4.2", returns "5.4" unchanged, and gives an empty string for "5", which has
// no minor part.
std::wstring VersionMajorMinor(const std::wstring& version)
{
    const std::size_t first = version.find(L'.');
    if (first == std::wstring::npos)
    {
        return {};
    }
    const std::size_t second = version.find(L'.', first + 1);
    return second == std::wstring::npos ? version : version.substr(0, second);
}

bool RunSdkInfo(const std::wstring& editorRoot, const std::wstring& sdkFile)
{
    const std::wstring toolPath = ResolveToolPath(editorRoot);
    if (toolPath.empty() || !IsExistingFile(toolPath))
    {
        return false;
    }
    std::wstring commandText = QuoteArgument(toolPath) + L" sdk-info --sdk " + QuoteArgument(sdkFile) +
                               L" --editor-root " + QuoteArgument(editorRoot);
    // CreateProcessW may write into its command line, so it gets a mutable copy with its own
    // terminator.
    std::vector<wchar_t> commandLine(commandText.begin(), commandText.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(toolPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        editorRoot.c_str(), &startup, &process))
    {
        return false;
    }
    // Starts as a failure. The wait must come first, because the exit code of a running process
    // reads as STILL_ACTIVE.
    DWORD exitCode = 1;
    if (WaitForToolProcess(process.hProcess, GetLauncherTimeLimits().sdkInfoWaitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &exitCode))
    {
        // A check that does not end in time, or cannot be waited for, has failed.
        TerminateProcess(process.hProcess, 1);
        exitCode = 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

// Patch differences are accepted: engine 5.4.1 fits editor 5.4.3, but not 5.5.0. An editor file
// that cannot be read or parsed counts as no fit, since exceptions end in false.
bool PreviewFitsEditorBuild(const std::wstring& editorRoot, const JsonValue& preview)
{
    try
    {
        const JsonValue modules = ReadEditorJson(editorRoot, L"Engine\\Binaries\\Win64\\UnrealEditor.modules");
        const JsonValue receipt = ReadEditorJson(editorRoot, L"QuorvelEditor.receipt.json");
        const std::wstring& buildId = modules.Member(L"BuildId").text;
        // An empty build id is refused here, otherwise it would equal an empty id in the preview
        // below.
        if (buildId.empty() ||
            VersionMajorMinor(preview.Member(L"engineVersion").text) != VersionMajorMinor(receipt.Member(L"engineBuild").text))
        {
            return false;
        }
        // Only the exact text "false" waives the build id match; with any other value the two ids
        // must be identical.
        return preview.Member(L"requiresEditorBuildBinding").text == L"false" || buildId == preview.Member(L"editorBuildId").text;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// A failed tool run comes back in the error text, but output of the wrong shape throws, so callers
// must handle both.
WorkResult ReadSdkPreview(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory)
{
    WorkResult result;
    const ToolRunResult run = RunToolProcess(state.editorRoot, L"sdk-preview" + BuildToolTargetArgs(sdkFile, gameDirectory),
                                             &state.cancelRequested, L"", nullptr, L"");
    if (run.ExitCode != 0)
    {
        result.error = run.Message;
        return result;
    }
    result.json = ParseJsonDocument(run.Output);
    if (result.json.kind != JsonKind::Object || result.json.Member(L"mods").kind != JsonKind::Array)
    {
        throw std::runtime_error(ToolQueryTexts::InvalidPreviewSchema);
    }
    result.buildOk = PreviewFitsEditorBuild(state.editorRoot, result.json);
    // A preview that the installed editor cannot open is never remembered as the author's choice.
    if (result.buildOk && !state.cancelRequested.load())
    {
        (void)SaveSelection(state, sdkFile, gameDirectory);
    }
    LoadPreviewImages(result);
    // This means the preview was read, even when buildOk is false, so callers need to look at both
    // flags.
    result.ok = true;
    return result;
}

// Succeeds without running the tool when the Mod file is already known or no Mod id is set.
bool ListModSources(LauncherState& state, std::wstring& error)
{
    if (!state.modFile.empty() || state.modId.empty())
    {
        return true;
    }
    std::wstring arguments = L"list-sources --sdk " + QuoteArgument(state.targetProject) + L" --editor-root " +
                             QuoteArgument(state.editorRoot);
    if (!state.gameDirectory.empty())
    {
        arguments += L" --game-root " + QuoteArgument(state.gameDirectory);
    }
    const ToolRunResult run = RunToolProcess(state.editorRoot, arguments, &state.cancelRequested, L"", nullptr, L"");
    if (run.ExitCode != 0)
    {
        error = run.Message;
        return false;
    }
    try
    {
        const JsonValue listing = ParseJsonDocument(run.Output);
        for (const JsonValue& mod : listing.Member(L"mods").items)
        {
            if (mod.Member(L"id").text == state.modId)
            {
                state.modFile = mod.Member(L"modProject").text;
                break;
            }
        }
    }
    catch (const std::exception&)
    {
        error = ToolQueryTexts::InvalidListing;
        return false;
    }
    // Reached both when no entry has the id and when the first matching entry names no project.
    if (state.modFile.empty())
    {
        error = UiText(ToolQueryTexts::SourceNotFoundEnglish, ToolQueryTexts::SourceNotFoundChinese);
        return false;
    }
    return true;
}
