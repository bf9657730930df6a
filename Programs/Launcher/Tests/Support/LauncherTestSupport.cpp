/*
 * Supplies launcher tests with private folders, events, windows and helper processes, and writes
 * the small game and engine trees that the code under test looks for. TempTree is the base of the
 * file helpers: it turns relative names into full paths, creates parent folders as files are
 * written and deletes everything when it goes out of scope. Folder and event names combine the
 * process id with a counter, so test processes running side by side do not collide. Helper
 * programs are expected next to the running test executable.
 */
#include "LauncherTestSupport.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
// Incremented before use, so the first name ends in 1. The counters are atomic, so objects made on
// several threads still get different names.
std::atomic<int> GTreeCounter{0};
std::atomic<int> GEventCounter{0};
} // namespace

TestEvent::TestEvent()
    : name(L"Local\\QuorvelLauncherTests." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++GEventCounter))
{
    // An auto-reset event that starts unset: one successful wait consumes the signal, so a second
    // wait needs the event to be set again.
    handle = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
}

TestEvent::~TestEvent()
{
    if (handle != nullptr)
    {
        CloseHandle(handle);
    }
}

// False covers an event that could not be created, a timeout and a failed wait alike.
bool TestEvent::WaitUntilSet() const
{
    return handle != nullptr && WaitForSingleObject(handle, HelperStateLimitMs) == WAIT_OBJECT_0;
}

TempTree::TempTree()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    root = (fs::path(temp) / L"QuorvelLauncherTests" /
            (std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++GTreeCounter)))
               .wstring();
    // Windows reuses process ids, so a folder of the same name may be left from an earlier run.
    // Removing it is best effort, but creating the new folder throws on failure, so a test does
    // not go on without its tree.
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root);
}

TempTree::~TempTree()
{
    std::error_code error;
    // The error code overload keeps the destructor from throwing, for example when a file in the
    // tree is still open.
    fs::remove_all(root, error);
}

std::wstring TempTree::Path(const std::wstring& relative) const
{
    // An empty name gives the root without a trailing backslash. Nothing is normalised, so a name
    // containing ".." reaches the code under test as written.
    return relative.empty() ? root : root + L"\\" + relative;
}

std::wstring TempTree::WriteFile(const std::wstring& relative, const std::string& bytes) const
{
    const fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends and byte counts exactly as given, and truncation lets a test
    // replace a file written earlier. The stream closes on return, so the caller can open or
    // delete the file at once.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.wstring();
}

std::wstring TempTree::MakeDirectory(const std::wstring& relative) const
{
    fs::create_directories(Path(relative));
    return Path(relative);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::wstring& path)
{
    std::ifstream stream(fs::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::wstring BuiltProgramPath(const wchar_t* fileName)
{
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return (fs::path(std::wstring(buffer, length)).parent_path() / fileName).wstring();
}

std::wstring InstallTestTool(const std::wstring& path)
{
    fs::create_directories(fs::path(path).parent_path());
    CopyFileW(BuiltProgramPath(L"LauncherTestTool.exe").c_str(), path.c_str(), FALSE);
    return path;
}

// Returns the program's exit code, or -1 when it could not be started or did not end in time.
int RunProgram(const std::wstring& commandLine, DWORD timeoutMs)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets a copy of its own
    // with a terminator.
    std::wstring buffer = commandLine;
    buffer.push_back(L'\0');
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        // Said on the test's output, so a run that could not start tells why.
        std::fprintf(stderr, "RunProgram: CreateProcessW failed with Windows error %lu\n", GetLastError());
        return -1;
    }
    const DWORD wait = WaitForSingleObject(process.hProcess, timeoutMs);
    if (wait == WAIT_FAILED)
    {
        std::fprintf(stderr, "RunProgram: waiting failed with Windows error %lu\n", GetLastError());
    }
    DWORD exitCode = static_cast<DWORD>(-1);
    if (wait == WAIT_OBJECT_0)
    {
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    else
    {
        // The killed process ends with code 1, but the caller still gets the -1 that exitCode
        // began with.
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

std::wstring Utf8ToWide(const std::string& bytes)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (bytes.empty())
    {
        return {};
    }
    // The first call only measures. The bytes C3 A9, for instance, give a length of 1, since two
    // UTF-8 bytes make one wide character. No terminator is counted, because the size is passed
    // explicitly.
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
    {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

// The caller owns the process and both handles and has to end and close them. If the start fails,
// the handles are null.
PROCESS_INFORMATION StartSleeper()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + BuiltProgramPath(L"LauncherTestTool.exe") + L"\" --sleep";
    commandLine.push_back(L'\0');
    CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    return process;
}

TestTopWindow::TestTopWindow(const wchar_t* className, int width, int height, HWND owner)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // A class that an earlier window registered stays registered.
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, className, L"test", (owner != nullptr ? WS_POPUP : WS_OVERLAPPED) | WS_VISIBLE, 10, 10,
                             width, height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// DestroyWindow works only on the thread that created the window, so this object must be destroyed
// on the thread that made it.
TestTopWindow::~TestTopWindow()
{
    if (window != nullptr)
    {
        DestroyWindow(window);
    }
}

#include "HostContext.h"
#include "LauncherPaths.h"

// The project name is separate from the folder name, so a test can make the two differ.
void MakeGameProject(const TempTree& tree, const std::wstring& relative, const std::wstring& projectName)
{
    tree.WriteFile(relative + L"\\Config\\DefaultGame.ini", "[/Script/EngineSettings.GeneralProjectSettings]\r\n");
    tree.WriteFile(relative + L"\\Content\\Quorvel\\DA_QuorvelContract.uasset", "contract");
    tree.WriteFile(relative + L"\\" + projectName + L".uproject", "{\"EngineAssociation\": \"5.0\"}");
}

void RemoveSelectionOf(const std::wstring& editorRoot)
{
    const std::wstring path = GetSelectionFilePath(editorRoot);
    if (!path.empty())
    {
        DeleteFileW(path.c_str());
        // RemoveDirectoryW removes only an empty folder, so a parent that holds anything else
        // stays.
        RemoveDirectoryW(GetParentPath(path).c_str());
    }
}

namespace
{
// Under Wine a Windows program cannot make a link itself, but Wine shows a Unix symbolic link as
// a reparse point and can start a Unix program: the link is made by the system's "ln".
std::string UnixPathOf(const std::wstring& path)
{
    using UnixNameFunction = char*(__cdecl*)(const wchar_t*);
    // Wine's kernel32 exports this function and Windows does not, so on Windows the lookup gives
    // null and the caller gets an empty string.
    const auto unixName = reinterpret_cast<UnixNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
    {
        return {};
    }
    char* name = unixName(path.c_str());
    if (name == nullptr)
    {
        return {};
    }
    std::string result(name);
    // The name was allocated on the process heap, so it is freed there, after the copy has been
    // made.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}
} // namespace

bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target)
{
    // Success of the call is not enough: the new link must also show up as a reparse point,
    // otherwise the Unix way below is tried.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        IsReparsePoint(link))
    {
        return true;
    }
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOf(link);
    if (unixTarget.empty() || unixLink.empty())
    {
        return false;
    }
    // The Unix program's end is not always waited for, so the test waits for its folder to report
    // the new name instead.
    const std::wstring folder = link.substr(0, link.find_last_of(L"\\/"));
    // The watch starts before the link is made, so a link that appears at once still leaves a
    // notification behind.
    const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME);
    RunProgram(Utf8ToWide("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\""), 5000);
    // The link is checked before each wait, and a change to some other name only leads to another
    // round. The loop ends when the link appears, no change comes within the limit, or the watch
    // fails.
    while (change != INVALID_HANDLE_VALUE && !IsReparsePoint(link) &&
           WaitForSingleObject(change, HelperStateLimitMs) == WAIT_OBJECT_0 && FindNextChangeNotification(change))
    {
    }
    if (change != INVALID_HANDLE_VALUE)
    {
        FindCloseChangeNotification(change);
    }
    // The link's own state decides the result, not the exit code of "ln".
    return IsReparsePoint(link);
}

// Overwriting or deleting one of these files afterwards gives a damaged installation. The tool's
// executable is not among them, so tests that run it must put it there themselves.
void MakeBuiltinInstallation(const TempTree& tree, const std::wstring& relative)
{
    // An empty name puts the installation directly in the tree's root, without a leading backslash
    // in the paths.
    const std::wstring root = relative.empty() ? L"" : relative + L"\\";
    tree.WriteFile(root + L"Engine\\Quorvel\\AuthoringLayout.json", BuiltinLayoutJson);
    tree.WriteFile(root + L"Engine\\Binaries\\Win64\\UnrealEditor.modules", ModuleListJson);
    for (const wchar_t* module : {L"QuorvelRuntime", L"QuorvelUI", L"QuorvelBridge", L"QuorvelAuthoring"})
    {
        tree.WriteFile(root + L"Engine\\Binaries\\Win64\\UnrealEditor-" + module + L".dll", "module");
    }
    tree.WriteFile(root + L"Engine\\Quorvel\\Resources\\AuthoringTemplate\\QuorvelSDK.uproject", "{}");
    tree.WriteFile(root + L"Engine\\Binaries\\Win64\\UnrealEditor.exe", "editor");
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    int count = 0;
    // The pointers and strings come as one block, so they are copied first and a single LocalFree
    // releases everything. For an empty command line Windows returns the path of the running
    // program, not an empty list.
    LPWSTR* list = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> arguments(list, list + count);
    LocalFree(list);
    return arguments;
}
