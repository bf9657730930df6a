/*
 * Starts programs that lie beside the test executable and collects their exit codes, pipe output
 * and record files. FOwnerRun creates its pipes before the process, and Finish reads them after
 * the owner has ended. Event names and other settings reach the children through this process's
 * environment, so FScopedVariable and FStandInEvent objects have to exist before the child that
 * needs them is started. Processes, handles and folders belong to objects whose destructors end,
 * close or remove them, which also cleans up after a failed assertion.
 */
#include "OwnerTestSupport.h"

#include "OwnerStrings.h"

#include <atomic>

namespace OwnerTest
{
namespace
{
std::wstring TestFolder()
{
    std::wstring Path(32768, L'\0');
    // The call returns the length without the terminator, so the resize leaves just the path; on
    // failure it returns 0 and the folder comes out empty.
    Path.resize(GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size())));
    return Path.substr(0, Path.find_last_of(L"\\/"));
}

std::wstring BuildCommandLine(const std::wstring& Program, const std::vector<std::wstring>& Arguments)
{
    std::wstring CommandLine = QuorvelOwner::QuoteArgument(Program);
    for (const std::wstring& Argument : Arguments)
    {
        CommandLine += L' ';
        CommandLine += QuorvelOwner::QuoteArgument(Argument);
    }
    return CommandLine;
}

// A pipe whose write end the started process inherits and whose read end stays with the test.
void CreateInheritedPipe(FHandle& OutRead, FHandle& OutWrite)
{
    SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), nullptr, TRUE};
    HANDLE Read = nullptr;
    HANDLE Write = nullptr;
    // Finish reads after the owner has ended, so the owner's output has to fit in this buffer of
    // 65536 bytes: a blocking write that finds no room waits for a reader.
    if (CreatePipe(&Read, &Write, &Attributes, 1 << 16))
    {
        // The attributes make both ends inheritable; clearing the flag keeps the read end out of
        // the child. If CreatePipe fails, both outputs stay empty handles.
        SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
        OutRead = FHandle(Read);
        OutWrite = FHandle(Write);
    }
}

// What is in the pipe now; the writers may live on (the owner's child inherits the handles), so
// the read never waits for the end of the pipe.
std::string ReadAvailable(HANDLE Pipe)
{
    std::string Text;
    DWORD Available = 0;
    // Peeking returns at once and tells how many bytes are there, so the ReadFile below asks for
    // no more than it can get immediately. A null Pipe, as for a standard error that was not
    // requested, gives an empty text.
    while (Pipe != nullptr && PeekNamedPipe(Pipe, nullptr, 0, nullptr, &Available, nullptr) && Available > 0)
    {
        std::string Chunk(Available, '\0');
        DWORD Read = 0;
        if (!ReadFile(Pipe, Chunk.data(), Available, &Read, nullptr) || Read == 0)
        {
            break;
        }
        Text.append(Chunk.data(), Read);
    }
    return Text;
}

// Works depth first, because RemoveDirectoryW removes only empty directories. A path that does not
// exist is harmless: the search finds nothing and the final call fails without effect, which the
// FTempFolder constructor relies on.
void RemoveTree(const std::wstring& Path)
{
    WIN32_FIND_DATAW Entry;
    const HANDLE Find = FindFirstFileW((Path + L"\\*").c_str(), &Entry);
    if (Find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring Name = Entry.cFileName;
            if (Name == L"." || Name == L"..")
            {
                // Following these two entries would recurse into the same folder or its parent. In
                // a do-while loop, continue still evaluates the condition, so the search moves on.
                continue;
            }
            const std::wstring Child = Path + L"\\" + Name;
            if (Entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                RemoveTree(Child);
            }
            else
            {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(Child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Child.c_str());
            }
        } while (FindNextFileW(Find, &Entry));
        // An open search keeps the directory in use, so it is closed before the directory is
        // removed.
        FindClose(Find);
    }
    RemoveDirectoryW(Path.c_str());
}
} // namespace

std::wstring BuiltProgram(const wchar_t* FileName)
{
    return TestFolder() + L"\\" + FileName;
}

std::wstring OwnerProgram()
{
    return BuiltProgram(L"QuorvelProcessOwner.exe");
}

FHandle& FHandle::operator=(FHandle&& Other) noexcept
{
    // Without this check, assigning an object to itself would close the handle it is meant to
    // keep. Clearing Other below leaves one owner, so the handle is closed once.
    if (this != &Other)
    {
        Reset();
        Value = Other.Value;
        Other.Value = nullptr;
    }
    return *this;
}

void FHandle::Reset()
{
    // Windows calls report a missing handle either way: CreateFileW gives INVALID_HANDLE_VALUE,
    // OpenProcess gives null.
    if (Value != nullptr && Value != INVALID_HANDLE_VALUE)
    {
        CloseHandle(Value);
    }
    Value = nullptr;
}

FProcess::~FProcess()
{
    End();
}

// A missing handle counts as ended, so a process that failed to start or was moved from is neither
// waited for nor terminated. The default timeout of 0 makes this a poll.
bool FProcess::HasEnded(DWORD TimeoutMilliseconds) const
{
    return Handle.Get() == nullptr || WaitForSingleObject(Handle.Get(), TimeoutMilliseconds) == WAIT_OBJECT_0;
}

void FProcess::End()
{
    if (!HasEnded())
    {
        TerminateProcess(Handle.Get(), 1);
        // TerminateProcess only begins the ending; the wait lets callers rely on the process being
        // gone, for at most ten seconds.
        WaitForSingleObject(Handle.Get(), 10000);
    }
}

FProcess StartProgram(const wchar_t* FileName, const std::vector<std::wstring>& Arguments)
{
    const std::wstring Program = BuiltProgram(FileName);
    // CreateProcessW may write into the command line it is given, so this string cannot be const.
    // On failure the result keeps a null handle and Id 0, which callers can test.
    std::wstring CommandLine = BuildCommandLine(Program, Arguments);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Started{};
    FProcess Process;
    // Stand-ins need no console; under Wine a console host made for a process that is ended while
    // it starts up can outlive it and keep the test's output open.
    if (CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &Startup, &Started))
    {
        CloseHandle(Started.hThread);
        Process.Handle = FHandle(Started.hProcess);
        Process.Id = Started.dwProcessId;
    }
    return Process;
}

FProcess WatchProcess(DWORD Id)
{
    FProcess Process;
    // Waiting needs SYNCHRONIZE. PROCESS_TERMINATE is needed because the returned FProcess ends
    // the process in its destructor, even though the test did not start it.
    const HANDLE Handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, Id);
    if (Handle != nullptr)
    {
        Process.Handle = FHandle(Handle);
        Process.Id = Id;
    }
    return Process;
}

FOwnerRun::FOwnerRun(const std::vector<std::wstring>& Arguments, EStandardError StandardError, const std::wstring& WorkingDirectory,
                     const std::wstring& RawTail)
{
    // The write ends are local, so the test's copies close when the constructor returns and only
    // the child's side keeps the pipes open for writing.
    FHandle OutputWrite;
    FHandle ErrorWrite;
    CreateInheritedPipe(OutputRead, OutputWrite);
    if (StandardError == EStandardError::Pipe)
    {
        CreateInheritedPipe(ErrorRead, ErrorWrite);
    }

    const std::wstring Program = OwnerProgram();
    // RawTail is joined without a separator, so it has to bring its own leading space.
    std::wstring CommandLine = BuildCommandLine(Program, Arguments) + RawTail;
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdOutput = OutputWrite.Get();
    Startup.hStdError = ErrorWrite.Get();
    PROCESS_INFORMATION Started{};
    // Inheritance has to be on, or the handle values in Startup would mean nothing in the child.
    // With EStandardError::None the standard error handle is null.
    if (CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       WorkingDirectory.empty() ? nullptr : WorkingDirectory.c_str(), &Startup, &Started))
    {
        CloseHandle(Started.hThread);
        Process.Handle = FHandle(Started.hProcess);
        Process.Id = Started.dwProcessId;
    }
}

// The Process member ends an owner that still runs, so a run dropped without Finish leaves none
// behind.
FOwnerRun::~FOwnerRun() = default;

FOwnerResult FOwnerRun::Finish(DWORD TimeoutMilliseconds)
{
    FOwnerResult Result;
    Result.ProcessId = Process.Id;
    // This value, 4294967295, remains when the owner never started or had to be ended after the
    // timeout; in the latter case the output is not read either.
    Result.ExitCode = static_cast<DWORD>(-1);
    if (!Process.HasEnded(TimeoutMilliseconds))
    {
        Process.End();
        return Result;
    }
    if (Process.Handle.Get() != nullptr)
    {
        GetExitCodeProcess(Process.Handle.Get(), &Result.ExitCode);
    }
    Result.Output = ReadAvailable(OutputRead.Get());
    Result.Error = ReadAvailable(ErrorRead.Get());
    return Result;
}

FOwnerResult RunOwner(const std::vector<std::wstring>& Arguments, EStandardError StandardError, const std::wstring& WorkingDirectory,
                      const std::wstring& RawTail)
{
    FOwnerRun Run(Arguments, StandardError, WorkingDirectory, RawTail);
    return Run.Finish();
}

FTempFolder::FTempFolder()
{
    static std::atomic<int> Counter{0};
    wchar_t Temp[MAX_PATH + 1];
    const DWORD Length = GetTempPathW(MAX_PATH + 1, Temp);
    // GetTempPathW returns a path that ends in a backslash. The counter separates folders within
    // one process and the process id separates parallel runs; as ids are reused, leftovers under
    // the same name are removed first.
    Root = std::wstring(Temp, Length) + L"OwnerTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++Counter);
    RemoveTree(Root);
    CreateDirectoryW(Root.c_str(), nullptr);
}

FTempFolder::~FTempFolder()
{
    RemoveTree(Root);
}

void WriteTextFile(const std::wstring& Path, const std::string& Text)
{
    const HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File != INVALID_HANDLE_VALUE)
    {
        DWORD Written = 0;
        WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
        CloseHandle(File);
    }
}

std::vector<std::wstring> ReadRecord(const std::wstring& Path)
{
    const HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (File == INVALID_HANDLE_VALUE)
    {
        return {};
    }
    std::wstring Text;
    wchar_t Buffer[4096];
    DWORD Read = 0;
    while (ReadFile(File, Buffer, sizeof(Buffer), &Read, nullptr) && Read > 0)
    {
        // Read counts bytes while append wants characters: a full buffer is 8192 bytes, or 4096
        // characters.
        Text.append(Buffer, Read / sizeof(wchar_t));
    }
    CloseHandle(File);

    std::vector<std::wstring> Fields;
    size_t Start = 0;
    // NUL separates fields rather than ending them. For "ab", NUL, "c" the loop finds End 2,
    // stores "ab" and sets Start to 3, and the rest, "c", is added after the loop. An existing but
    // empty file therefore gives one empty field, a missing file none.
    for (size_t End; (End = Text.find(L'\0', Start)) != std::wstring::npos; Start = End + 1)
    {
        Fields.push_back(Text.substr(Start, End - Start));
    }
    Fields.push_back(Text.substr(Start));
    return Fields;
}

std::vector<std::wstring> WaitForRecord(const FStandInEvent& Recorded, const std::wstring& Path)
{
    return Recorded.WaitUntilSet() ? ReadRecord(Path) : std::vector<std::wstring>{};
}

namespace
{
std::wstring UniqueEventName()
{
    static LONG Counter = 0;
    // CreateEventW opens an existing event if the name is taken, so each name is made unique by
    // the process id and a counter that starts at 1.
    return L"Local\\QuorvelOwnerTests." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(InterlockedIncrement(&Counter));
}
} // namespace

FStandInEvent::FStandInEvent(const wchar_t* VariableName) : FStandInEvent(VariableName, UniqueEventName())
{
}

// Takes the generated name as a parameter so that the event and the variable get the same one.
// Event is declared before Variable, so the event exists by the time its name is published. It
// starts unset, and a successful wait resets it, which lets one object serve several rounds.
FStandInEvent::FStandInEvent(const wchar_t* VariableName, const std::wstring& EventName)
    : Event(CreateEventW(nullptr, FALSE, FALSE, EventName.c_str())), Variable(VariableName, EventName)
{
}

FStandInEvent::~FStandInEvent()
{
    if (Event != nullptr)
    {
        CloseHandle(Event);
    }
}

bool FStandInEvent::WaitUntilSet() const
{
    return Event != nullptr && WaitForSingleObject(Event, StandInStateLimitMilliseconds) == WAIT_OBJECT_0;
}

FScopedVariable::FScopedVariable(const wchar_t* InName, const std::wstring& Value) : Name(InName)
{
    SetEnvironmentVariableW(Name.c_str(), Value.c_str());
}

FScopedVariable::~FScopedVariable()
{
    // A null value deletes the variable. An earlier value is not brought back, so scopes for the
    // same name should not be nested.
    SetEnvironmentVariableW(Name.c_str(), nullptr);
}

std::string Narrow(const std::wstring& Text)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    // Otherwise the first call measures and the second converts: one character such as U+00E9
    // needs 2 bytes.
    if (Text.empty())
    {
        return {};
    }
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string Result(static_cast<size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Length, nullptr, nullptr);
    return Result;
}
} // namespace OwnerTest
