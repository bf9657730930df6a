/*
 * Runs the owner with `--run-owned` command lines and checks its exit code, what it writes to its
 * standard streams and what becomes of the child. Fixture tests start a long-sleeping parent and
 * learn about the child through the record file it writes, so the file's existence means that the
 * child's own code ran. Settings reach the child through environment variables, which must
 * therefore be set before the owner is started. Most tests run the owner as a separate program,
 * while the job failure and own-process tests call RunOwnedChild inside the test process, where
 * job calls can be replaced and standard error is captured through a pipe. The last test calls the
 * wait function directly with two process handles.
 */
#include "OwnedChildMode.h"

#include "OwnerStrings.h"
#include "OwnerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OwnerTest;
using namespace QuorvelOwner;

namespace
{
// A running parent, the child stand-in and the record the child writes.
class OwnedChildMode : public ::testing::Test
{
protected:
    // Declaration order matters from here on: RecordPath is built from Folder, Record publishes
    // RecordPath, and ParentId is read from the Parent started just before it.
    FTempFolder Folder;
    const std::wstring ParentExe = BuiltProgram(L"OwnerTestParent.exe");
    const std::wstring Child = BuiltProgram(L"OwnerTestChild.exe");
    const std::wstring RecordPath = Folder / L"child-record";
    FScopedVariable Record{L"OWNER_TEST_RECORD", RecordPath};
    FStandInEvent Recorded{L"OWNER_TEST_RECORDED"};
    // Sleeps for ten minutes, so a parent that ends during a test was ended by the test or by the
    // owner, not by its own timer.
    FProcess Parent = StartProgram(L"OwnerTestParent.exe", {L"600000"});
    const std::wstring ParentId = std::to_wstring(Parent.Id);

    // An ASSERT can stop a test from SetUp but not from a member initialiser, so a parent that
    // failed to start is caught here, before its id goes into a command line.
    void SetUp() override { ASSERT_NE(Parent.Id, 0u); }

    // Builds a complete, valid command line. What follows the "--" belongs to the child: its path
    // first, then its own arguments.
    std::vector<std::wstring> OwnedArguments(const std::vector<std::wstring>& ChildArguments = {}) const
    {
        std::vector<std::wstring> Arguments = {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, L"--", Child};
        Arguments.insert(Arguments.end(), ChildArguments.begin(), ChildArguments.end());
        return Arguments;
    }

    // The child moves its record into place from its own main function, so a child that was
    // created but ended before running counts as not started. Loops that reuse the folder must
    // delete the record between cases.
    bool ChildWasStarted() const { return GetFileAttributesW(RecordPath.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

std::string Line(const char* Message)
{
    return std::string(Message) + "\n";
}

// Standard error pointed at a pipe while an in-process run writes to it.
class FCapturedError
{
public:
    // The same thread writes the message and reads it back later, so the text has to fit into the
    // 65536-byte pipe buffer; a longer write would block with nobody reading.
    FCapturedError()
    {
        HANDLE Read = nullptr;
        HANDLE Write = nullptr;
        CreatePipe(&Read, &Write, nullptr, 1 << 16);
        ReadEnd = FHandle(Read);
        WriteEnd = FHandle(Write);
        Previous = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, Write);
    }
    // Puts the old handle back even when Text was not called; after Text this merely sets the same
    // value again.
    ~FCapturedError() { SetStdHandle(STD_ERROR_HANDLE, Previous); }

    std::string Text()
    {
        // The standard handle is restored before the write end is closed, so that it does not name
        // a closed handle.
        SetStdHandle(STD_ERROR_HANDLE, Previous);
        // ReadFile reports the end of the pipe only once the write end is closed; with it open,
        // the loop below would wait forever after the last byte.
        WriteEnd.Reset();
        std::string Result;
        char Buffer[512];
        DWORD Read = 0;
        while (ReadFile(ReadEnd.Get(), Buffer, sizeof(Buffer), &Read, nullptr) && Read > 0)
        {
            Result.append(Buffer, Read);
        }
        return Result;
    }

private:
    FHandle ReadEnd;
    FHandle WriteEnd;
    HANDLE Previous = nullptr;
};

// The child that a failing job call was handed, kept open to read how it ended.
HANDLE GFailedChild = nullptr;

// Fails as AssignProcessToJobObject does, after duplicating the process handle: the test needs a
// handle of its own that outlasts the owner's and still gives access to the exit code.
BOOL WINAPI FailAssign(HANDLE, HANDLE Process)
{
    DuplicateHandle(GetCurrentProcess(), Process, GetCurrentProcess(), &GFailedChild, 0, FALSE, DUPLICATE_SAME_ACCESS);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Only a thread handle arrives here, so the process is found through the thread's id and opened
// with just the rights to wait and to read the exit code. The result, -1 as a DWORD, is how
// ResumeThread reports failure.
DWORD WINAPI FailResume(HANDLE Thread)
{
    GFailedChild = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetProcessIdOfThread(Thread));
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

// A null handle is how CreateJobObjectW reports failure.
HANDLE WINAPI FailCreateJob(LPSECURITY_ATTRIBUTES, LPCWSTR)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

BOOL WINAPI FailSetLimits(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
} // namespace

TEST_F(OwnedChildMode, RefusesBrokenArgumentsSilently)
{
    // The owner quotes every argument, so unquoted one-letter arguments grow from two characters
    // each on the owner's command line to four on the child's: enough of them reach the limit.
    const size_t Remaining = 32767 - QuoteArgument(Child).size();
    // A quoted letter takes four characters with its space, the last argument three plus its
    // length. If the quoted child path has 45 characters, Remaining is 32722, Letters is 32718 / 4
    // = 8179 and LastLength is 32722 - 3 - 32716 = 3, giving 45 + 32716 + 6 = 32767. LastLength is
    // always between 1 and 4.
    const size_t Letters = (Remaining - 4) / 4;
    const size_t LastLength = Remaining - 3 - 4 * Letters;
    std::wstring Tail;
    for (size_t Index = 0; Index < Letters; ++Index)
    {
        Tail += L" x";
    }
    const std::wstring TailOf32767 = Tail + L" " + std::wstring(LastLength, L'y');
    // One character less than the other tail. When LastLength is 1 nothing would remain, and a
    // bare trailing space is no argument at all, so an explicit pair of quotes keeps an empty last
    // argument.
    const std::wstring TailOf32766 = Tail + L" " + (LastLength > 1 ? std::wstring(LastLength - 1, L'y') : std::wstring(L"\"\""));

    struct FCase
    {
        const char* Name;
        std::vector<std::wstring> Arguments;
        int ExitCode;
        std::wstring RawTail{};
    };
    // The eleven-digit id has the value 1, so it tests the length of the text and not an overflow.
    // The last two cases sit on either side of the limit: CreateProcessW accepts 32767 characters
    // including the terminating null, so 32766 is the longest usable line.
    const FCase Cases[] = {
        {"no child", {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, L"--"}, OwnedExit::BadArguments},
        {"parent switch in capitals", {L"--run-owned", L"--PARENT", ParentId, L"--parent-exe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"no separator", {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, Child, L"x"}, OwnedExit::BadArguments},
        {"parent-exe switch misspelt", {L"--run-owned", L"--parent", ParentId, L"--parentexe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"parent id of 11 digits", {L"--run-owned", L"--parent", L"00000000001", L"--parent-exe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"parent id zero", {L"--run-owned", L"--parent", L"0", L"--parent-exe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"parent id with a sign", {L"--run-owned", L"--parent", L"+" + ParentId, L"--parent-exe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"empty parent id", {L"--run-owned", L"--parent", L"", L"--parent-exe", ParentExe, L"--", Child}, OwnedExit::BadArguments},
        {"empty parent exe", {L"--run-owned", L"--parent", ParentId, L"--parent-exe", L"", L"--", Child}, OwnedExit::BadArguments},
        {"child is a directory", {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, L"--", Folder.Path()}, OwnedExit::BadArguments},
        {"child does not exist", {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, L"--", Folder / L"none.exe"}, OwnedExit::BadArguments},
        {"child command line of 32767 characters", OwnedArguments(), OwnedExit::BadArguments, TailOf32767},
        {"child command line of 32766 characters", OwnedArguments(), 0, TailOf32766},
    };
    for (const FCase& Case : Cases)
    {
        const FOwnerResult Result = RunOwner(Case.Arguments, EStandardError::Pipe, {}, Case.RawTail);
        EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(Case.ExitCode)) << Case.Name;
        EXPECT_EQ(Result.Error, "") << Case.Name;
        EXPECT_EQ(Result.Output, "") << Case.Name;
        EXPECT_EQ(ChildWasStarted(), Case.ExitCode == 0) << Case.Name;
        // A record left behind would make the next case look as if its child had run.
        DeleteFileW(RecordPath.c_str());
    }
    EXPECT_FALSE(Parent.HasEnded());
}

TEST_F(OwnedChildMode, ReportsFailuresOnStandardErrorOnlyWhenThereIsOne)
{
    FProcess EndedParent = StartProgram(L"OwnerTestParent.exe", {L"0"});
    // The process must be gone before an owner is given its id, or the case would test a living
    // parent.
    ASSERT_TRUE(EndedParent.HasEnded(20000));
    // The file exists, so it gets past the check that refuses a missing child as a bad argument
    // and fails only when it is to be started.
    const std::wstring NotAProgram = Folder / L"notes.txt";
    WriteTextFile(NotAProgram, "not a program");

    struct FCase
    {
        const char* Name;
        std::vector<std::wstring> Arguments;
        int ExitCode;
        const char* Message;
    };
    // 4000000000 has ten digits and fits a DWORD, whose largest value is 4294967295, so it is
    // accepted as an id and fails only when the process is looked up.
    const FCase Cases[] = {
        {"10-digit id of no process",
         {L"--run-owned", L"--parent", L"4000000000", L"--parent-exe", ParentExe, L"--", Child},
         OwnedExit::ParentUnavailable,
         MessageParentUnavailable},
        {"parent runs another program",
         {L"--run-owned", L"--parent", ParentId, L"--parent-exe", Child, L"--", Child},
         OwnedExit::ParentUnavailable,
         MessageParentDiffers},
        {"parent has already ended",
         {L"--run-owned", L"--parent", std::to_wstring(EndedParent.Id), L"--parent-exe", ParentExe, L"--", Child},
         OwnedExit::ParentUnavailable,
         MessageParentDiffers},
        {"child is not a program",
         {L"--run-owned", L"--parent", ParentId, L"--parent-exe", ParentExe, L"--", NotAProgram},
         OwnedExit::ChildNotStarted,
         MessageChildNotStarted},
    };
    // The ended parent's id is free again, and the system may give it to the owner itself, which
    // then refuses its own id as a parent: such a run does not test the case, so it is made again.
    const auto RunNamingAnotherProcess = [&EndedParent](const std::vector<std::wstring>& Arguments, EStandardError StandardError) {
        FOwnerResult Result = RunOwner(Arguments, StandardError);
        // At most six runs in total; after that the last result is returned as it is.
        for (int Attempt = 0; Attempt < 5 && Result.ProcessId == EndedParent.Id; ++Attempt)
        {
            Result = RunOwner(Arguments, StandardError);
        }
        return Result;
    };
    for (const FCase& Case : Cases)
    {
        const FOwnerResult WithError = RunNamingAnotherProcess(Case.Arguments, EStandardError::Pipe);
        EXPECT_EQ(WithError.ExitCode, static_cast<DWORD>(Case.ExitCode)) << Case.Name;
        EXPECT_EQ(WithError.Error, Line(Case.Message)) << Case.Name;
        EXPECT_EQ(WithError.Output, "") << Case.Name;

        // With no standard error there is no text to compare, so the exit code alone has to tell
        // the failure.
        const FOwnerResult WithoutError = RunNamingAnotherProcess(Case.Arguments, EStandardError::None);
        EXPECT_EQ(WithoutError.ExitCode, static_cast<DWORD>(Case.ExitCode)) << Case.Name << " without standard error";
        EXPECT_EQ(WithoutError.Output, "") << Case.Name << " without standard error";
    }
    EXPECT_FALSE(ChildWasStarted());
}

TEST_F(OwnedChildMode, PassesArgumentsHandlesAndExitCodeThrough)
{
    struct FCase
    {
        const char* Name;
        std::vector<std::wstring> ChildArguments;
        std::wstring ExitCode;
    };
    // `C:\dir\` ends in a backslash that would escape the closing quote unless it is doubled, and
    // the empty argument vanishes unless it is quoted. 3221225477 is above the largest int, so it
    // shows that the exit code keeps its full 32 bits.
    const FCase Cases[] = {
        {"shortest form", {}, L"0"},
        {"arguments that need quoting", {L"plain", L"two words", L"say \"hi\"", L"C:\\dir\\", L"", L"a\\\\\"b"}, L"3"},
        {"large exit code", {L"x"}, L"3221225477"},
    };
    FScopedVariable Says(L"OWNER_TEST_STDERR", L"child says hello\n");
    for (const FCase& Case : Cases)
    {
        FScopedVariable Exit(L"OWNER_TEST_EXIT", Case.ExitCode);
        const FOwnerResult Result = RunOwner(OwnedArguments(Case.ChildArguments));
        EXPECT_EQ(Result.ExitCode, std::wcstoul(Case.ExitCode.c_str(), nullptr, 10)) << Case.Name;
        // The child writes to the standard error it was given, which is the owner's.
        EXPECT_EQ(Result.Error, "child says hello\n") << Case.Name;

        const std::vector<std::wstring> Fields = ReadRecord(RecordPath);
        // The record holds the child's id, an empty grandchild field and the child's path before
        // the arguments, so the second case gives 3 + 6 = 9 fields. The assertion also guards the
        // indexing below.
        ASSERT_EQ(Fields.size(), 3 + Case.ChildArguments.size()) << Case.Name;
        EXPECT_EQ(Fields[2], Child) << Case.Name;
        for (size_t Index = 0; Index < Case.ChildArguments.size(); ++Index)
        {
            EXPECT_EQ(Narrow(Fields[3 + Index]), Narrow(Case.ChildArguments[Index])) << Case.Name << " argument " << Index;
        }
        DeleteFileW(RecordPath.c_str());
    }
    EXPECT_FALSE(Parent.HasEnded());
}

TEST_F(OwnedChildMode, EndsTheWholeTreeWhenTheParentEnds)
{
    FScopedVariable Grandchild(L"OWNER_TEST_GRANDCHILD", L"1");
    // Child and grandchild would each live for about a minute on their own, so ending within the
    // ten seconds allowed below shows that they were ended.
    FScopedVariable Sleep(L"OWNER_TEST_SLEEP_MS", L"60000");
    FOwnerRun Owner(OwnedArguments(), EStandardError::Pipe);
    ASSERT_TRUE(Owner.Started());

    const std::vector<std::wstring> Fields = WaitForRecord(Recorded, RecordPath);
    ASSERT_GE(Fields.size(), 2u);
    // Both processes are watched while they still run; once they have ended, their ids could no
    // longer be relied on to find them.
    FProcess ChildProcess = WatchProcess(std::wcstoul(Fields[0].c_str(), nullptr, 10));
    FProcess GrandchildProcess = WatchProcess(std::wcstoul(Fields[1].c_str(), nullptr, 10));
    ASSERT_NE(ChildProcess.Id, 0u);
    ASSERT_NE(GrandchildProcess.Id, 0u);
    EXPECT_FALSE(Owner.HasEnded());

    Parent.End();

    const FOwnerResult Result = Owner.Finish();
    EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(OwnedExit::ParentEnded));
    // The end of the parent is told by the exit code only, without a message.
    EXPECT_EQ(Result.Error, "");
    EXPECT_TRUE(ChildProcess.HasEnded(10000));
    EXPECT_TRUE(GrandchildProcess.HasEnded(10000));
}

TEST_F(OwnedChildMode, EndsWhatTheChildLeftBehind)
{
    FScopedVariable Grandchild(L"OWNER_TEST_GRANDCHILD", L"1");
    FScopedVariable Exit(L"OWNER_TEST_EXIT", L"3");
    // The child ends only once the test watches its grandchild.
    const FStandInEvent Hold(L"OWNER_TEST_HOLD");
    // The event has to exist by now: a child that cannot open it by name skips the wait and exits
    // at once.
    FOwnerRun Owner(OwnedArguments(), EStandardError::Pipe);
    ASSERT_TRUE(Owner.Started());

    const std::vector<std::wstring> Fields = WaitForRecord(Recorded, RecordPath);
    ASSERT_GE(Fields.size(), 2u);
    FProcess GrandchildProcess = WatchProcess(std::wcstoul(Fields[1].c_str(), nullptr, 10));
    ASSERT_NE(GrandchildProcess.Id, 0u);
    Hold.Set();

    const FOwnerResult Result = Owner.Finish();
    // The child's own exit code comes through although the grandchild still had to be ended.
    EXPECT_EQ(Result.ExitCode, 3u);
    EXPECT_TRUE(GrandchildProcess.HasEnded(10000));
    EXPECT_FALSE(Parent.HasEnded());
}

TEST_F(OwnedChildMode, ReportsJobFailures)
{
    const FOwnedChildSystem& System = GetSystemJobCalls();
    struct FCase
    {
        const char* Name;
        FOwnedChildSystem Calls;
        int ExitCode;
        const char* Message;
        // Whether a process was created at all, which is not what ChildWasStarted tells: in the
        // last two cases the process exists but never gets to write its record.
        bool bChildStarted;
    };
    // Each case replaces one of the four calls and keeps the system's other three, so the failure
    // comes from a known step. The first two fail before there is a child.
    const FCase Cases[] = {
        {"job not created", {FailCreateJob, System.SetJobLimits, System.AssignToJob, System.ResumeChild}, OwnedExit::ScopeNotCreated, MessageScopeNotCreated, false},
        {"kill-on-close refused", {System.CreateJob, FailSetLimits, System.AssignToJob, System.ResumeChild}, OwnedExit::ScopeNotCreated, MessageScopeNotCreated, false},
        {"child not put into the job", {System.CreateJob, System.SetJobLimits, FailAssign, System.ResumeChild}, OwnedExit::TreeNotOwned, MessageTreeNotOwned, true},
        {"child not resumed", {System.CreateJob, System.SetJobLimits, System.AssignToJob, FailResume}, OwnedExit::TreeNotOwned, MessageTreeNotOwned, true},
    };
    const std::vector<std::wstring> Arguments = OwnedArguments();
    // Index 0 is the program's name, as in a real command line. The other pointers refer to the
    // strings in Arguments, which must stay unchanged while they are in use.
    std::vector<const wchar_t*> Pointers = {L"owner"};
    for (const std::wstring& Argument : Arguments)
    {
        Pointers.push_back(Argument.c_str());
    }
    for (const FCase& Case : Cases)
    {
        // The first two cases never set this, and a value kept from an earlier case would be a
        // handle that FailedChild has already closed.
        GFailedChild = nullptr;
        FCapturedError Error;
        EXPECT_EQ(RunOwnedChild(static_cast<int>(Pointers.size()), Pointers.data(), Case.Calls), Case.ExitCode) << Case.Name;
        EXPECT_EQ(Error.Text(), Line(Case.Message)) << Case.Name;

        // Takes over the handle that the failing call stored and closes it at the end of this
        // round.
        FHandle FailedChild(GFailedChild);
        EXPECT_EQ(FailedChild.Get() != nullptr, Case.bChildStarted) << Case.Name;
        if (FailedChild.Get() != nullptr)
        {
            // Ended by the owner before it ran any of its code.
            DWORD ExitCode = 0;
            EXPECT_EQ(WaitForSingleObject(FailedChild.Get(), 10000), WAIT_OBJECT_0) << Case.Name;
            EXPECT_TRUE(GetExitCodeProcess(FailedChild.Get(), &ExitCode)) << Case.Name;
            EXPECT_EQ(ExitCode, static_cast<DWORD>(OwnedExit::TreeNotOwned)) << Case.Name;
        }
    }
    EXPECT_FALSE(ChildWasStarted());
}

TEST_F(OwnedChildMode, RefusesItsOwnProcessAsParent)
{
    // In this test the owner runs inside the test process, so the current id is the owner's own.
    // The image path is given to match as well, which leaves the identity of the process as the
    // reason for refusal.
    const std::wstring OwnId = std::to_wstring(GetCurrentProcessId());
    const std::wstring Self = BuiltProgram(L"QuorvelProcessOwnerTests.exe");
    const wchar_t* Arguments[] = {L"owner", L"--run-owned", L"--parent", OwnId.c_str(), L"--parent-exe", Self.c_str(), L"--", Child.c_str()};

    EXPECT_EQ(RunOwnedChild(8, Arguments), OwnedExit::BadArguments);
    EXPECT_FALSE(ChildWasStarted());
}

TEST(OwnedChildWait, ReportsTheChildWheneverItHasEnded)
{
    struct FCase
    {
        const char* Name;
        const wchar_t* ParentSleep;
        const wchar_t* ChildSleep;
        int Result;
    };
    // Both ended before the wait: the parent's handle comes first, yet the child's result counts.
    const FCase Cases[] = {
        {"both ended", L"0", L"0", 9},
        {"only the child ended", L"60000", L"0", 9},
        {"only the parent ended", L"0", L"60000", OwnedExit::ParentEnded},
    };
    for (const FCase& Case : Cases)
    {
        FScopedVariable Exit(L"OWNER_TEST_EXIT", L"9");
        FScopedVariable Sleep(L"OWNER_TEST_SLEEP_MS", Case.ChildSleep);
        FProcess Parent = StartProgram(L"OwnerTestParent.exe", {Case.ParentSleep});
        FProcess Child = StartProgram(L"OwnerTestChild.exe", {});
        ASSERT_NE(Parent.Id, 0u) << Case.Name;
        ASSERT_NE(Child.Id, 0u) << Case.Name;
        // Waits for whichever process has a sleep of "0", so that the state named by the case is
        // reached before the call under test. Only the first character is looked at, so a longer
        // sleep must not be written with a leading zero.
        for (const FProcess* Process : {&Parent, &Child})
        {
            if (Process == &Parent ? Case.ParentSleep[0] == L'0' : Case.ChildSleep[0] == L'0')
            {
                ASSERT_TRUE(Process->HasEnded(20000)) << Case.Name;
            }
        }
        EXPECT_EQ(WaitForChildOrParent(Parent.Handle.Get(), Child.Handle.Get()), Case.Result) << Case.Name;
    }
}
