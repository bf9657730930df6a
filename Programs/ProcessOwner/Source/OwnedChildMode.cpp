/*
 * Starts one child program inside a job object and stays alive until either that child or the
 * given parent process ends. Control runs through fixed stages: check the arguments, open and
 * verify the parent, create and limit the job, start the child suspended, put it in the job,
 * resume it, wait. Each stage that fails closes the handles opened so far and returns its own exit
 * code. The job handle is held for the whole wait, because closing it is what ends the child's
 * process tree.
 */
#include "OwnedChildMode.h"

#include "OwnerProcess.h"
#include "OwnerStrings.h"

#include <cwchar>
#include <string>

namespace QuorvelOwner
{
namespace
{
// The program, "--run-owned", "--parent", the id, "--parent-exe", its path, "--" and the child's
// path make eight, so the child's own arguments start at index 8.
constexpr int MinArgumentCount = 8;
// The largest 32-bit id, 4294967295, has ten digits.
constexpr size_t MaxParentIdLength = 10;
// CreateProcessW accepts 32767 characters including the terminating null, so a text of exactly
// this length is already too long.
constexpr size_t MaxCommandLineLength = 32767;
constexpr int FirstChildArgument = 8;

static_assert(sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION) == 144, "the job limits are set with the 144-byte extended record");

// The messages are the only output, and only when a standard-error handle was given.
void WriteOwnerMessage(const char* Message)
{
    const HANDLE Error = GetStdHandle(STD_ERROR_HANDLE);
    if (Error == nullptr || Error == INVALID_HANDLE_VALUE)
    {
        return;
    }
    const std::string Line = std::string(Message) + "\n";
    DWORD Written = 0;
    WriteFile(Error, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr);
}

// Rejects zero and the owner's own id; an owner waiting for itself as the parent would never see
// it end. OutId is written only on success.
bool ParseParentId(const std::wstring& Text, DWORD& OutId)
{
    if (Text.size() > MaxParentIdLength || !IsAllDigits(Text))
    {
        return false;
    }
    wchar_t* End = nullptr;
    const unsigned long Value = std::wcstoul(Text.c_str(), &End, 10);
    if (Value == 0 || End != Text.c_str() + Text.size() || Value == GetCurrentProcessId())
    {
        return false;
    }
    OutId = static_cast<DWORD>(Value);
    return true;
}

bool IsExistingFile(const std::wstring& Path)
{
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void CloseAll(std::initializer_list<HANDLE> Handles)
{
    for (const HANDLE Handle : Handles)
    {
        CloseHandle(Handle);
    }
}
} // namespace

const FOwnedChildSystem& GetSystemJobCalls()
{
    static const FOwnedChildSystem System{&::CreateJobObjectW, &::SetInformationJobObject, &::AssignProcessToJobObject, &::ResumeThread};
    return System;
}

int RunOwnedChild(int ArgumentCount, const wchar_t* const* Arguments)
{
    return RunOwnedChild(ArgumentCount, Arguments, GetSystemJobCalls());
}

int RunOwnedChild(int ArgumentCount, const wchar_t* const* Arguments, const FOwnedChildSystem& System)
{
    // The count is tested first because the comparisons read up to index 6 and the code below
    // reads index 7.
    if (ArgumentCount < MinArgumentCount || std::wcscmp(Arguments[2], L"--parent") != 0 || std::wcscmp(Arguments[4], L"--parent-exe") != 0
        || std::wcscmp(Arguments[6], L"--") != 0)
    {
        return OwnedExit::BadArguments;
    }
    DWORD ParentId = 0;
    if (!ParseParentId(Arguments[3], ParentId))
    {
        return OwnedExit::BadArguments;
    }
    // IsProcessImage compares complete path texts, so a relative parent path has to be made
    // absolute here.
    const std::wstring ParentExe = GetFullPath(Arguments[5]);
    const std::wstring ChildExe = GetFullPath(Arguments[7]);
    if (ParentExe.empty() || ChildExe.empty() || !IsExistingFile(ChildExe))
    {
        return OwnedExit::BadArguments;
    }

    // The query right is for reading the image name, and SYNCHRONIZE is for the waits. While this
    // handle is open, the id can't pass to another process.
    const HANDLE Parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, ParentId);
    if (Parent == nullptr)
    {
        WriteOwnerMessage(MessageParentUnavailable);
        return OwnedExit::ParentUnavailable;
    }
    // A process that has ended can still be opened while someone holds a handle to it. A zero wait
    // returning WAIT_TIMEOUT shows that it is still running.
    if (!IsProcessImage(Parent, ParentExe) || WaitForSingleObject(Parent, 0) != WAIT_TIMEOUT)
    {
        CloseHandle(Parent);
        WriteOwnerMessage(MessageParentDiffers);
        return OwnedExit::ParentUnavailable;
    }

    // Null attributes make the handle non-inheritable. The child inherits handles, and with a copy
    // of this one it would keep the job open after the owner closes its own.
    const HANDLE Job = System.CreateJob(nullptr, nullptr);
    if (Job == nullptr)
    {
        CloseHandle(Parent);
        WriteOwnerMessage(MessageScopeNotCreated);
        return OwnedExit::ScopeNotCreated;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
    Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!System.SetJobLimits(Job, JobObjectExtendedLimitInformation, &Limits, sizeof(Limits)))
    {
        CloseAll({Job, Parent});
        WriteOwnerMessage(MessageScopeNotCreated);
        return OwnedExit::ScopeNotCreated;
    }

    std::wstring CommandLine = QuoteArgument(ChildExe);
    for (int Index = FirstChildArgument; Index < ArgumentCount; ++Index)
    {
        CommandLine += L' ';
        CommandLine += QuoteArgument(Arguments[Index]);
    }
    if (CommandLine.size() >= MaxCommandLineLength)
    {
        CloseAll({Job, Parent});
        return OwnedExit::BadArguments;
    }

    // Suspended, so that the child is in the job before any of its code can start another process.
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION Child{};
    if (!CreateProcessW(ChildExe.c_str(), CommandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                        &Startup, &Child))
    {
        CloseAll({Job, Parent});
        WriteOwnerMessage(MessageChildNotStarted);
        return OwnedExit::ChildNotStarted;
    }
    // If the assignment fails, the resume is skipped, so the child never runs a single instruction
    // outside the job.
    if (!System.AssignToJob(Job, Child.hProcess) || System.ResumeChild(Child.hThread) == static_cast<DWORD>(-1))
    {
        // Ended explicitly, because a child that didn't get into the job isn't ended by closing it
        // and would stay suspended.
        TerminateProcess(Child.hProcess, OwnedExit::TreeNotOwned);
        CloseAll({Child.hThread, Child.hProcess, Job, Parent});
        WriteOwnerMessage(MessageTreeNotOwned);
        return OwnedExit::TreeNotOwned;
    }
    CloseHandle(Child.hThread);

    // The exit code has to be read before the handles are closed below.
    const int Result = WaitForChildOrParent(Parent, Child.hProcess);
    // Closing the job ends whatever is left of the child's tree.
    CloseAll({Job, Child.hProcess, Parent});
    return Result;
}

int WaitForChildOrParent(HANDLE Parent, HANDLE Child)
{
    const HANDLE Handles[2] = {Parent, Child};
    const DWORD WaitResult = WaitForMultipleObjects(2, Handles, FALSE, INFINITE);
    // The wait reports the lowest signalled index, so a child that ended together with the parent
    // shows up as the parent; its own result still counts.
    const bool bChildEnded = WaitResult == WAIT_OBJECT_0 + 1 || (WaitResult == WAIT_OBJECT_0 && WaitForSingleObject(Child, 0) == WAIT_OBJECT_0);
    DWORD ExitCode = 0;
    // A failed wait or an unreadable exit code also ends in ParentEnded. The child's code is
    // passed on unchanged, so it may equal one of the owner's own codes.
    if (bChildEnded && GetExitCodeProcess(Child, &ExitCode))
    {
        return static_cast<int>(ExitCode);
    }
    return OwnedExit::ParentEnded;
}
} // namespace QuorvelOwner
