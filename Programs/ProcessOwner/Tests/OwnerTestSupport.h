// Starts the owner and its stand-in processes for the tests and reads what they recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace OwnerTest
{
// Full path of a program built beside the tests.
std::wstring BuiltProgram(const wchar_t* FileName);
std::wstring OwnerProgram();

// A handle closed when it goes out of scope.
class FHandle
{
public:
    FHandle() = default;
    explicit FHandle(HANDLE InValue) : Value(InValue) {}
    ~FHandle() { Reset(); }
    FHandle(FHandle&& Other) noexcept : Value(Other.Value) { Other.Value = nullptr; }
    FHandle& operator=(FHandle&& Other) noexcept;
    FHandle(const FHandle&) = delete;
    FHandle& operator=(const FHandle&) = delete;

    HANDLE Get() const { return Value; }
    void Reset();

private:
    HANDLE Value = nullptr;
};

// A running stand-in process; ended by the destructor if it still runs.
struct FProcess
{
    FHandle Handle;
    DWORD Id = 0;

    FProcess() = default;
    FProcess(FProcess&&) = default;
    FProcess& operator=(FProcess&&) = default;
    ~FProcess();

    bool HasEnded(DWORD TimeoutMilliseconds = 0) const;
    void End();
};

// Starts a program built beside the tests with the given arguments (quoted for it).
FProcess StartProgram(const wchar_t* FileName, const std::vector<std::wstring>& Arguments);

// Opens a process that the test did not start, to watch it end; empty when the id names none.
FProcess WatchProcess(DWORD Id);

enum class EStandardError
{
    Pipe,
    None,
};

struct FOwnerResult
{
    // The owner's own process id: an ended process's id can be given to the next process started.
    DWORD ProcessId = 0;
    DWORD ExitCode = 0;
    std::string Output;
    std::string Error;
};

// The owner started through CreateProcess with a pipe for standard output and, on request, one for
// standard error; the test's environment is passed on. RawTail is appended to the command line
// as it stands, for arguments that are not quoted.
class FOwnerRun
{
public:
    FOwnerRun(const std::vector<std::wstring>& Arguments, EStandardError StandardError, const std::wstring& WorkingDirectory = {},
              const std::wstring& RawTail = {});
    ~FOwnerRun();

    bool Started() const { return Process.Handle.Get() != nullptr; }
    bool HasEnded(DWORD TimeoutMilliseconds = 0) const { return Process.HasEnded(TimeoutMilliseconds); }
    // Waits for the owner to end (ending it after TimeoutMilliseconds) and collects its output.
    FOwnerResult Finish(DWORD TimeoutMilliseconds = 60000);

private:
    FProcess Process;
    FHandle OutputRead;
    FHandle ErrorRead;
};

FOwnerResult RunOwner(const std::vector<std::wstring>& Arguments, EStandardError StandardError = EStandardError::Pipe,
                      const std::wstring& WorkingDirectory = {}, const std::wstring& RawTail = {});

// A fresh folder under the temporary folder, removed with its contents at the end of the test.
class FTempFolder
{
public:
    FTempFolder();
    ~FTempFolder();
    const std::wstring& Path() const { return Root; }
    std::wstring operator/(const std::wstring& Name) const { return Root + L"\\" + Name; }

private:
    std::wstring Root;
};

void WriteTextFile(const std::wstring& Path, const std::string& Text);

// Sets an environment variable for the stand-ins of one test and clears it again.
class FScopedVariable
{
public:
    FScopedVariable(const wchar_t* InName, const std::wstring& Value);
    ~FScopedVariable();

private:
    std::wstring Name;
};

// The longest a test waits for a stand-in to reach a state before it counts as failed.
constexpr DWORD StandInStateLimitMilliseconds = 20000;

// A named auto-reset event whose name the stand-ins find in the environment variable given; they
// set it when they reach the state it stands for, so the test waits for that state, not for time.
class FStandInEvent
{
public:
    explicit FStandInEvent(const wchar_t* VariableName);
    ~FStandInEvent();
    FStandInEvent(const FStandInEvent&) = delete;
    FStandInEvent& operator=(const FStandInEvent&) = delete;

    bool WaitUntilSet() const;
    void Set() const { SetEvent(Event); }

private:
    FStandInEvent(const wchar_t* VariableName, const std::wstring& EventName);

    HANDLE Event = nullptr;
    FScopedVariable Variable;
};

// The NUL-separated UTF-16 record a stand-in wrote; empty when there is none.
std::vector<std::wstring> ReadRecord(const std::wstring& Path);

// Waits until a stand-in reports its record in place (OWNER_TEST_RECORDED), then reads it.
std::vector<std::wstring> WaitForRecord(const FStandInEvent& Recorded, const std::wstring& Path);

std::string Narrow(const std::wstring& Text);
} // namespace OwnerTest
