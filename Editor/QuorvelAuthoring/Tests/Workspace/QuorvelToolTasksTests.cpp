#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace
{
	constexpr int32 MaxPumps = 50000000;

	// An engine folder of its own whose QuorvelTool is a script: it prints its arguments, one a
	// line, and ends with the code the file "exit" holds.
	class QuorvelToolTasksTest : public ::testing::Test
	{
	protected:
		void SetUp() override { FPaths::SetEngineDir(Temp.Path() / TEXT("Engine/")); }

		FString ToolPath() const { return Temp.Path() / TEXT("Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe"); }
		void WriteTool() const
		{
			const FString Script = FString::Printf(TEXT("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done\nexit $(cat \"%s/exit\" 2>/dev/null || echo 0)\n"), *Temp.Path());
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Script, *ToolPath()));
			ASSERT_EQ(chmod(TCHAR_TO_UTF8(*ToolPath()), 0755), 0);
		}

		FScopedPathOverrides PathsBefore;
		FScopedTempDir Temp;
	};
}

// A task counts from the moment it is asked for until its owner lets go of it; only the Mod task,
// an export and the translation workbench's save are Mod operations.
TEST(QuorvelToolTasks, CountsATaskUntilItsOwnerLetsGo)
{
	struct FCase
	{
		EQuorvelToolTaskKind Kind;
		bool bModOperation;
	};
	const FCase Cases[] = {
		{EQuorvelToolTaskKind::ModTask, true},
		{EQuorvelToolTaskKind::Export, true},
		{EQuorvelToolTaskKind::TranslationSave, true},
		{EQuorvelToolTaskKind::SourceSave, false},
		{EQuorvelToolTaskKind::SdkSync, false},
		{EQuorvelToolTaskKind::Resources, false},
	};
	FQuorvelToolTasks& Tasks = FQuorvelToolTasks::Get();
	ASSERT_FALSE(Tasks.IsModOperationRunning());
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(static_cast<int>(Case.Kind));
		TSharedPtr<FQuorvelToolTask> Task = Tasks.Begin(Case.Kind);
		TSharedPtr<FQuorvelToolTask> Second = Tasks.Begin(Case.Kind);
		EXPECT_TRUE(Tasks.IsRunning(Case.Kind));
		EXPECT_FALSE(Task->HasProcess()) << "a task that waits its turn has no process";
		EXPECT_EQ(Tasks.IsModOperationRunning(), Case.bModOperation);
		Task.Reset();
		EXPECT_TRUE(Tasks.IsRunning(Case.Kind)) << "the other task of the kind still runs";
		Second.Reset();
		EXPECT_FALSE(Tasks.IsRunning(Case.Kind));
		EXPECT_FALSE(Tasks.IsModOperationRunning());
	}
}

// The command is the located tool with the quoted arguments; a started task delivers every line
// and the exit code, and holds its process until its owner lets go.
TEST_F(QuorvelToolTasksTest, RunsTheLocatedToolWithQuotedArguments)
{
	FQuorvelToolCommand Command;
	FString Error;
	EXPECT_FALSE(FQuorvelToolTasks::MakeCommand(TEXT("save-source"), Command, Error));
	EXPECT_EQ(Error, QuorvelModTool::ToolMissing);
	const FQuorvelToolRunResult Missing = FQuorvelToolTasks::Run(TEXT("save-source"));
	EXPECT_FALSE(Missing.bLaunched);
	EXPECT_EQ(Missing.ExitCode, 1);
	EXPECT_EQ(Missing.StdErr, QuorvelModTool::ToolMissing);

	WriteTool();
	const FString Line = FQuorvelToolTasks::SourceCommand(TEXT("save-source"), TEXT("C:\\My Mods\\QV_Hello\\"), TEXT("D:\\Library\\Hello \"Ü\".umod"));
	ASSERT_TRUE(FQuorvelToolTasks::MakeCommand(Line, Command, Error)) << ToUtf8(Error);
	EXPECT_EQ(Command.Executable, FPaths::ConvertRelativePathToFull(ToolPath()));

	std::mutex Lock;
	TArray<FString> Lines;
	std::atomic<int32> ExitCode{-1};
	FQuorvelToolTaskCallbacks Callbacks;
	Callbacks.OnOutput = [&](const FString& Text) {
		std::lock_guard<std::mutex> Guard(Lock);
		Lines.Add(Text);
	};
	Callbacks.OnCompleted = [&ExitCode](int32 Code) { ExitCode.store(Code); };
	const TSharedRef<FQuorvelToolTask> Task = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::ModTask);
	ASSERT_TRUE(FQuorvelToolTasks::Get().Launch(Task, Command, MoveTemp(Callbacks)));
	EXPECT_TRUE(Task->HasProcess());
	ASSERT_TRUE(FTestPump::PumpUntil([&ExitCode]() { return ExitCode.load() >= 0; }, MaxPumps, 0.0f));
	EXPECT_EQ(ExitCode.load(), 0);
	EXPECT_EQ(Lines, (TArray<FString>{TEXT("save-source"), TEXT("--workspace"), TEXT("C:\\My Mods\\QV_Hello\\"), TEXT("--mod-file"), TEXT("D:\\Library\\Hello Ü.umod")}))
		<< "a trailing backslash swallows nothing and a path keeps no double quote";
	EXPECT_TRUE(FQuorvelToolTasks::Get().IsModOperationRunning()) << "the owner has not let go yet";

	// The synchronous run goes the same way and hears the exit code.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("3"), *(Temp.Path() / TEXT("exit"))));
	const FQuorvelToolRunResult Failed = FQuorvelToolTasks::Run(TEXT("sdk-sync"));
	EXPECT_TRUE(Failed.bLaunched);
	EXPECT_EQ(Failed.ExitCode, 3);
	EXPECT_EQ(Failed.StdOut.TrimEnd(), TEXT("sdk-sync"));
}

// A program that cannot start leaves the task without a process and calls nothing back.
TEST_F(QuorvelToolTasksTest, ATaskWhoseProgramCannotStartHasNoProcess)
{
	FQuorvelToolCommand Command;
	Command.Executable = Temp.Path() / TEXT("missing/QuorvelTool.exe");
	bool bCalled = false;
	FQuorvelToolTaskCallbacks Callbacks;
	Callbacks.OnCompleted = [&bCalled](int32) { bCalled = true; };
	Callbacks.OnCanceled = [&bCalled]() { bCalled = true; };
	const TSharedRef<FQuorvelToolTask> Task = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::Resources);
	EXPECT_FALSE(FQuorvelToolTasks::Get().Launch(Task, Command, MoveTemp(Callbacks)));
	EXPECT_FALSE(Task->HasProcess());
	EXPECT_FALSE(Task->IsProcessRunning());
	FTestPump::PumpTimes(3, 0.0f);
	EXPECT_FALSE(bCalled);
}
