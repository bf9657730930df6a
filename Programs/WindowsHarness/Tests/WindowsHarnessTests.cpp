// Checks that the Windows leg behaves as Windows promises for the facilities the programs rely on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace
{
std::wstring SiblingPath(const wchar_t* FileName)
{
    wchar_t Buffer[MAX_PATH];
    const DWORD Length = GetModuleFileNameW(nullptr, Buffer, MAX_PATH);
    std::wstring Path(Buffer, Length);
    // Adding 1 keeps the separator, so FileName can follow directly. Without any separator, npos +
    // 1 wraps to 0 and FileName stands alone.
    return Path.substr(0, Path.find_last_of(L"\\/") + 1) + FileName;
}

struct FHandle
{
    // Open to the tests so that one can close the handle early; it then has to set this to null,
    // or the destructor would close it a second time.
    HANDLE Value = nullptr;
    explicit FHandle(HANDLE InValue) : Value(InValue) {}
    ~FHandle()
    {
        if (Value != nullptr && Value != INVALID_HANDLE_VALUE)
        {
            CloseHandle(Value);
        }
    }
    FHandle(const FHandle&) = delete;
    FHandle& operator=(const FHandle&) = delete;
};
} // namespace

TEST(WindowsHarness, SecondCreatorOfLocalEventSeesAlreadyExists)
{
    const std::wstring Name = L"Local\\Quorvel.Harness." + std::to_wstring(GetCurrentProcessId());

    // Clears any older error, so that the 0 expected below belongs to the first creation.
    SetLastError(0);
    FHandle First(CreateEventW(nullptr, TRUE, FALSE, Name.c_str()));
    ASSERT_NE(First.Value, nullptr);
    EXPECT_EQ(GetLastError(), 0u);

    // The second creator gets a valid handle too, so the last error is the only thing that tells
    // it that the event was already there.
    FHandle Second(CreateEventW(nullptr, TRUE, FALSE, Name.c_str()));
    ASSERT_NE(Second.Value, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // Both handles name one event: signalling through one is seen through the other.
    ASSERT_TRUE(SetEvent(First.Value));
    EXPECT_EQ(WaitForSingleObject(Second.Value, 0), WAIT_OBJECT_0);
}

TEST(WindowsHarness, ClosingKillOnCloseJobEndsItsProcess)
{
    FHandle Job(CreateJobObjectW(nullptr, nullptr));
    ASSERT_NE(Job.Value, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
    // The job accepts this flag only through the extended structure, though the field sits in its
    // basic part.
    Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ASSERT_TRUE(SetInformationJobObject(Job.Value, JobObjectExtendedLimitInformation, &Limits, sizeof(Limits)));

    std::wstring CommandLine = L"\"" + SiblingPath(L"QuorvelHarnessSleeper.exe") + L"\" 60000";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Process{};
    // Started suspended, so the child runs no code before it belongs to the job.
    ASSERT_TRUE(CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &Startup, &Process))
        << "CreateProcess failed with " << GetLastError();
    FHandle ProcessHandle(Process.hProcess);
    FHandle ThreadHandle(Process.hThread);

    ASSERT_TRUE(AssignProcessToJobObject(Job.Value, Process.hProcess));
    ASSERT_NE(ResumeThread(Process.hThread), static_cast<DWORD>(-1));
    // A wait of 0 only polls: a timeout means that the child is still alive.
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended on its own";

    // This is the only handle to the job, and the child inherited none, so closing it closes the
    // job and triggers the limit.
    CloseHandle(Job.Value);
    Job.Value = nullptr;
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, 10000), WAIT_OBJECT_0) << "closing the job left the child running";
}
