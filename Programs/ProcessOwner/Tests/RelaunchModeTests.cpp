/*
 * Runs the owner's relaunch mode against an old game that stays alive until a test ends it, and
 * checks exit codes, output and what the new game recorded. The fixture starts the old game and
 * publishes the record path and event name in the environment before any owner is started. A file
 * at RecordPath is the sign that a new game ran. Most cases go through the real owner program; two
 * tests call ReadRelaunchOptions and RunRelaunch in the test process, where they can choose the
 * wait and know the process id beforehand.
 */
#include "RelaunchMode.h"

#include "OwnerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OwnerTest;
using QuorvelOwner::RelaunchExit::BadArguments;
using QuorvelOwner::RelaunchExit::BadProfile;
using QuorvelOwner::RelaunchExit::GameNotStarted;
using QuorvelOwner::RelaunchExit::ParentImageMismatch;
using QuorvelOwner::RelaunchExit::ParentStillRunning;
using QuorvelOwner::RelaunchExit::ParentUnavailable;
using QuorvelOwner::RelaunchExit::Started;

namespace
{
// A well-formed profile name: 16 hex digits four times make 64 lower-case digits, followed by the
// extension.
const std::wstring ProfileName = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.json";

// An old game that runs until the test ends it, and the record its successor would write.
class RelaunchMode : public ::testing::Test
{
protected:
    // The order of these members matters. Folder comes first because RecordPath is built from it,
    // and ParentId follows OldGame because it needs its id. Destruction runs backwards, so the old
    // game has ended before the folder is removed.
    FTempFolder Folder;
    const std::wstring Game = BuiltProgram(L"OwnerTestGame.exe");
    const std::wstring OtherProgram = BuiltProgram(L"OwnerTestParent.exe");
    const std::wstring RecordPath = Folder / L"game-record";
    FScopedVariable Record{L"OWNER_TEST_RECORD", RecordPath};
    FStandInEvent Recorded{L"OWNER_TEST_RECORDED"};
    FProcess OldGame = StartProgram(L"OwnerTestGame.exe", {L"--sleep", L"600000"});
    const std::wstring ParentId = std::to_wstring(OldGame.Id);

    // Id 0 means that StartProgram failed. A fatal failure here keeps the test body from running
    // with a parent that does not exist.
    void SetUp() override { ASSERT_NE(OldGame.Id, 0u); }

    // Looks only for the file, so a record left from an earlier round would count as a new start;
    // a test that starts several games has to delete it in between.
    bool GameWasStarted() const { return GetFileAttributesW(RecordPath.c_str()) != INVALID_FILE_ATTRIBUTES; }
};
} // namespace

// Limits are tried from both sides. "C:\" plus 29997 characters makes 30000 and is refused, while
// 29996 makes 29999 and passes; "/Game" has 5 characters, "/Game/" the required 6; 4294967296 is
// one more than 32 bits hold. Options that pass end in ParentImageMismatch, because OldGame runs
// OwnerTestGame.exe and OtherProgram is another file, so no case has to wait for the parent to
// end. A quote in the URL matters because the URL is placed between quotes on the game's command
// line.
TEST_F(RelaunchMode, ChecksItsOptionsAndTheParent)
{
    struct FCase
    {
        const char* Name;
        std::vector<std::wstring> Arguments;
        int ExitCode;
    };
    // A parent that runs another program than --exe gives 4, which shows that the options passed.
    const FCase Cases[] = {
        {"no arguments", {}, BadArguments},
        {"parent as the last argument", {L"--exe", OtherProgram, L"--parent"}, BadArguments},
        {"parent zero", {L"--parent", L"0", L"--exe", OtherProgram}, BadArguments},
        {"parent with a letter", {L"--parent", ParentId + L"a", L"--exe", OtherProgram}, BadArguments},
        {"parent beyond 32 bits", {L"--parent", L"4294967296", L"--exe", OtherProgram}, BadArguments},
        {"no exe", {L"--parent", ParentId}, BadArguments},
        {"exe of 30000 characters", {L"--parent", ParentId, L"--exe", L"C:\\" + std::wstring(29997, L'a')}, BadArguments},
        {"exe of 29999 characters", {L"--parent", ParentId, L"--exe", L"C:\\" + std::wstring(29996, L'a')}, ParentImageMismatch},
        {"exe with a quote", {L"--parent", ParentId, L"--exe", L"C:\\ga\"me.exe"}, BadArguments},
        {"profile of 30000 characters", {L"--parent", ParentId, L"--exe", OtherProgram, L"--profile", std::wstring(30000, L'a')}, BadArguments},
        {"profile of 29999 characters", {L"--parent", ParentId, L"--exe", OtherProgram, L"--profile", std::wstring(29999, L'a')}, ParentImageMismatch},
        {"profile with a line feed", {L"--parent", ParentId, L"--exe", OtherProgram, L"--profile", L"a\nb.json"}, BadArguments},
        {"url in lower case", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/game/Maps/Arena"}, BadArguments},
        {"url with ..", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/../Secret"}, BadArguments},
        {"url with a space", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/Maps/A B"}, BadArguments},
        {"url with a tab", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/Maps/A\tB"}, BadArguments},
        {"url with a backslash", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/Maps\\Arena"}, BadArguments},
        {"url with a quote", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/A\" -x \"B"}, BadArguments},
        {"url under 6 characters", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game"}, BadArguments},
        {"shortest url", {L"--parent", ParentId, L"--exe", OtherProgram, L"--startup-url", L"/Game/"}, ParentImageMismatch},
        {"dedicated 0", {L"--parent", ParentId, L"--exe", OtherProgram, L"--dedicated", L"0"}, BadArguments},
        {"dedicated true", {L"--parent", ParentId, L"--exe", OtherProgram, L"--dedicated", L"true"}, BadArguments},
        {"dedicated 1", {L"--parent", ParentId, L"--exe", OtherProgram, L"--dedicated", L"1"}, ParentImageMismatch},
        {"switches in capitals", {L"--PARENT", ParentId, L"--EXE", OtherProgram}, ParentImageMismatch},
        {"run-owned in capitals stays in relaunch mode",
         {L"--RUN-OWNED", L"--parent", ParentId, L"--parent-exe", OtherProgram, L"--", OtherProgram},
         BadArguments},
        {"no such process", {L"--parent", L"4000000000", L"--exe", Game}, ParentUnavailable},
        {"parent runs another program", {L"--parent", ParentId, L"--exe", OtherProgram}, ParentImageMismatch},
    };
    for (const FCase& Case : Cases)
    {
        const FOwnerResult Result = RunOwner(Case.Arguments);
        EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(Case.ExitCode)) << Case.Name;
        // A refusal is told by the exit code alone, so both pipes have to stay empty.
        EXPECT_EQ(Result.Error, "") << Case.Name;
        EXPECT_EQ(Result.Output, "") << Case.Name;
    }
    // A refused relaunch must leave the old game running and start no new one.
    EXPECT_FALSE(OldGame.HasEnded());
    EXPECT_FALSE(GameWasStarted());
}

// Each file name departs from the accepted form in one point, and the files really exist, so a
// refusal comes from the name and not from a missing file. The --exe given is the program the
// parent runs, which rules out ParentImageMismatch as the result.
TEST_F(RelaunchMode, RefusesWhatIsNotASessionProfile)
{
    const std::wstring Upper = L"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF.json";
    const std::wstring Short = std::wstring(63, L'a') + L".json";
    const std::wstring Long = std::wstring(65, L'a') + L".json";
    // 63 times "a" plus "g" keeps the length at 64, so the letter is the only thing wrong.
    const std::wstring NotHex = std::wstring(63, L'a') + L"g.json";
    const std::wstring UpperExtension = std::wstring(64, L'a') + L".JSON";
    for (const std::wstring& Name : {Upper, Short, Long, NotHex, UpperExtension})
    {
        WriteTextFile(Folder / Name, "{}");
    }
    // Names compare without case on Windows, so the directory's name differs from every file's.
    const std::wstring DirectoryName = std::wstring(64, L'c') + L".json";
    ASSERT_TRUE(CreateDirectoryW((Folder / DirectoryName).c_str(), nullptr));

    struct FCase
    {
        const char* Name;
        std::wstring Profile;
    };
    // The last two names are well formed and are refused for what lies there: nothing under the
    // "b" name, a directory under the "c" name.
    const FCase Cases[] = {
        {"upper-case digits", Folder / Upper},
        {"63 digits", Folder / Short},
        {"65 digits", Folder / Long},
        {"a letter beyond f", Folder / NotHex},
        {"upper-case extension", Folder / UpperExtension},
        {"no such file", Folder / (std::wstring(64, L'b') + L".json")},
        {"a directory", Folder / DirectoryName},
    };
    for (const FCase& Case : Cases)
    {
        const FOwnerResult Result = RunOwner({L"--parent", ParentId, L"--exe", Game, L"--profile", Case.Profile});
        EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(BadProfile)) << Case.Name;
    }
    // The parent still runs, so the profile was refused without waiting for it to end.
    EXPECT_FALSE(OldGame.HasEnded());
    EXPECT_FALSE(GameWasStarted());
}

TEST_F(RelaunchMode, StartsTheGameOnceTheParentHasEnded)
{
    ASSERT_TRUE(CreateDirectoryW((Folder / L"Profiles").c_str(), nullptr));
    // The same name is written in two folders: the relative profile resolves to this one through
    // the owner's working directory, the one with forward slashes to the copy in Profiles.
    WriteTextFile(Folder / ProfileName, "{}");
    WriteTextFile(Folder / (L"Profiles\\" + ProfileName), "{}");
    const std::wstring GameFolder = Game.substr(0, Game.find_last_of(L'\\'));

    struct FCase
    {
        const char* Name;
        std::vector<std::wstring> Options;
        std::wstring WorkingDirectory;
        // What the new game should see. The order is fixed as program, URL, -server, profile,
        // whatever the order of the options: the last case passes --profile before --exe and still
        // expects the program first. Paths are expected in absolute form with backslashes, and
        // "--dedicated 1" turns into -server.
        std::wstring CommandLine;
    };
    const FCase Cases[] = {
        {"every option, relative profile",
         {L"--exe", Game, L"--startup-url", L"/Game/Maps/Arena", L"--dedicated", L"1", L"--profile", ProfileName},
         Folder.Path(),
         L"\"" + Game + L"\" \"/Game/Maps/Arena\" -server -QuorvelSessionProfile=\"" + (Folder / ProfileName) + L"\""},
        {"relative exe alone", {L"--exe", L"OwnerTestGame.exe"}, GameFolder, L"\"" + Game + L"\""},
        {"profile with forward slashes",
         {L"--profile", Folder.Path() + L"/Profiles/" + ProfileName, L"--exe", Game},
         {},
         L"\"" + Game + L"\" -QuorvelSessionProfile=\"" + (Folder / L"Profiles\\") + ProfileName + L"\""},
    };
    for (const FCase& Case : Cases)
    {
        // Each round ends its parent, so it starts one of its own and leaves the fixture's OldGame
        // alone.
        FProcess Parent = StartProgram(L"OwnerTestGame.exe", {L"--sleep", L"600000"});
        // Has to be set before the owner starts, since a process receives its environment when it
        // is created.
        const FScopedVariable Old(L"OWNER_TEST_OLD_GAME", std::to_wstring(Parent.Id));
        std::vector<std::wstring> Arguments = {L"--parent", std::to_wstring(Parent.Id)};
        Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
        FOwnerRun Owner(Arguments, EStandardError::Pipe, Case.WorkingDirectory);
        ASSERT_TRUE(Owner.Started()) << Case.Name;

        // The owner waits for the parent and starts nothing before it has ended: the new game
        // records that the old one had ended when it started.
        EXPECT_FALSE(Owner.HasEnded()) << Case.Name;
        EXPECT_FALSE(GameWasStarted()) << Case.Name;
        // End returns after waiting for the process to be gone, which is what releases the owner
        // from its wait.
        Parent.End();

        const FOwnerResult Result = Owner.Finish();
        EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(Started)) << Case.Name;
        EXPECT_EQ(Result.Error, "") << Case.Name;
        // The owner can end before the new game has written its record, so the test waits for the
        // event and not just for the owner. If the event never comes, the list is empty and the
        // size check below stops the test before any field is read.
        const std::vector<std::wstring> Record = WaitForRecord(Recorded, RecordPath);
        ASSERT_EQ(Record.size(), 3u) << Case.Name;
        EXPECT_EQ(Narrow(Record[0]), Narrow(Case.CommandLine)) << Case.Name;
        EXPECT_EQ(Narrow(Record[1]), Narrow(GameFolder)) << Case.Name;
        EXPECT_EQ(Narrow(Record[2]), "ended") << Case.Name;
        // Without this the next round would find the old record and take it for a game started too
        // early. The event needs no such step, as the wait has already reset it.
        DeleteFileW(RecordPath.c_str());
    }
}

TEST_F(RelaunchMode, GivesUpOnAParentThatOutlivesTheWait)
{
    // Laid out like the arguments of a main function: the program name comes first and is included
    // in the count of 5.
    const wchar_t* Arguments[] = {L"owner", L"--parent", ParentId.c_str(), L"--exe", Game.c_str()};
    const QuorvelOwner::FRelaunchOptions Options = QuorvelOwner::ReadRelaunchOptions(5, Arguments);

    // A wait of nothing finds the parent still running, as the full wait would at its end.
    EXPECT_EQ(QuorvelOwner::RunRelaunch(Options, 0), ParentStillRunning);
    EXPECT_FALSE(GameWasStarted());
    EXPECT_FALSE(OldGame.HasEnded());
}

TEST_F(RelaunchMode, RefusesItsOwnProcessAsParent)
{
    const std::wstring OwnId = std::to_wstring(GetCurrentProcessId());
    // Names the program this very process runs, so the image comparison has no reason to refuse it
    // and the expected BadArguments must come from the process id. The test executable has to keep
    // this file name for that to hold.
    const std::wstring Self = BuiltProgram(L"QuorvelProcessOwnerTests.exe");
    const wchar_t* Arguments[] = {L"owner", L"--parent", OwnId.c_str(), L"--exe", Self.c_str()};

    EXPECT_EQ(QuorvelOwner::RunRelaunch(QuorvelOwner::ReadRelaunchOptions(5, Arguments), 0), BadArguments);
}

TEST_F(RelaunchMode, ReportsAGameThatCannotBeStarted)
{
    // The game's file goes away while it runs, so the relaunch finds nothing to start.
    const std::wstring Copy = Folder / L"Game.exe";
    // Works on a copy in the temporary folder, so that the shared OwnerTestGame.exe stays in place
    // for other tests.
    ASSERT_TRUE(CopyFileW(Game.c_str(), Copy.c_str(), FALSE));
    FHandle CopyProcess;
    DWORD CopyId = 0;
    {
        // StartProgram only starts programs from the test's own folder, so the copy is started by
        // hand. The quotes keep a folder name with spaces in one argument.
        std::wstring CommandLine = L"\"" + Copy + L"\" --sleep 60000";
        STARTUPINFOW Startup{};
        Startup.cb = sizeof(Startup);
        PROCESS_INFORMATION Process{};
        ASSERT_TRUE(CreateProcessW(Copy.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &Startup, &Process));
        CloseHandle(Process.hThread);
        CopyProcess = FHandle(Process.hProcess);
        CopyId = Process.dwProcessId;
    }
    // Windows does not delete the file of a running program but lets it be renamed, so moving it
    // is the way to leave nothing at the path in Copy.
    ASSERT_TRUE(MoveFileW(Copy.c_str(), (Folder / L"Moved.exe").c_str()));

    FOwnerRun Owner({L"--parent", std::to_wstring(CopyId), L"--exe", Copy}, EStandardError::Pipe);
    EXPECT_FALSE(Owner.HasEnded());
    TerminateProcess(CopyProcess.Get(), 0);
    // Termination is not immediate. The process has to be gone before the test ends as well, or
    // Moved.exe could not be deleted with the folder.
    ASSERT_EQ(WaitForSingleObject(CopyProcess.Get(), StandInStateLimitMilliseconds), WAIT_OBJECT_0);

    const FOwnerResult Result = Owner.Finish();
    // This code lies behind the parent checks and the wait: the owner accepted the parent, saw it
    // end and then found no file to start.
    EXPECT_EQ(Result.ExitCode, static_cast<DWORD>(GameNotStarted));
    EXPECT_EQ(Result.Error, "");
}
