/*
 * Takes one launcher run from its command line to its exit code. RunLauncher loads the saved
 * language, parses the arguments into LauncherState and LauncherOptions, resolves the host, waits
 * for an editor that is still closing, claims the single-instance event and then lets Dispatch
 * choose between preview, check, picker and editor launch. That order matters: the claim would
 * fail while an earlier launcher still holds the event, and the event must stay held until
 * Dispatch returns. Helpers that can stop the run return 0 to go on or the exit code to end with,
 * and ShowLaunchError keeps silent runs free of message boxes.
 */
#include "LauncherMain.h"

#include "EditorLanguages.h"
#include "HostContext.h"
#include "Launch/EditorLaunch.h"
#include "LauncherJson.h"
#include "LauncherModes.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Queries/ToolQueries.h"
#include "SdkInstallation.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <exception>
#include <vector>

namespace
{
constexpr const wchar_t* EditorProgram = L"Engine\\Binaries\\Win64\\UnrealEditor.exe";

// Owns an event handle whose mere existence is the signal: the name disappears once the last
// handle to it is closed. Close may be called early and resets the value, so the destructor does
// not close it again.
struct EventHandle
{
    HANDLE value = nullptr;
    ~EventHandle() { Close(); }
    void Close()
    {
        if (value != nullptr)
        {
            CloseHandle(value);
            value = nullptr;
        }
    }
};

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. The comparison is case-sensitive.
bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// An unsigned decimal value from the start of the text, or nothing when it does not read.
bool ReadUnsigned(const std::wstring& text, unsigned long& value)
{
    wchar_t* end = nullptr;
    errno = 0;
    value = std::wcstoul(text.c_str(), &end, 10);
    // Fails when no digit was read or the number does not fit 32 bits, as with 4294967296.
    // Characters after the digits are ignored, so "96x" reads as 96. The output is written even on
    // failure, so callers must test the result first.
    return end != text.c_str() && errno != ERANGE;
}

// These are 100, 150 and 200 percent of the Windows base of 96 DPI.
bool IsPreviewDpi(unsigned long value)
{
    return value == 96 || value == 144 || value == 192;
}

// Milliseconds, both ends included.
bool IsPreviewDuration(unsigned long value)
{
    return value >= 250 && value <= 60000;
}

// Shares its exit code with AlreadyOpen; the two cases differ in the message alone.
int StillClosing(bool silent)
{
    return ShowLaunchError(UiText(LauncherTexts::StillClosingEnglish, L"上一个编辑会话仍在关闭。请先完成保存并关闭它，然后重试。"),
                           silent, LauncherExitCodes::AlreadyRunning);
}

int AlreadyOpen(bool silent)
{
    return ShowLaunchError(UiText(LauncherTexts::AlreadyOpenEnglish, L"QV1830: 已有一个 Mod 编辑器处于打开状态。请先关闭它再打开另一个。"),
                           silent, LauncherExitCodes::AlreadyRunning);
}

// Tests for the name, not for whether the event is signalled. The handle is closed at once because
// keeping it would itself keep the name alive. A failed open of any kind counts as absent.
bool CanOpenEvent(const wchar_t* name)
{
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (event == nullptr)
    {
        return false;
    }
    CloseHandle(event);
    return true;
}

int WriteHostContextReport(const LauncherState& state, const LauncherOptions& options)
{
    std::wstring environment;
    // The last matching argument wins; without one the report carries an empty string.
    for (const std::wstring& argument : state.passThroughArgs)
    {
        if (StartsWith(argument, HostEnvironmentSwitch))
        {
            environment = argument.substr(std::wcslen(HostEnvironmentSwitch));
        }
    }
    // A missing report path ends with the same code as a failed write.
    if (options.hostContextReportPath.empty())
    {
        return LauncherExitCodes::HostOrChoice;
    }
    const std::wstring report = L"{\"game\":" + WriteJsonString(options.gameDirectoryArgument) + L",\"sdk\":" +
                                WriteJsonString(state.sdkArgument) + L",\"environment\":" +
                                WriteJsonString(environment) + L"}";
    return WriteFileBytes(options.hostContextReportPath, Utf16ToUtf8(report)) ? LauncherExitCodes::Success
                                                                               : LauncherExitCodes::HostOrChoice;
}

// Returns 0 when the run may go on, else the exit code of the still-closing failure.
int WaitForClosingEditor(const LauncherState& state, const LauncherOptions& options)
{
    DWORD pid = options.waitForEditorPid;
    // An explicit process ID is honoured in every mode. Looking for an editor as the parent
    // process is left to normal interactive runs.
    if (pid == 0 && !options.silent && !state.pickerPreview && !options.startupPreview)
    {
        pid = FindParentEditor(state.editorRoot);
    }
    if (pid == 0)
    {
        return 0;
    }
    // A process waiting for its own end would only run into the time limit, so this is refused at
    // once.
    if (pid == GetCurrentProcessId())
    {
        return StillClosing(options.silent);
    }
    const LauncherTimeLimits& limits = GetLauncherTimeLimits();
    // If the process cannot be opened, for instance because it has already ended, the event wait
    // below still applies.
    if (const HANDLE editor = OpenProcess(SYNCHRONIZE, FALSE, pid))
    {
        const DWORD wait = WaitForSingleObject(editor, limits.closingEditorWaitMs);
        CloseHandle(editor);
        if (wait != WAIT_OBJECT_0)
        {
            return StillClosing(options.silent);
        }
    }
    // The editor's end is not enough: the launcher that started it may hold its event a little
    // longer, and ClaimSingleInstance would then refuse this run. Polling stops as soon as the
    // name is gone.
    const ULONGLONG deadline = GetTickCount64() + limits.launcherEventWaitMs;
    while (CanOpenEvent(LauncherEventName))
    {
        if (GetTickCount64() > deadline)
        {
            return StillClosing(options.silent);
        }
        Sleep(50);
    }
    return 0;
}

// Returns 0 when the run holds (or needs no) instance event, else the refusal's exit code.
int ClaimSingleInstance(const LauncherState& state, const LauncherOptions& options, EventHandle& held)
{
    // Previews and silent checks start no editor and may run beside an open one. The instance
    // check is silent too, but exists to make this claim, so it is not exempt.
    if ((options.silent && !options.instanceCheck) || options.startupPreview || state.pickerPreview)
    {
        return 0;
    }
    if (CanOpenEvent(EditorEventName))
    {
        return AlreadyOpen(options.silent);
    }
    // CreateEventW succeeds even when the name exists and tells the difference only through the
    // last error. Clearing it first keeps an ERROR_ALREADY_EXISTS left by an earlier call from
    // being taken for this one's.
    SetLastError(0);
    held.value = CreateEventW(nullptr, TRUE, FALSE, LauncherEventName);
    if (held.value == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Released before the message box opens; otherwise this refused run would keep the other
        // launcher's event name alive for as long as the box stays up.
        held.Close();
        return AlreadyOpen(options.silent);
    }
    // An editor may have created its event between the first test and the creation above. Testing
    // again while holding the launcher event closes that gap.
    if (CanOpenEvent(EditorEventName))
    {
        held.Close();
        return AlreadyOpen(options.silent);
    }
    return 0;
}

// The order of the branches is the rule here: previews come before the installation checks and so
// need no editor on disk, and silent runs return before any path that opens the picker or launches
// the editor.
int Dispatch(LauncherState& state, const LauncherOptions& options)
{
    if (options.startupPreview)
    {
        StartupPreviewRequest request;
        request.dpi = options.startupPreviewDpi;
        request.noBackground = options.startupPreviewNoBackground;
        request.chinese = options.startupPreviewChinese;
        request.durationMs = options.startupPreviewMs;
        request.phase = options.startupPhase;
        request.reportPath = state.startupReportPath;
        return RunStartupPreview(request);
    }
    if (state.pickerPreview)
    {
        return RunPickerWindow(state);
    }
    if (!IsExistingFile(JoinPath(state.editorRoot, EditorProgram)))
    {
        return ShowLaunchError(UiText(LauncherTexts::EditorMissingEnglish, L"此 Quorvel 包中未找到官方 Unreal 编辑器。"),
                               options.silent, LauncherExitCodes::EditorMissing);
    }
    for (const wchar_t c : state.editorRoot)
    {
        // The first character beyond ASCII is enough to refuse the path, for example an e with an
        // acute accent, which is 233.
        if (c >= 128)
        {
            return ShowLaunchError(UiText(LauncherTexts::NonAsciiPathEnglish, L"请将 Quorvel 编辑器安装在仅含 ASCII 字符的路径中。"),
                                   options.silent, LauncherExitCodes::NonAsciiInstallPath);
        }
    }
    // The empty-host switch also arrives here, since RunLauncher clears both arguments for it. A
    // silent run then succeeds only if that switch was given; an interactive one lets the user
    // choose.
    if (options.gameDirectoryArgument.empty() && state.sdkArgument.empty())
    {
        if (options.silent)
        {
            return options.emptyHost ? LauncherExitCodes::Success : LauncherExitCodes::HostOrChoice;
        }
        return RunPickerWindow(state);
    }
    std::wstring message;
    if (!ValidateSdkChoice(options.gameDirectoryArgument, state.sdkArgument, state.gameDirectory, state.targetProject,
                           message))
    {
        return ShowLaunchError(message, options.silent, LauncherExitCodes::HostOrChoice);
    }
    // A silent run ends with the SDK check and never reaches the launch below.
    if (options.silent)
    {
        return RunSdkInfo(state.editorRoot, state.targetProject) ? LauncherExitCodes::Success
                                                                 : LauncherExitCodes::SdkCheckFailed;
    }
    // The host is settled but no mod is named, so the picker has to supply one.
    if (state.modId.empty() && state.modFile.empty())
    {
        return RunPickerWindow(state);
    }
    if (!PrepareAndLaunchEditor(state, message))
    {
        // Silent runs have already returned, so the box can be shown without a test.
        ShowLauncherMessageBox(message, UiText(LauncherTexts::ErrorTitleEnglish, LauncherTexts::ErrorTitleChinese), MB_OK | MB_ICONERROR);
        return LauncherExitCodes::DirectLaunchFailed;
    }
    // Waiting here keeps RunLauncher on the stack, and with it the instance event held, until the
    // wait returns.
    return WaitForStartedEditor(state.editorProcess);
}
} // namespace

// Hands the code straight back, so a caller can report and return in one statement.
int ShowLaunchError(const std::wstring& message, bool silent, int code)
{
    if (!silent)
    {
        ShowLauncherMessageBox(message, UiText(LauncherTexts::ErrorTitleEnglish, LauncherTexts::ErrorTitleChinese), MB_OK | MB_ICONERROR);
    }
    return code;
}

// Returns the directory without a trailing separator, or an empty string on failure.
std::wstring GetModuleDirectory()
{
    std::vector<wchar_t> buffer(260);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
        {
            return {};
        }
        // A truncated path is reported as a length equal to the buffer size, so only a smaller
        // length is complete. Otherwise the buffer doubles, from 260 to 520 to 1040 and so on, and
        // the call is repeated.
        if (length < buffer.size())
        {
            const std::wstring path(buffer.data(), length);
            const std::size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Returns the parent's process ID only if that process runs the editor program of this very
// installation, else 0. Each failure along the way also gives 0, which WaitForClosingEditor reads
// as nothing to wait for.
DWORD FindParentEditor(const std::wstring& editorRoot)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
    {
        return 0;
    }
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    {
        if (entry.th32ProcessID == GetCurrentProcessId())
        {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    if (parent == 0)
    {
        return 0;
    }
    // The snapshot gives just a number, and Windows may have reused the ID of a parent that has
    // ended. The image path is therefore checked before the ID is believed.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    if (process == nullptr)
    {
        return 0;
    }
    std::vector<wchar_t> image(32768);
    // In: the buffer's capacity. Out: the length of the path without its terminator.
    DWORD size = static_cast<DWORD>(image.size());
    const BOOL named = QueryFullProcessImageNameW(process, 0, image.data(), &size);
    CloseHandle(process);
    if (!named)
    {
        return 0;
    }
    // Both paths go through GetFullPath before they are compared, since the expected one is joined
    // with forward slashes.
    const std::wstring parentImage = GetFullPath(std::wstring(image.data(), size));
    const std::wstring editorImage = GetFullPath(JoinPath(editorRoot, L"Engine/Binaries/Win64/UnrealEditor.exe"));
    return !parentImage.empty() && EqualsNoCaseAscii(parentImage, editorImage) ? parent : 0;
}

// Sorts the arguments into state and options; a later one overrides an earlier one of the same
// kind. False means a project file was given, which the caller refuses. Preview numbers that do
// not read or are out of range leave the previous value in place.
bool ParseLauncherArguments(const std::vector<std::wstring>& arguments, LauncherState& state, LauncherOptions& options)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::wstring& argument = arguments[i];
        unsigned long number = 0;
        // Valid only after the branch has matched the same prefix, since it cuts by length without
        // looking.
        const auto valueAfter = [&argument](const wchar_t* prefix) { return argument.substr(std::wcslen(prefix)); };
        if (argument == L"-QuorvelEmptyHost")
        {
            options.emptyHost = true;
        }
        else if (argument == L"-QuorvelResolveHostContext")
        {
            options.resolveHostContext = true;
            options.silent = true;
        }
        else if (StartsWith(argument, L"-QuorvelHostContextReport="))
        {
            options.hostContextReportPath = valueAfter(L"-QuorvelHostContextReport=");
        }
        else if (argument == L"-QuorvelPickerPreview")
        {
            state.pickerPreview = true;
        }
        else if (argument == L"-QuorvelPickerPreviewHidden")
        {
            state.pickerPreviewHidden = true;
        }
        else if (StartsWith(argument, L"-QuorvelPickerSnapshot="))
        {
            state.pickerSnapshotPath = valueAfter(L"-QuorvelPickerSnapshot=");
        }
        else if (StartsWith(argument, L"-QuorvelPickerFixture="))
        {
            state.pickerFixturePath = valueAfter(L"-QuorvelPickerFixture=");
        }
        else if (StartsWith(argument, L"-QuorvelPickerReport="))
        {
            state.pickerReportPath = valueAfter(L"-QuorvelPickerReport=");
        }
        else if (StartsWith(argument, L"-QuorvelPickerPreviewMs="))
        {
            if (ReadUnsigned(valueAfter(L"-QuorvelPickerPreviewMs="), number) && IsPreviewDuration(number))
            {
                state.pickerPreviewMs = number;
            }
        }
        else if (StartsWith(argument, L"-QuorvelPickerPreviewDpi="))
        {
            if (ReadUnsigned(valueAfter(L"-QuorvelPickerPreviewDpi="), number) && IsPreviewDpi(number))
            {
                state.dpi = number;
            }
        }
        else if (StartsWith(argument, L"-QuorvelPickerPreviewLanguage="))
        {
            // Needs state.languages to be loaded already. It replaces the saved culture and
            // switches the launcher's own texts at once, so later messages use it too.
            state.culture = NormalizeCulture(state.languages, valueAfter(L"-QuorvelPickerPreviewLanguage="));
            SetUiLanguageFromCulture(state.culture);
        }
        else if (argument == L"-QuorvelStartupPreview")
        {
            options.startupPreview = true;
        }
        else if (argument == L"-QuorvelStartupPreviewNoBackground")
        {
            options.startupPreviewNoBackground = true;
        }
        else if (StartsWith(argument, L"-QuorvelStartupPreviewLanguage="))
        {
            // Any value other than zh-Hans selects English.
            options.startupPreviewChinese = EqualsNoCaseAscii(valueAfter(L"-QuorvelStartupPreviewLanguage="), L"zh-Hans");
        }
        else if (StartsWith(argument, L"-QuorvelStartupPreviewDpi="))
        {
            if (ReadUnsigned(valueAfter(L"-QuorvelStartupPreviewDpi="), number) && IsPreviewDpi(number))
            {
                options.startupPreviewDpi = number;
            }
        }
        else if (StartsWith(argument, L"-QuorvelStartupPreviewMs="))
        {
            if (ReadUnsigned(valueAfter(L"-QuorvelStartupPreviewMs="), number) && IsPreviewDuration(number))
            {
                options.startupPreviewMs = number;
            }
        }
        else if (StartsWith(argument, L"-QuorvelStartupReport="))
        {
            options.startupReportPath = valueAfter(L"-QuorvelStartupReport=");
        }
        else if (StartsWith(argument, L"-QuorvelStartupPhase="))
        {
            options.startupPhase = valueAfter(L"-QuorvelStartupPhase=");
        }
        else if (argument == L"-QuorvelLauncherCheck")
        {
            options.silent = true;
        }
        else if (argument == L"-QuorvelInstanceCheck")
        {
            options.instanceCheck = true;
            options.silent = true;
        }
        else if (StartsWith(argument, L"-QuorvelWaitForEditorPid="))
        {
            // An unreadable number becomes 0, which is the same as not giving the switch.
            options.waitForEditorPid =
                ReadUnsigned(valueAfter(L"-QuorvelWaitForEditorPid="), number) && number <= MAXDWORD ? number : 0;
        }
        else if (argument.size() > 16 && StartsWithNoCaseAscii(argument, L"-QuorvelGameDir="))
        {
            // 16 is the length of "-QuorvelGameDir=", so the rest is the value. With nothing after
            // the equals sign the size test fails and the argument ends up among the pass-through
            // ones. The -sdk= and -QuorvelSelectedMod= branches work alike with 5 and 20.
            options.gameDirectoryArgument = argument.substr(16);
        }
        else if (argument.size() > 5 && StartsWithNoCaseAscii(argument, L"-sdk="))
        {
            state.sdkArgument = argument.substr(5);
        }
        else if (argument.size() > 20 && StartsWithNoCaseAscii(argument, L"-QuorvelSelectedMod="))
        {
            state.modId = argument.substr(20);
        }
        else if (EqualsNoCaseAscii(argument, L"-sdk") && i + 1 < arguments.size())
        {
            // Takes the next argument as the value and steps over it, so the loop does not read it
            // again as an argument of its own. A final -sdk without a value is passed through.
            state.sdkArgument = arguments[++i];
        }
        else if (EndsWithNoCase(argument, L".qvsdk"))
        {
            state.sdkArgument = argument;
        }
        else if (StartsWith(argument, L"-QuorvelModFile="))
        {
            state.modFile = valueAfter(L"-QuorvelModFile=");
        }
        else if (EndsWithNoCase(argument, L".uproject"))
        {
            // Stops at once; the caller sees the options as read up to this point.
            return false;
        }
        else
        {
            // Unrecognised arguments are kept in their given order.
            state.passThroughArgs.push_back(argument);
        }
    }
    return true;
}

int RunLauncher(const std::wstring& commandLine, const std::wstring& editorRoot)
{
    // Taken before any other work, so time measured from it includes this set-up.
    const ULONGLONG startTicks = GetTickCount64();
    LauncherState state;
    state.startTicks = startTicks;
    state.editorRoot = editorRoot;
    state.languages = ListEditorLanguages(state.editorRoot, L"");
    state.editorSettingsPath = GetEditorSettingsPath(state.editorRoot, L"");
    // Without a saved culture none has been chosen yet: the editor gets English, while the
    // launcher's own texts keep following the operating system's UI language.
    const std::wstring savedCulture = ReadEditorLanguage(state.editorSettingsPath);
    state.culture = NormalizeCulture(state.languages, savedCulture.empty() ? L"en" : savedCulture);
    if (!savedCulture.empty())
    {
        SetUiLanguageFromCulture(state.culture);
    }

    int argumentCount = 0;
    LPWSTR* argumentList = CommandLineToArgvW(commandLine.c_str(), &argumentCount);
    if (argumentList == nullptr)
    {
        return LauncherExitCodes::CommandLine;
    }
    std::vector<std::wstring> arguments;
    // Entry 0 is the program itself.
    for (int i = 1; i < argumentCount; ++i)
    {
        arguments.emplace_back(argumentList[i]);
    }
    // CommandLineToArgvW returns a single block that the caller must release with LocalFree; the
    // strings have been copied by now.
    LocalFree(argumentList);

    LauncherOptions options;
    // Set before parsing, so that the preview language switch can override it.
    options.startupPreviewChinese = IsChineseUi();
    if (!ParseLauncherArguments(arguments, state, options))
    {
        return ShowLaunchError(UiText(LauncherTexts::ProjectRefusedEnglish, LauncherTexts::ProjectRefusedChinese),
                               options.silent, LauncherExitCodes::HostOrChoice);
    }

    if (options.emptyHost)
    {
        // With all four empty, Dispatch takes its no-host branch whatever else was on the command
        // line. The host configuration is not loaded in this case.
        options.gameDirectoryArgument.clear();
        state.sdkArgument.clear();
        state.modId.clear();
        state.modFile.clear();
    }
    else if (!state.pickerPreview && !options.startupPreview && !options.instanceCheck)
    {
        try
        {
            // Previews and the instance check skip this step, so a broken host configuration
            // cannot stop them. Any standard exception from either call ends the run with one
            // fixed message.
            LoadHostConfig(state, options.gameDirectoryArgument);
            ResolveHostContext(state, options.gameDirectoryArgument);
        }
        catch (const std::exception&)
        {
            return ShowLaunchError(LauncherTexts::InvalidHostConfig, options.silent, LauncherExitCodes::HostOrChoice);
        }
    }
    state.startupReportPath = options.startupReportPath;

    if (options.resolveHostContext)
    {
        // Returns before the wait and the claim, so the report can be written while an editor is
        // open.
        return WriteHostContextReport(state, options);
    }
    if (const int closing = WaitForClosingEditor(state, options); closing != 0)
    {
        return closing;
    }
    // Lives until this function returns. Moving it into a narrower scope would free the name while
    // the editor is still being followed.
    EventHandle instanceEvent;
    if (const int refused = ClaimSingleInstance(state, options, instanceEvent); refused != 0)
    {
        return refused;
    }
    if (options.instanceCheck)
    {
        // Reaching this point proves the claim worked; returning releases it again.
        return LauncherExitCodes::Success;
    }
    return Dispatch(state, options);
}

int LauncherMain()
{
    Gdiplus::GdiplusStartupInput startupInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &startupInput, nullptr);
    // GDI+ has to be running before a window draws with it and may be shut down only after its
    // objects are gone. RunLauncher's locals are destroyed by the time it returns, so the shutdown
    // follows the call.
    const int exitCode = RunLauncher(GetCommandLineW(), GetModuleDirectory());
    Gdiplus::GdiplusShutdown(gdiplusToken);
    return exitCode;
}
