/*
 * Runs FPlatformProcess against real child processes and checks what comes back: exit codes, pipe
 * text, handles and which processes are left alive. The children are mostly a helper program whose
 * first argument picks its behaviour, such as printing, waiting or leaving a grandchild behind.
 * Steps that depend on another process are either waited for through its handle or polled with
 * WaitUntil, because the two sides run at their own pace. The last two tests start no viewer: they
 * install a hook, look at what it receives, and clear it again.
 */
#include "HAL/PlatformProcess.h"

#include "Helpers/ProcessTestUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ProcessTestUtils;

TEST(PlatformProcess, ExecProcessCollectsOutputErrorsAndExitCode)
{
	// Starts at a value the helper is not asked to return, so the check below proves the call
	// wrote it.
	int32 Code = -1;
	FString StdOut;
	FString StdErr;
	// The number becomes the exit code, and each out: or err: word becomes one line on its own
	// stream, so the two out: words give two lines in order. The accented letter has to survive
	// the conversion on the way into the arguments and again on the way back.
	ASSERT_TRUE(FPlatformProcess::ExecProcess(HelperPath(), TEXT("print 3 out:h\u00e9llo err:oops out:second"), &Code,
		&StdOut, &StdErr));
	EXPECT_EQ(Code, 3);
	EXPECT_EQ(Utf8(StdOut), "h\u00e9llo\nsecond\n");
	EXPECT_EQ(Utf8(StdErr), "oops\n");
}

TEST(PlatformProcess, ExecProcessThatCannotStartReportsCodeOne)
{
	FScratchFolder Scratch;
	// Has to outlive the table: the last row keeps only a raw pointer into this string.
	const FString MissingFolder = F(Scratch.Path + "/missing");
	struct FCase
	{
		const char* Name;
		FString Program;
		const TCHAR* WorkingDirectory;
	};
	const FCase Cases[] = {
		{"missing program", F(Scratch.Path + "/no-such-program"), nullptr},
		{"program not on PATH", TEXT("no-such-program-on-path"), nullptr},
		{"missing working folder", HelperPath(), *MissingFolder},
	};
	for (const FCase& Case : Cases)
	{
		// Any value but 1 will do here, so that the 1 expected below must come from the failed
		// call itself.
		int32 Code = 42;
		FString StdOut = TEXT("stale");
		EXPECT_FALSE(FPlatformProcess::ExecProcess(*Case.Program, TEXT("print 0 out:x"), &Code, &StdOut, nullptr,
			Case.WorkingDirectory)) << Case.Name;
		EXPECT_EQ(Code, 1) << Case.Name;
		// The same start through CreateProc has no exit code to fill in, so the failure shows as
		// an invalid handle.
		EXPECT_FALSE(FPlatformProcess::CreateProc(*Case.Program, TEXT("print 0"), false, true, true, nullptr, 0,
			Case.WorkingDirectory, nullptr).IsValid()) << Case.Name;
	}
}

TEST(PlatformProcess, CreateProcRunsInTheWorkingFolderWithPipedOutput)
{
	FScratchFolder Scratch;
	void* ReadPipe = nullptr;
	void* WritePipe = nullptr;
	// The pipe has to exist before the child, which receives the write end as its output when it
	// is created.
	ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadPipe, WritePipe));
	const FString Folder = F(Scratch.Path);
	uint32 ProcessId = 0;
	FProcHandle Handle = FPlatformProcess::CreateProc(HelperPath(), TEXT("cwd"), false, true, true, &ProcessId, 0,
		*Folder, WritePipe);
	ASSERT_TRUE(Handle.IsValid());
	EXPECT_EQ(ProcessId, FPlatformProcess::GetProcessId(Handle));
	EXPECT_NE(ProcessId, 0u);
	// The helper writes its folder and ends: once it has ended, the whole line is in the pipe.
	FPlatformProcess::WaitForProc(Handle);
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Handle));
	int32 Code = -1;
	ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Handle, &Code));
	EXPECT_EQ(Code, 0);
	const std::string Output = Utf8(FPlatformProcess::ReadPipe(ReadPipe));
	// The child reports its folder with symbolic links resolved, so the expected path is resolved
	// too. Without that, a scratch folder reached through a link would fail the text comparison.
	EXPECT_EQ(Output, std::filesystem::canonical(Scratch.Path).string() + "\n");
	// A drained pipe gives an empty string at once. It must not block, although this process still
	// holds the write end open and no end of file can arrive.
	EXPECT_TRUE(FPlatformProcess::ReadPipe(ReadPipe).IsEmpty());
	FPlatformProcess::ClosePipe(ReadPipe, WritePipe);
	FPlatformProcess::CloseProc(Handle);
	EXPECT_FALSE(Handle.IsValid());
}

TEST(PlatformProcess, ReturnCodeOnlyOnceEnded)
{
	FProcHandle Quick = FPlatformProcess::CreateProc(HelperPath(), TEXT("print 7"), false, true, true, nullptr, 0,
		nullptr, nullptr);
	ASSERT_TRUE(Quick.IsValid());
	FPlatformProcess::WaitForProc(Quick);
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Quick));
	int32 Code = -1;
	ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Quick, &Code));
	EXPECT_EQ(Code, 7);

	FProcHandle Waiting = FPlatformProcess::CreateProc(HelperPath(), TEXT("wait"), false, true, true, nullptr, 0,
		nullptr, nullptr);
	ASSERT_TRUE(Waiting.IsValid());
	EXPECT_TRUE(FPlatformProcess::IsProcRunning(Waiting));
	// A running process has no exit code yet, which the call reports by returning false.
	EXPECT_FALSE(FPlatformProcess::GetProcReturnCode(Waiting, &Code));
	EXPECT_FALSE(FPlatformProcess::WaitForProcWithTimeout(Waiting, 0.0)) << "a zero time-out answers at once";
	FPlatformProcess::TerminateProc(Waiting);
	// The kill takes effect asynchronously, so the process has to be waited for before its code
	// can be read.
	ASSERT_TRUE(FPlatformProcess::WaitForProcWithTimeout(Waiting, 10.0));
	ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Waiting, &Code));
	// Death by a signal is reported as shells do it, 128 plus the signal number: SIGKILL is 9,
	// which gives 137.
	EXPECT_EQ(Code, 128 + SIGKILL);
}

TEST(PlatformProcess, TreeKillLeavesNoGrandchild)
{
	struct FCase
	{
		const char* Name;
		const char* Mode;
		bool bKillTree;
		bool bGrandchildSurvives;
	};
	// "tree-exit": the child has already ended and its grandchild lost its parent.
	const FCase Cases[] = {
		{"child running, tree", "tree", true, false},
		{"child ended, tree", "tree-exit", true, false},
		{"child running, child only", "tree", false, true},
	};
	for (const FCase& Case : Cases)
	{
		FScratchFolder Scratch;
		const std::string PidFile = Scratch.Path + "/grandchild.pid";
		// The temporary string made by F lives until the end of this full statement, so the
		// pointer stays valid for the whole call.
		FProcHandle Handle = FPlatformProcess::CreateProc(HelperPath(), *F(std::string(Case.Mode) + " " + PidFile), false,
			true, true, nullptr, 0, nullptr, nullptr);
		ASSERT_TRUE(Handle.IsValid()) << Case.Name;
		// The file is the signal that the grandchild exists; killing earlier could hit the child
		// before it had started one.
		ASSERT_TRUE(WaitUntil([&]() { return std::filesystem::exists(PidFile); })) << Case.Name;
		const int Grandchild = ReadPidFile(PidFile);
		ASSERT_GT(Grandchild, 0) << Case.Name;
		// Proves the grandchild was alive beforehand, so that its absence later can be put down to
		// the kill.
		EXPECT_FALSE(ProcessIsGone(Grandchild)) << Case.Name;

		FPlatformProcess::TerminateProc(Handle, Case.bKillTree);
		EXPECT_TRUE(FPlatformProcess::WaitForProcWithTimeout(Handle, 10.0)) << Case.Name;
		if (Case.bGrandchildSurvives)
		{
			EXPECT_FALSE(ProcessIsGone(Grandchild)) << Case.Name;
			// The survivor is not reachable through the handle, so it is ended by its id to keep
			// it from outliving the test.
			kill(Grandchild, SIGKILL);
		}
		else
		{
			// Polled because the grandchild is not a direct child of this process and cannot be
			// waited for through a handle.
			EXPECT_TRUE(WaitUntil([&]() { return ProcessIsGone(Grandchild); })) << Case.Name;
		}
	}
}

TEST(PlatformProcess, DetachedChildIsCollectedAfterClose)
{
	uint32 ProcessId = 0;
	FProcHandle Handle = FPlatformProcess::CreateProc(HelperPath(), TEXT("wait"), true, false, false, &ProcessId, 0,
		nullptr, nullptr);
	ASSERT_TRUE(Handle.IsValid());
	const pid_t Pid = static_cast<pid_t>(ProcessId);
	// A process that leads its own session has a session id equal to its process id, which shows
	// that the detached start separated it from ours.
	EXPECT_EQ(getsid(Pid), Pid);
	FPlatformProcess::CloseProc(Handle);
	EXPECT_FALSE(ProcessIsGone(Pid)) << "closing the handle leaves the process running";
	// With the handle closed, the id is the only way left to reach the child. A zombie keeps its
	// /proc entry until it is collected, so the entry vanishing proves more than the process
	// having died.
	kill(Pid, SIGKILL);
	// Nobody holds a handle any more; the child must not stay behind as a zombie of ours.
	EXPECT_TRUE(WaitUntil([&]() { return !std::filesystem::exists("/proc/" + std::to_string(Pid)); }));
}

TEST(PlatformProcess, ReadPipeKeepsACharacterSplitAcrossReads)
{
	void* OutRead = nullptr;
	void* OutWrite = nullptr;
	void* InRead = nullptr;
	void* InWrite = nullptr;
	ASSERT_TRUE(FPlatformProcess::CreatePipe(OutRead, OutWrite));
	// The last argument keeps the write end on our side. If the child held a copy, its input would
	// never end and it would wait forever.
	ASSERT_TRUE(FPlatformProcess::CreatePipe(InRead, InWrite, true));
	FProcHandle Handle = FPlatformProcess::CreateProc(HelperPath(), TEXT("split-char"), false, true, true, nullptr, 0,
		nullptr, OutWrite, InRead);
	ASSERT_TRUE(Handle.IsValid());

	// The child stops after the first byte of a two-byte character until its input ends.
	std::string First;
	// A read may come back empty before the child has written, so the text is gathered over
	// several reads until something arrives.
	EXPECT_TRUE(WaitUntil([&]() { First += Utf8(FPlatformProcess::ReadPipe(OutRead)); return !First.empty(); }));
	// The second character is C3 A9 in UTF-8. With only C3 in the pipe, the read must return "a"
	// alone and hold the odd byte back instead of turning it into a broken character.
	EXPECT_EQ(First, "a");
	// Closing our write end gives the child its end of input, and it then sends the remaining
	// byte.
	FPlatformProcess::ClosePipe(InRead, InWrite);
	ASSERT_TRUE(FPlatformProcess::WaitForProcWithTimeout(Handle, 10.0));
	// The A9 that arrives now is joined to the C3 kept from the earlier read, giving one whole
	// character.
	EXPECT_EQ(Utf8(FPlatformProcess::ReadPipe(OutRead)), "\u00e9\n");
	FPlatformProcess::ClosePipe(OutRead, OutWrite);
}

TEST(PlatformProcess, ExecProcessReturnsWhenALeftoverProcessHoldsTheOutput)
{
	FScratchFolder Scratch;
	const std::string PidFile = Scratch.Path + "/grandchild.pid";
	int32 Code = -1;
	FString StdOut;
	// The child ends at once, but its grandchild still holds the output pipe open, so end of file
	// does not come. The call therefore has to finish on the child's exit and not on the pipe
	// closing.
	EXPECT_TRUE(FPlatformProcess::ExecProcess(HelperPath(), *F("tree-exit " + PidFile), &Code, &StdOut, nullptr));
	EXPECT_EQ(Code, 0);
	const int Grandchild = ReadPidFile(PidFile);
	ASSERT_GT(Grandchild, 0);
	EXPECT_FALSE(ProcessIsGone(Grandchild));
	kill(Grandchild, SIGKILL);
}

TEST(PlatformProcess, RunsAScriptThatNamesItsInterpreter)
{
	FScratchFolder Scratch;
	struct FCase
	{
		const char* Name;
		const char* Content;
		bool bStarts;
	};
	const FCase Cases[] = {
		{"interpreter line", "#!/bin/sh\necho \"$#:$1\"\nexit 6\n", true},
		{"no interpreter line", "echo never\n", false},
	};
	for (const FCase& Case : Cases)
	{
		// Tools keep their Windows file names.
		const std::string Path = Scratch.Path + "/Tool.exe";
		{
			// The inner block closes the stream before the script is started: the text must be on
			// disk, and Linux can refuse to execute a file that is still open for writing.
			std::ofstream Script(Path, std::ios::trunc);
			Script << Case.Content;
		}
		// Both scripts are made executable, so the first line is the only thing that decides
		// whether they start.
		ASSERT_EQ(chmod(Path.c_str(), 0755), 0);
		int32 Code = -1;
		FString StdOut;
		// The quoted text must arrive as one argument: the script prints the count 1 and then "two
		// words". Without an interpreter line the start fails with code 1, and there is no
		// fallback to a shell.
		EXPECT_EQ(FPlatformProcess::ExecProcess(*F(Path), TEXT("\"two words\""), &Code, &StdOut, nullptr), Case.bStarts)
			<< Case.Name;
		EXPECT_EQ(Code, Case.bStarts ? 6 : 1) << Case.Name;
		EXPECT_EQ(Utf8(StdOut), Case.bStarts ? "1:two words\n" : "") << Case.Name;
	}
}

TEST(PlatformProcess, LaunchURLHandsWebAddressesToTheHookAndRefusesOthers)
{
	TArray<FString> Opened;
	FPlatformProcess::SetLaunchURLHook([&Opened](const FString& Address) { Opened.Add(Address); });
	struct FCase
	{
		const TCHAR* Url;
		const TCHAR* Parms;
		const TCHAR* Opens; // null: refused
	};
	// The scheme is matched without regard to case, and parameters are appended after a space. A
	// quote character gets even an https address refused.
	const FCase Cases[] = {
		{TEXT("https://docs.example/docs"), nullptr, TEXT("https://docs.example/docs")},
		{TEXT("HTTP://docs.example/a"), TEXT("b=1"), TEXT("HTTP://docs.example/a b=1")},
		{TEXT("file:///etc/passwd"), nullptr, nullptr},
		{TEXT("/usr/bin/xterm"), nullptr, nullptr},
		{TEXT("https://x\" --evil"), nullptr, nullptr},
		{TEXT(""), nullptr, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// Emptied for each row, so the counts below speak for this address alone.
		Opened.Reset();
		FString Error;
		FPlatformProcess::LaunchURL(Case.Url, Case.Parms, &Error);
		if (Case.Opens != nullptr)
		{
			ASSERT_EQ(Opened.Num(), 1) << TCHAR_TO_UTF8(Case.Url);
			EXPECT_EQ(Opened[0], Case.Opens);
			EXPECT_TRUE(Error.IsEmpty()) << TCHAR_TO_UTF8(*Error);
		}
		else
		{
			EXPECT_EQ(Opened.Num(), 0) << TCHAR_TO_UTF8(Case.Url);
			EXPECT_TRUE(Error.StartsWith(TEXT("Only http and https addresses can be opened: "))) << TCHAR_TO_UTF8(*Error);
		}
	}
	// The hook holds a reference to the local array and must be gone before that array is.
	FPlatformProcess::SetLaunchURLHook(nullptr);
}

TEST(PlatformProcess, ExploreFolderShowsFoldersAndNeverStartsAFile)
{
	FScratchFolder Scratch;
	const std::string Program = Scratch.Path + "/setup.sh";
	// The script would leave a file named "ran" if it were ever started. The unnamed stream closes
	// at the end of this statement, so the file is complete before its mode is changed.
	std::ofstream(Program) << "#!/bin/sh\ntouch " << Scratch.Path << "/ran\n";
	ASSERT_EQ(chmod(Program.c_str(), 0755), 0);
	TArray<FString> Shown;
	FPlatformProcess::SetExploreFolderHook([&Shown](const FString& Folder) { Shown.Add(Folder); });
	struct FCase
	{
		std::string Path;
		std::string Shows; // empty: ignored
	};
	// A folder is shown as it is, a file leads to the folder that holds it, and a missing or empty
	// path is ignored.
	const FCase Cases[] = {
		{Scratch.Path, Scratch.Path},
		{Program, Scratch.Path},
		{Scratch.Path + "/missing", ""},
		{"", ""},
	};
	for (const FCase& Case : Cases)
	{
		Shown.Reset();
		FPlatformProcess::ExploreFolder(*F(Case.Path));
		EXPECT_EQ(Shown, Case.Shows.empty() ? TArray<FString>() : TArray<FString>({F(Case.Shows)})) << Case.Path;
	}
	FPlatformProcess::SetExploreFolderHook(nullptr);
	// One check after the loop covers every row, since nothing removes the marker once it is
	// written.
	EXPECT_FALSE(std::filesystem::exists(Scratch.Path + "/ran"));
}
