// Fixture helpers for the launcher's tests: a temporary folder tree per test, helper programs
// beside the tests, and running a program to its end.
#pragma once

#include <windows.h>

#include "LauncherSeams.h"

#include <string>
#include <vector>

class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::wstring& Root() const { return root; }
    // The absolute path of a relative path inside the tree.
    std::wstring Path(const std::wstring& relative) const;
    // Creates the file (and its folders) with exactly these bytes; returns its path.
    std::wstring WriteFile(const std::wstring& relative, const std::string& bytes = "") const;
    std::wstring MakeDirectory(const std::wstring& relative) const;

private:
    std::wstring root;
};

// A named auto-reset event through which a helper program reports that it reached a point of its
// script; the test waits for that state instead of for time to pass.
class TestEvent
{
public:
    TestEvent();
    ~TestEvent();
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;

    const std::wstring& Name() const { return name; }
    HANDLE Handle() const { return handle; }
    // Waits until the event is set; false when the helper never got there (it failed or hangs).
    bool WaitUntilSet() const;
    void Set() const { SetEvent(handle); }

private:
    std::wstring name;
    HANDLE handle = nullptr;
};

// The longest a test waits for a helper program to reach a state before it counts as failed.
inline constexpr DWORD HelperStateLimitMs = 20000;

std::string ReadWholeFile(const std::wstring& path);
// The path of a program built beside the test executable.
std::wstring BuiltProgramPath(const wchar_t* fileName);
// Copies the stand-in tool to the path (creating its folders); returns the path.
std::wstring InstallTestTool(const std::wstring& path);
// Runs a command line to its end and returns its exit code (or -1 when it could not start or did
// not end in time).
int RunProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000);
std::wstring Utf8ToWide(const std::string& bytes);
// The arguments of a command line as the program it starts reads them.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
std::string WideToUtf8(const std::wstring& text);
// A copy of the stand-in tool that only sleeps; the caller ends it and closes both handles.
PROCESS_INFORMATION StartSleeper();
// A visible top-level window of this process with its own class and the given outer size.
class TestTopWindow
{
public:
    TestTopWindow(const wchar_t* className, int width, int height, HWND owner = nullptr);
    ~TestTopWindow();
    TestTopWindow(const TestTopWindow&) = delete;
    TestTopWindow& operator=(const TestTopWindow&) = delete;
    HWND Handle() const { return window; }

private:
    HWND window = nullptr;
};

// A game project folder as the host checks see it: its config, the Contract asset and a project.
void MakeGameProject(const TempTree& tree, const std::wstring& relative, const std::wstring& projectName);
// Removes the remembered selection of an editor root (a stale one may exist from a process with
// the same id in an earlier run).
void RemoveSelectionOf(const std::wstring& editorRoot);
// A directory link at the path pointing to the target; false when the platform cannot make one.
bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target);

// A complete built-in editor installation under the relative folder: authoring layout, module list
// with the four module files, authoring template, and the engine editor program.
void MakeBuiltinInstallation(const TempTree& tree, const std::wstring& relative);
inline constexpr const char* BuiltinLayoutJson =
    R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel",)"
    R"("modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})";
inline constexpr const char* ModuleListJson =
    R"({"BuildId":"build-42","Modules":{"QuorvelRuntime":"UnrealEditor-QuorvelRuntime.dll",)"
    R"("QuorvelUI":"UnrealEditor-QuorvelUI.dll","QuorvelBridge":"UnrealEditor-QuorvelBridge.dll",)"
    R"("QuorvelAuthoring":"UnrealEditor-QuorvelAuthoring.dll"}})";

// Runs the tool's script in lockstep with the runner's polls: each "step" line of the script
// holds the tool until the runner has polled once more, so every progress write is seen exactly
// once, however slow the machine. Installed as the runner's process wait.
struct LockstepPolls
{
    static inline const TestEvent* written = nullptr;
    static inline const TestEvent* advance = nullptr;
    static inline bool toolHeld = false;

    LockstepPolls(const TestEvent& writtenEvent, const TestEvent& advanceEvent)
    {
        written = &writtenEvent;
        advance = &advanceEvent;
        toolHeld = false;
        SetToolProcessWaitForTests(&Wait);
    }
    ~LockstepPolls()
    {
        SetToolProcessWaitForTests(nullptr);
        written = nullptr;
        advance = nullptr;
    }

    static std::string StepLine()
    {
        return "step\t" + WideToUtf8(written->Name()) + "\t" + WideToUtf8(advance->Name()) + "\n";
    }

    static DWORD Wait(HANDLE process, DWORD)
    {
        // The runner has read the progress file since the last poll: let the tool go on.
        if (toolHeld)
        {
            advance->Set();
            toolHeld = false;
        }
        const HANDLE handles[] = {process, written->Handle()};
        const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, HelperStateLimitMs);
        if (wait == WAIT_OBJECT_0)
        {
            return WAIT_OBJECT_0;
        }
        toolHeld = wait == WAIT_OBJECT_0 + 1;
        return WAIT_TIMEOUT;
    }
};
