/*
 * Runs the picker's operations away from its UI thread and builds the operations themselves.
 * StartWork marks the state busy and starts a thread on RunWorkItem, which calls the item and
 * posts its heap result to the window. Items copy the paths they need when they are built but keep
 * a reference to LauncherState, so the state must outlive the worker. Operations that change
 * something finish by reading the SDK preview again, so the window gets a fresh list. Expected
 * failures travel in the result's error text, and exceptions become one.
 */
#include "Work/BackgroundWork.h"

#include "LauncherPaths.h"
#include "LauncherSeams.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"
#include "Queries/ToolQueries.h"
#include "SdkInstallation.h"
#include "ToolRunner.h"
#include "Work/PreviewImages.h"
#include "Work/PreviewRows.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <memory>
#include <system_error>
#include <thread>

namespace
{
// Works once: StartWork clears it when it simulates the failure, so the next start is normal.
bool GFailWorkerStart = false;

// Refuses folders and reparse points, so a folder named "a.umod" or a symbolic link to a package
// is not accepted.
bool IsRegularModPackage(const std::wstring& full)
{
    if (full.empty() || !EndsWithNoCase(full, L".umod"))
    {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool StillAFile(const std::wstring& full)
{
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Queues and performs the recycle; true only when the shell reports no failure and no abort.
bool RecycleWithShell(HWND owner, const std::wstring& full)
{
    IFileOperation* operation = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&operation))))
    {
        return false;
    }
    IShellItem* item = nullptr;
    BOOL aborted = FALSE;
    // The chain stops at the first failing step, so item stays null unless it was created.
    // PerformOperations can succeed although a deletion was aborted, hence the separate question
    // at the end. COM must already be initialised on this thread.
    const bool done = SUCCEEDED(operation->SetOwnerWindow(owner)) &&
                      SUCCEEDED(operation->SetOperationFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI |
                                                             FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE | FOFX_ADDUNDORECORD)) &&
                      SUCCEEDED(SHCreateItemFromParsingName(full.c_str(), nullptr, IID_PPV_ARGS(&item))) &&
                      SUCCEEDED(operation->DeleteItem(item, nullptr)) && SUCCEEDED(operation->PerformOperations()) &&
                      SUCCEEDED(operation->GetAnyOperationsAborted(&aborted)) && !aborted;
    if (item != nullptr)
    {
        item->Release();
    }
    operation->Release();
    return done;
}
} // namespace

void SetWorkerStartFailureForTests(bool fail)
{
    GFailWorkerStart = fail;
}

void StartWork(LauncherState& state, const WorkWindowHooks& hooks, WorkItem item, const std::wstring& statusText)
{
    if (state.busy)
    {
        return;
    }
    // Busy is set before the controls are refreshed, since they show that state. The cancel flag
    // is cleared before the thread starts, or an earlier cancel would stop the new operation at
    // once.
    state.busy = true;
    state.cancelRequested.exchange(false);
    hooks.refreshControls();
    hooks.setStatus(statusText, WorkInfoColor);
    try
    {
        if (GFailWorkerStart)
        {
            GFailWorkerStart = false;
            // The same exception type that std::thread throws, so the test goes through the real
            // failure path.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        // Assigning over a joinable std::thread ends the program, so the previous worker must have
        // been joined before the next start.
        state.worker = std::thread([&state, item = std::move(item)] { RunWorkItem(state, item); });
    }
    catch (const std::system_error&)
    {
        // Nothing runs, so nothing will post a result: the picker must not stay busy.
        state.busy = false;
        hooks.refreshControls();
        hooks.setStatus(UiText(WorkTexts::WorkerNotStartedEnglish, L"无法启动后台操作。请重试。"), WorkErrorColor);
    }
}

// An exception leaving a thread's function would end the program, so the item and the row building
// both run inside the try.
void RunWorkItem(LauncherState& state, const WorkItem& item)
{
    auto result = std::make_unique<WorkResult>();
    try
    {
        if (!item)
        {
            throw std::runtime_error("no work item");
        }
        *result = item();
        TakePreviewRows(*result);
    }
    catch (const std::exception&)
    {
        *result = WorkResult{};
        result->error = UiText(WorkTexts::UnreadableResultEnglish, L"无法读取工具的 JSON 结果。");
    }
    // Without a window a post would land in this thread's own queue and be lost with the thread.
    if (state.pickerWindow != nullptr && PostMessageW(state.pickerWindow, WorkDoneMessage, 0, reinterpret_cast<LPARAM>(result.get())))
    {
        (void)result.release();
    }
}

WorkItem InitialLoadWork(LauncherState& state)
{
    // The paths are copied on the calling thread, so later changes to the state do not reach the
    // running item.
    return [&state, sdkFile = state.targetProject, gameDirectory = state.gameDirectory, fixture = state.pickerFixturePath,
            preview = state.pickerPreview] {
        // Preview mode with a fixture takes the JSON from that file and skips the SDK search.
        if (preview && !fixture.empty())
        {
            WorkResult result;
            result.json = ParseJsonDocument(ReadFileCapped(fixture, WorkTexts::FixtureCap));
            LoadPreviewImages(result);
            result.ok = true;
            return result;
        }
        const std::wstring found = FindSdkFile(gameDirectory, sdkFile);
        if (found.empty())
        {
            // No SDK yet: the window asks the author to choose one.
            WorkResult result;
            result.gameDirectory = gameDirectory;
            return result;
        }
        WorkResult result = ReadSdkPreview(state, found, gameDirectory);
        result.gameDirectory = gameDirectory;
        return result;
    };
}

WorkItem LoadSdkWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory)
{
    return [&state, sdkFile, gameDirectory] { return ReadSdkPreview(state, sdkFile, gameDirectory); };
}

WorkItem DeleteModWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                       const std::wstring& modProject, HWND owner)
{
    return [&state, sdkFile, gameDirectory, modProject, owner] {
        WorkResult result;
        if (!DeleteModToRecycleBin(owner, modProject, result.error))
        {
            return result;
        }
        // Replaces the whole result. The notice is added only if this reading succeeded, so an
        // error in it is not mixed with a success text.
        result = ReadSdkPreview(state, sdkFile, gameDirectory);
        if (result.error.empty())
        {
            result.notice = UiText(WorkTexts::MovedToRecycleBinEnglish, L"Mod 源文件包已移至回收站。");
        }
        return result;
    };
}

// The command must already be quoted. If the tool succeeds but prints malformed JSON, the parse
// error reaches RunWorkItem and is shown as an unreadable result, although the command has been
// carried out.
WorkItem ToolCommandWork(LauncherState& state, const std::wstring& sdkFile, const std::wstring& gameDirectory,
                         const std::wstring& command, const std::wstring& fallbackSource)
{
    return [&state, sdkFile, gameDirectory, editorRoot = state.editorRoot, command, fallbackSource] {
        const ToolRunResult run = RunToolProcess(editorRoot, command, &state.cancelRequested, L"", nullptr, L"");
        if (run.ExitCode != 0)
        {
            WorkResult failed;
            failed.error = run.Message;
            return failed;
        }
        const JsonValue output = ParseJsonDocument(run.Output);
        const std::wstring& created = output.Member(L"modProject").text;
        // A command that reports a modProject gets that one selected; otherwise the caller's
        // fallback is used.
        const std::wstring source = created.empty() ? fallbackSource : created;
        WorkResult result = ReadSdkPreview(state, sdkFile, gameDirectory);
        result.selectSource = source;
        return result;
    };
}

// Sets error only when it returns false. The path is made full first because the shell item is
// created from a full path.
bool DeleteModToRecycleBin(HWND owner, const std::wstring& path, std::wstring& error)
{
    const std::wstring full = GetFullPath(path);
    if (!IsRegularModPackage(full))
    {
        error = UiText(WorkTexts::NotARegularPackageEnglish, L"所选 Mod 源文件包不存在或不是常规 .umod 文件。请刷新列表。");
        return false;
    }
    bool recycled = false;
    if (const ShellRecycleFunction replaced = GetShellRecycleOverride())
    {
        recycled = replaced(owner, full);
    }
    else
    {
        const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        recycled = RecycleWithShell(owner, full);
        // Each successful CoInitializeEx, including S_FALSE, needs its own CoUninitialize. If the
        // thread already has another COM mode the call fails and must not be balanced.
        if (SUCCEEDED(initialized))
        {
            CoUninitialize();
        }
    }
    // The shell's report alone is not enough: the file must also be gone from its old place.
    if (recycled && !StillAFile(full))
    {
        return true;
    }
    error = UiText(WorkTexts::RecycleFailedEnglish, L"无法将 Mod 源文件包移至回收站。请检查它是否正被使用，以及文件夹是否可写。");
    return false;
}
