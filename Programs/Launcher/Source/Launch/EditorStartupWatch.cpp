/*
 * Follows a newly started editor until its main window shows, it ends, the user cancels or waiting
 * for it fails. Each round checks for a cancel, reads what was added to the editor's log, looks
 * through the top-level windows and then waits briefly on the process, which also sets the pace.
 * Log lines only change the status text; the outcome comes from the process, the windows and the
 * cancel flag. There is no overall time limit, so a slow start is not taken for a failure. A
 * cancel or a failed wait terminates the editor.
 */
#include "Launch/EditorStartupWatch.h"

#include "LauncherJson.h"
#include "LauncherSeams.h"
#include "Startup/StartupWindow.h"

#include <string>
#include <vector>

namespace
{
// Also about the longest time that passes before a cancel is noticed, apart from the work done in
// one round.
constexpr DWORD PollMs = 100;

struct PhaseRule
{
    const wchar_t* contains;
    // Null when the first text is enough; otherwise both texts must be in the same line, in either
    // order.
    const wchar_t* alsoContains;
    const wchar_t* english;
    const wchar_t* chinese;
};

// Rules 1 to 3 match lines of the editor module's own start-up; the rest are the engine's.
constexpr PhaseRule PhaseRules[] = {
    {L"automatic read-only policies without loading assets", nullptr,
     L"Read-only protection registered; preparing to load the Mod\u2026", L"已注册只读保护；正在准备加载 Mod\u2026"},
    {L"Standalone Mod project", L"mounted from", L"Selected Mod mounted; preparing the editing environment\u2026",
     L"已挂载所选 Mod；正在准备编辑环境\u2026"},
    {L"Mod authoring policy active", nullptr, L"Mod authoring protection active; preparing the interface\u2026",
     L"Mod 编辑保护已启用；正在准备界面\u2026"},
    {L"LogEngine: Initializing Engine", nullptr, L"Initializing the Editor engine\u2026", L"正在初始化编辑器引擎\u2026"},
    {L"(Engine Initialization) Total time", nullptr, L"Engine initialized; preparing the Editor interface\u2026",
     L"引擎已初始化；正在准备编辑器界面\u2026"},
    {L"Engine is initialized. Leaving FEngineLoop::Init", nullptr,
     L"Engine initialized; preparing the Editor interface\u2026", L"引擎已初始化；正在准备编辑器界面\u2026"},
    {L"LogShaderCompilers: Display: Compiling shader", nullptr, L"Preparing rendering and shaders\u2026",
     L"正在准备渲染和着色器\u2026"},
};

std::uint64_t FileTimeValue(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Reads what the editor appended to its log since the last pass and shows the phases of the
// complete lines. The file is opened for one read per pass, since the editor keeps writing it.
class LogTail
{
public:
    LogTail(StartupWindow& window, const std::wstring& path, std::uint64_t launchTime)
        : window(window), path(path), launchTime(launchTime)
    {
    }

    // A log that does not exist yet or cannot be opened is simply tried again in the next round,
    // so the editor may create it late.
    void Pass()
    {
        if (path.empty())
        {
            return;
        }
        // Sharing read, write and delete keeps this short read from blocking the editor when it
        // writes, renames or deletes its log.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            return;
        }
        ReadNew(file);
        CloseHandle(file);
    }

private:
    void ReadNew(HANDLE file)
    {
        FILETIME lastWrite{};
        // A last write before the launch means the file is left over from an earlier run, whose
        // phases would be wrong here. A launchTime of 0 turns the check off.
        if (launchTime != 0 && (!GetFileTime(file, nullptr, nullptr, &lastWrite) || FileTimeValue(lastWrite) < launchTime))
        {
            return;
        }
        LARGE_INTEGER size{};
        // A file cut shorter is read again only once it grows past the offset.
        if (!GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) < offset)
        {
            return;
        }
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        {
            return;
        }
        std::vector<char> buffer(EditorStartupTexts::MaxLogReadBytes);
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) || read == 0)
        {
            return;
        }
        // Moves on only by the bytes really received, so a larger addition is read piece by piece
        // over the following passes.
        offset += read;
        pending.append(buffer.data(), read);
        ConsumeLines();
    }

    // Only text up to a line feed is converted: from "a\nb" the line "a" is looked up and "b"
    // waits for its end. A UTF-8 character cut in two by the end of a read is thus completed
    // before conversion. When several lines match, the last one's phase stays on the window.
    void ConsumeLines()
    {
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start))
        {
            if (const std::optional<std::wstring> phase =
                    MapStartupLogLine(Utf8ToUtf16(pending.substr(start, end - start)), window.chinese.load()))
            {
                SetStartupStatus(window, *phase);
            }
            start = end + 1;
        }
        pending.erase(0, start);
        // An endless line is dropped rather than held whole.
        if (pending.size() > EditorStartupTexts::MaxLogReadBytes)
        {
            pending.clear();
        }
    }

    StartupWindow& window;
    // Held by reference, so the caller's string must outlive this object; in WatchEditorStartup it
    // is a parameter and does.
    const std::wstring& path;
    const std::uint64_t launchTime;
    std::uint64_t offset = 0;
    std::string pending;
};

bool HasMainWindow(DWORD processId)
{
    EditorWindowSearch search;
    search.processId = processId;
    // The return value is not used, because EnumWindows also returns FALSE when the callback stops
    // it after a hit. Only search.found tells the result.
    EnumWindows(IsEditorMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Ends the editor as a cancel does; the caller reads whatever exit code it then has.
void EndEditor(const PROCESS_INFORMATION& editor)
{
    TerminateProcess(editor.hProcess, 1223);
    // TerminateProcess returns before the process is gone, so this wait gives the exit code time
    // to become final. It is limited so that a process that will not end cannot hold up the
    // launcher.
    WaitForEditorProcess(editor.hProcess, GetLauncherTimeLimits().editorTerminateWaitMs);
}
} // namespace

std::optional<std::wstring> MapStartupLogLine(const std::wstring& line, bool chinese)
{
    // The rules are tried in table order and the first match decides. A line without a match
    // leaves the shown status unchanged.
    for (const PhaseRule& rule : PhaseRules)
    {
        if (line.find(rule.contains) != std::wstring::npos &&
            (rule.alsoContains == nullptr || line.find(rule.alsoContains) != std::wstring::npos))
        {
            return std::wstring(chinese ? rule.chinese : rule.english);
        }
    }
    return std::nullopt;
}

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the search stops at
// the first window that passes all tests.
BOOL CALLBACK IsEditorMainWindow(HWND window, LPARAM searchPointer)
{
    EditorWindowSearch& search = *reinterpret_cast<EditorWindowSearch*>(searchPointer);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Owned windows, such as dialogs that belong to another window, do not count as the main
    // window.
    if (processId != search.processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
    {
        return TRUE;
    }
    wchar_t className[256] = {};
    const int length = GetClassNameW(window, className, 256);
    std::wstring lowered(className, length > 0 ? static_cast<std::size_t>(length) : 0);
    for (wchar_t& c : lowered)
    {
        c = static_cast<wchar_t>(towlower(c));
    }
    // The class name was lowered first, so "SplashScreen" is skipped as well as "splash".
    if (lowered.find(L"splash") != std::wstring::npos)
    {
        return TRUE;
    }
    RECT bounds{};
    // Both sides must be larger than their minimum; a window of exactly the minimum width is still
    // passed over.
    if (!GetWindowRect(window, &bounds) || bounds.right - bounds.left <= EditorStartupTexts::MinMainWindowWidth ||
        bounds.bottom - bounds.top <= EditorStartupTexts::MinMainWindowHeight)
    {
        return TRUE;
    }
    search.found = true;
    return FALSE;
}

EditorStartupWatchResult WatchEditorStartup(StartupWindow& window, const PROCESS_INFORMATION& editor,
                                            const std::atomic<bool>* cancelRequested, const std::wstring& logPath,
                                            std::uint64_t launchTime)
{
    SetStartupStatus(window, window.chinese.load() ? EditorStartupTexts::LoadingChinese : EditorStartupTexts::LoadingEnglish);
    EditorStartupWatchResult result;
    // A wait that fails is never taken for the editor's end: the editor is ended and the watch
    // reports the failure.
    const auto waitOnce = [&]() {
        const DWORD wait = WaitForEditorProcess(editor.hProcess, PollMs);
        if (wait == WAIT_FAILED)
        {
            // Read before EndEditor, whose own system calls could replace the error code.
            result.waitError = GetLastError();
            result.outcome = EditorStartupOutcome::WaitFailed;
            EndEditor(editor);
        }
        else if (wait != WAIT_TIMEOUT)
        {
            result.outcome = EditorStartupOutcome::EditorEnded;
        }
        return wait == WAIT_TIMEOUT;
    };
    // An editor that ends within the first 100 ms is reported here, before its log or windows are
    // looked at.
    if (!waitOnce())
    {
        return result;
    }
    LogTail log(window, logPath, launchTime);
    for (;;)
    {
        // Tested before the windows, so a cancel wins over a main window that appears in the same
        // round.
        if (cancelRequested != nullptr && cancelRequested->load())
        {
            EndEditor(editor);
            result.outcome = EditorStartupOutcome::Cancelled;
            return result;
        }
        log.Pass();
        if (HasMainWindow(editor.dwProcessId))
        {
            result.outcome = EditorStartupOutcome::MainWindowShown;
            return result;
        }
        if (!waitOnce())
        {
            return result;
        }
    }
}
