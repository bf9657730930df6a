/*
 * Runs QuorvelTool as a child process and folds its exit code, captured output and JSON reports
 * into one ToolRunResult. RunToolProcess blocks the calling thread: it starts the tool suspended,
 * ties it to a job, lets it run, then alternates short waits with checks for cancellation, timeout
 * and new progress. Output goes to temporary files that are read back only after the process
 * handles and the job are closed. RunToolResolvingSourceConflict wraps that run, and on a source
 * conflict asks the user, runs a resolving command and repeats the original one. Failures come
 * back in ExitCode and Message.
 */
#include "ToolRunner.h"

#include "Startup/StartupWindow.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherUiLanguage.h"
#include "SdkInstallation.h"

#include <windows.h>

#include <vector>

namespace
{
// Byte limits handed to ReadFileCapped. The progress file is read again at each poll that follows
// it, the other files once after the run.
constexpr std::uint32_t ProgressFileCap = 64 * 1024;
constexpr std::uint32_t OutputFileCap = 8 * 1024 * 1024;
constexpr std::uint32_t TimingReportCap = 1024 * 1024;
// Cancellation, the time limit and progress are looked at only between waits, so a cancel can go
// unnoticed for about this long.
constexpr DWORD PollMs = 100;

std::wstring CancelledText()
{
    return UiText(L"Operation cancelled.", L"操作已取消。");
}

// Closes one Win32 handle at scope end. CreateFileW fails with INVALID_HANDLE_VALUE and
// CreateJobObjectW with null; the constructor folds both into null, so callers need a single test.
struct OwnedHandle
{
    HANDLE value = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : value(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    // Nulling the value makes a second call, or the destructor after an early Reset, do nothing.
    void Reset()
    {
        if (value != nullptr)
        {
            CloseHandle(value);
            value = nullptr;
        }
    }
};

// The child can use a file as a standard handle only if the handle is inheritable. Returns
// INVALID_HANDLE_VALUE on failure, which OwnedHandle turns into null.
HANDLE OpenInheritable(const wchar_t* path, DWORD access, DWORD disposition, DWORD attributes)
{
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof(security);
    security.bInheritHandle = TRUE;
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition, attributes, nullptr);
}

// Only the exact texts "true" and "false" change cacheHit; anything else keeps the earlier answer,
// or -1 while nothing is known.
void ApplyCacheHit(const JsonValue& value, std::int32_t& cacheHit)
{
    const std::wstring& text = value.Member(L"cacheHit").text;
    if (text == L"true")
    {
        cacheHit = 1;
    }
    else if (text == L"false")
    {
        cacheHit = 0;
    }
}

// Adds the cache part only once a hit or miss is known. Progress says nothing about verification,
// so verified is passed as false.
std::wstring ProgressStatus(const JsonValue& progress, std::int32_t cacheHit)
{
    std::wstring status = MapToolStage(progress.Member(L"stage").text);
    if (cacheHit != -1)
    {
        status += L" \u00B7 ";
        status += DescribeCacheStatus(cacheHit == 1 ? 1 : 0, false, IsChineseUi());
    }
    return status;
}

// A null flag means that the run cannot be cancelled.
bool IsCancelled(const std::atomic<bool>* cancelRequested)
{
    return cancelRequested != nullptr && cancelRequested->load();
}
} // namespace

// Leaves the path empty on failure, which callers must check. With a unique number of 0,
// GetTempFileNameW also creates the file, so the name is already taken on disk.
TempFile::TempFile()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so both
    // cases must be refused before the folder is used.
    if (length == 0 || length >= MAX_PATH)
    {
        return;
    }
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(folder, L"QVL", 0, name) != 0)
    {
        path = name;
    }
}

TempFile::~TempFile()
{
    if (!path.empty())
    {
        DeleteFileW(path.c_str());
    }
}

// Matches the id exactly, including case. An id not in the table gets the general text, so a new
// tool stage still shows a status.
std::wstring MapToolStage(const std::wstring& stageId)
{
    static const struct
    {
        const wchar_t* id;
        const wchar_t* english;
        const wchar_t* chinese;
    } stages[] = {
        {L"sdkMetadata", L"Reading SDK metadata\u2026", L"正在读取 SDK 元数据\u2026"},
        {L"sdkVerify", L"Verifying SDK payload integrity\u2026", L"正在校验 SDK 数据完整性\u2026"},
        {L"sdkHash", L"Computing the SDK content revision\u2026", L"正在计算 SDK 内容版本\u2026"},
        {L"cacheVerify", L"Verifying the local SDK cache\u2026", L"正在校验本地 SDK 缓存\u2026"},
        {L"materialize", L"Preparing local SDK files\u2026", L"正在准备本地 SDK 文件\u2026"},
        {L"sourceInspect", L"Verifying the Mod source\u2026", L"正在校验 Mod 源文件\u2026"},
        {L"workspacePrepare", L"Preparing the Mod workspace\u2026", L"正在准备 Mod 工作区\u2026"},
        {L"pluginsApply", L"Applying SDK plugins\u2026", L"正在应用 SDK 插件\u2026"},
        {L"complete", L"Workspace preparation complete\u2026", L"工作区准备完成\u2026"},
    };
    for (const auto& stage : stages)
    {
        if (stageId == stage.id)
        {
            return UiText(stage.english, stage.chinese);
        }
    }
    return UiText(L"Preparing the Mod\u2026", L"正在准备 Mod\u2026");
}

// Starts with a space so that it can be appended directly to a command word. An empty game
// directory leaves the option out instead of passing an empty value.
std::wstring BuildToolTargetArgs(const std::wstring& sdkFile, const std::wstring& gameDirectory)
{
    std::wstring arguments = L" --sdk " + QuoteArgument(sdkFile);
    if (!gameDirectory.empty())
    {
        arguments += L" --game-root " + QuoteArgument(gameDirectory);
    }
    return arguments;
}

// The arguments must already be quoted, since they are joined to the tool path unchanged. Progress
// is followed only when both a callback and a file are given, and the callback runs on the calling
// thread. ExitCode starts at 1, so early returns that set only Message still count as failures.
ToolRunResult RunToolProcess(const std::wstring& editorRoot, const std::wstring& arguments,
                             const std::atomic<bool>* cancelRequested, const std::wstring& progressFile,
                             const ToolProgressCallback& onProgress, const std::wstring& timingReport)
{
    ToolRunResult result;
    const std::wstring toolPath = ResolveToolPath(editorRoot);
    if (IsCancelled(cancelRequested))
    {
        result.ExitCode = ToolRunTexts::CancelledExitCode;
        result.Message = CancelledText();
        return result;
    }
    if (toolPath.empty() || !IsExistingFile(toolPath))
    {
        result.Message = UiText(L"QV4210: QuorvelTool.exe is missing. Repair the Mod Editor installation.",
                                L"QV4210: 缺少 QuorvelTool.exe。请修复 Mod 编辑器安装。");
        return result;
    }

    // Both files are deleted when the run ends, whatever its outcome.
    TempFile outputFile;
    TempFile errorFile;
    if (outputFile.Path().empty() || errorFile.Path().empty())
    {
        result.Message = UiText(L"Could not create tool output files.", L"无法创建工具输出文件。");
        return result;
    }

    PROCESS_INFORMATION process{};
    {
        // This inner block closes the launcher's handles before the TempFile destructors delete
        // the files; the handles do not share delete access, so an open one would block that.
        // CREATE_ALWAYS empties the file that TempFile created.
        OwnedHandle output(OpenInheritable(outputFile.Path().c_str(), GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY));
        OwnedHandle error(OpenInheritable(errorFile.Path().c_str(), GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY));
        // Reading from NUL gives end of file at once, so the tool cannot hang waiting for input.
        OwnedHandle input(OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        if (output.value == nullptr || error.value == nullptr || input.value == nullptr)
        {
            result.Message = UiText(L"Could not open tool output.", L"无法打开工具输出。");
            return result;
        }

        std::wstring commandText = QuoteArgument(toolPath) + L" " + arguments;
        // CreateProcessW may write into its command line, so it gets a mutable, null-terminated
        // copy.
        std::vector<wchar_t> commandLine(commandText.begin(), commandText.end());
        commandLine.push_back(L'\0');

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = input.value;
        startup.hStdOutput = output.value;
        startup.hStdError = error.value;
        // Inheritance must be on for the three standard handles to reach the tool. It starts
        // suspended so that it cannot run, or start children of its own, before it is in the job.
        const BOOL created = CreateProcessW(toolPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                            CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, editorRoot.c_str(), &startup,
                                            &process);
        // Read at once, because later calls such as closing handles may change the thread's last
        // error.
        const DWORD createError = GetLastError();
        // The launcher's copies of the three handles close here, whatever the outcome.
        if (!created)
        {
            result.Message = UiText(L"Could not start QuorvelTool (Windows error ", L"无法启动 QuorvelTool（Windows 错误 ") +
                             std::to_wstring(createError) + UiText(L").", L"）。");
            return result;
        }
    }
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);

    // The job is optional: if creating, configuring or assigning it fails, the run goes on and
    // endTool falls back to ending the single process.
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    bool inJob = false;
    if (job.value != nullptr)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        inJob = SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) &&
                AssignProcessToJobObject(job.value, process.hProcess);
    }
    // Must come after the job assignment. The run time limit is counted from here, not from
    // process creation.
    ResumeThread(process.hThread);
    const ULONGLONG start = GetTickCount64();
    const LauncherTimeLimits& limits = GetLauncherTimeLimits();

    // Ending the job also ends children the tool started; TerminateProcess ends the tool alone.
    // Both give the exit code 1223, the runner's mark for a run it ended.
    const auto endTool = [&] {
        if (inJob)
        {
            TerminateJobObject(job.value, ToolRunTexts::CancelledExitCode);
        }
        else
        {
            TerminateProcess(process.hProcess, ToolRunTexts::CancelledExitCode);
        }
    };

    std::string lastProgress;
    // These values record how the loop was left: ended means the process is known to have
    // finished, terminated means the runner stopped it, and neither means the wait itself failed,
    // with waitError saying why.
    bool ended = false;
    bool terminated = false;
    DWORD waitError = 0;
    for (;;)
    {
        const DWORD wait = WaitForToolProcess(process.hProcess, PollMs);
        if (wait == WAIT_OBJECT_0)
        {
            ended = true;
            break;
        }
        if (wait != WAIT_TIMEOUT)
        {
            waitError = GetLastError();
            break;
        }
        if (IsCancelled(cancelRequested) || GetTickCount64() - start > limits.toolRunMs)
        {
            endTool();
            terminated = true;
            // Termination is asynchronous, so the tool gets a bounded time to finish. If that runs
            // out, ended stays false and the exit code is set below.
            ended = WaitForToolProcess(process.hProcess, limits.toolTerminateWaitMs) == WAIT_OBJECT_0;
            result.Message = IsCancelled(cancelRequested)
                                 ? CancelledText()
                                 : UiText(L"Preparation timed out. Retry or check the tool log.",
                                          L"准备超时。请重试或查看工具日志。");
            break;
        }
        if (!onProgress || progressFile.empty())
        {
            continue;
        }
        const std::string bytes = ReadFileCapped(progressFile, ProgressFileCap);
        // Unchanged content is skipped, so the callback is not called again for the same progress.
        if (bytes.empty() || bytes == lastProgress)
        {
            continue;
        }
        try
        {
            const JsonValue progress = ParseJsonDocument(bytes);
            // Applied before the status is built so that the text includes it. The value lives in
            // result, so later progress without a cacheHit still shows the last known one.
            ApplyCacheHit(progress, result.CacheHit);
            onProgress(ProgressStatus(progress, result.CacheHit));
            // Set last, so that content whose parsing or callback threw is not taken as already
            // shown.
            lastProgress = bytes;
        }
        catch (const std::exception&)
        {
            // A half-written progress file is tried again at the next poll.
        }
    }

    DWORD exitCode = 1;
    const bool haveExitCode = GetExitCodeProcess(process.hProcess, &exitCode) != FALSE;
    // Keeps the error of a failed wait, which came first, over a later one from
    // GetExitCodeProcess.
    if (!haveExitCode && waitError == 0)
    {
        waitError = GetLastError();
    }
    if (ended && haveExitCode)
    {
        // Windows exit codes are unsigned: 0xC0000005 is stored as -1073741819, and the failure
        // message below casts it back to print 3221225477.
        result.ExitCode = static_cast<std::int32_t>(exitCode);
    }
    else if (terminated)
    {
        // The tool was ended by the runner but has not finished ending: report how it was ended.
        result.ExitCode = ToolRunTexts::CancelledExitCode;
    }
    else
    {
        // The wait failed, so the tool may still be running: never read its still-active code as a
        // result. End it and report a failed run.
        endTool();
        result.ExitCode = 1;
        result.Message = UiText(L"Could not wait for QuorvelTool (Windows error ",
                                L"无法等待 QuorvelTool（Windows 错误 ") +
                         std::to_wstring(waitError) + UiText(L").", L"）。");
    }
    // Closing the job ends whatever the tool left running in it, so those processes are told to
    // stop before the output is read.
    threadHandle.Reset();
    processHandle.Reset();
    job.Reset();

    result.Output = ReadFileCapped(outputFile.Path(), OutputFileCap);
    const std::wstring errorText = Utf8ToUtf16(ReadFileCapped(errorFile.Path(), OutputFileCap));
    // A cancel, timeout or wait message set earlier wins. Otherwise the first non-empty text is
    // used: standard error, then standard output, then a general text with the exit code.
    if (result.ExitCode != 0 && result.Message.empty())
    {
        result.Message = !errorText.empty() ? errorText : Utf8ToUtf16(result.Output);
        if (result.Message.empty())
        {
            result.Message = UiText(L"QuorvelTool failed (exit code ", L"QuorvelTool 失败（退出代码 ") +
                             std::to_wstring(static_cast<std::uint32_t>(result.ExitCode)) + UiText(L").", L"）。");
        }
    }
    // Counted in UTF-16 units. RunToolResolvingSourceConflict searches the shortened message, so a
    // conflict text must lie within this length to be recognised.
    if (result.Message.size() > ToolRunTexts::MaxMessageLength)
    {
        result.Message.resize(ToolRunTexts::MaxMessageLength);
    }
    if (!timingReport.empty())
    {
        try
        {
            const JsonValue report = ParseJsonDocument(ReadFileCapped(timingReport, TimingReportCap));
            // Stages are applied in order over the value from the progress file, so the last stage
            // that says true or false decides. For example true, no value, false gives 0.
            for (const JsonValue& stage : report.Member(L"stages").items)
            {
                ApplyCacheHit(stage, result.CacheHit);
            }
        }
        catch (const std::exception&)
        {
            // A missing or malformed timing report never fails a run.
        }
    }
    return result;
}

// Makes one to three runs: the command, then, after a Yes or No, the resolving command and the
// command again with the same arguments. Each step that fails or is declined ends the sequence and
// returns its own result.
ToolRunResult RunToolResolvingSourceConflict(const std::wstring& editorRoot, const std::wstring& sdkFile,
                                             const std::wstring& modFile, const std::wstring& arguments,
                                             const std::atomic<bool>* cancelRequested, const std::wstring& progressFile,
                                             const ToolProgressCallback& onProgress, const std::wstring& timingReport)
{
    ToolRunResult first = RunToolProcess(editorRoot, arguments, cancelRequested, progressFile, onProgress, timingReport);
    // Without both files no resolving command can be built, and after a cancel the user should not
    // be asked a question.
    if (first.ExitCode == 0 || sdkFile.empty() || modFile.empty() || IsCancelled(cancelRequested))
    {
        return first;
    }
    // The exit code does not tell a conflict from other failures, so the message text is searched
    // for either of the two conflict codes.
    if (first.Message.find(ToolRunTexts::SourceChangedWithWorkspace) == std::wstring::npos &&
        first.Message.find(ToolRunTexts::SourceChangedOutside) == std::wstring::npos)
    {
        return first;
    }
    // The third button is the default, so pressing Enter by reflex cancels and discards nothing.
    const int answer = ShowLauncherMessageBox(
        UiText(L"The source package changed outside the editor.\n\n"
               L"Yes: write the current workspace edits back to the source package.\n"
               L"No: reload the source package and discard the workspace edits.\n"
               L"Cancel: keep both and stop this operation.",
               L"源文件包已在编辑器之外被修改。\n\n"
               L"是：将当前工作区的修改写回源文件包。\n"
               L"否：重新载入源文件包并放弃工作区的修改。\n"
               L"取消：两者都保留并停止此操作。"),
        UiText(L"Mod source conflict", L"Mod 源文件冲突"), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
    if (answer != IDYES && answer != IDNO)
    {
        return first;
    }
    const std::wstring resolveArguments = L"resolve-source --sdk " + QuoteArgument(sdkFile) + L" --mod-file " +
                                          QuoteArgument(modFile) + L" --resolution " +
                                          (answer == IDYES ? L"workspace" : L"source");
    // The resolving run can be cancelled too, but follows no progress and reads no timing report.
    ToolRunResult resolved = RunToolProcess(editorRoot, resolveArguments, cancelRequested, L"", nullptr, L"");
    if (resolved.ExitCode != 0)
    {
        return resolved;
    }
    // The result is returned as it is: a new conflict in this run does not bring up the question
    // again.
    return RunToolProcess(editorRoot, arguments, cancelRequested, progressFile, onProgress, timingReport);
}
