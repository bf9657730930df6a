/*
 * Runs real child processes through FMonitoredProcess and checks the events they report, their
 * exit codes and how they end. FRecorder binds to the callbacks, which arrive on another thread,
 * and lets the test wait for the last one. Each recorder is declared before its process and so
 * outlives it, since the bound lambdas point at the recorder. Most checks of the event list come
 * after the process object is destroyed, when no more callbacks can add to it.
 */
#include "Misc/MonitoredProcess.h"

#include "Helpers/ProcessTestUtils.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ProcessTestUtils;

namespace
{
	// Records what a monitored process reports, in order, and on which thread.
	struct FRecorder
	{
		// Guards the members below while callbacks may still arrive.
		std::mutex Mutex;
		std::condition_variable Changed;
		std::vector<std::string> Events;
		std::vector<std::thread::id> Threads;
		bool bFinished = false;

		// Must be called before Launch, or early lines could be lost. Completion and cancellation
		// are both marked as last events, so either one ends WaitFinished.
		void Bind(FMonitoredProcess& Process)
		{
			Process.OnOutput().BindLambda([this](FString Line) { Add("line:" + Utf8(Line), false); });
			Process.OnCompleted().BindLambda([this](int32 Code) { Add("completed:" + std::to_string(Code), true); });
			Process.OnCanceled().BindLambda([this]() { Add("canceled", true); });
		}

		void Add(const std::string& Event, bool bLast)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Events.push_back(Event);
			Threads.push_back(std::this_thread::get_id());
			// Once set, the flag stays set, even if another event were to follow.
			bFinished = bFinished || bLast;
			Changed.notify_all();
		}

		// Waits for the real child to finish, with a bound.
		bool WaitFinished()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			// The condition is tested before sleeping, so a child that finished earlier is not
			// missed. After 20 seconds without a last event the result is false.
			return Changed.wait_for(Lock, std::chrono::seconds(20), [this]() { return bFinished; });
		}
	};
}

TEST(MonitoredProcess, DeliversLinesThenCompletionOnItsOwnThread)
{
	FRecorder Recorder;
	{
		// The helper is told to exit with 5 and to print lines with different endings. A line must
		// arrive without its line ending, an empty line counts as a line, and the non-ASCII text
		// must survive the conversion.
		FMonitoredProcess Process(HelperPath(), TEXT("print 5 out:first crlf:second out: tail:l\u00e4st"), true);
		Recorder.Bind(Process);
		ASSERT_TRUE(Process.Launch());
		EXPECT_TRUE(Process.IsRunning());
		EXPECT_FALSE(Process.Launch()) << "already running";
		ASSERT_TRUE(Recorder.WaitFinished());
		EXPECT_EQ(Process.GetReturnCode(), 5);
		// The completion event is sent from the monitoring thread, which may still be winding up
		// when the test wakes, so the state is polled.
		EXPECT_TRUE(WaitUntil([&]() { return !Process.IsRunning(); }));
		EXPECT_FALSE(Process.Update());
		const FTimespan Duration = Process.GetDuration();
		EXPECT_GT(Duration.GetTicks(), 0);
		EXPECT_EQ(Process.GetDuration().GetTicks(), Duration.GetTicks()) << "a finished run's duration stays";
	}
	const std::vector<std::string> Expected = {
		"line:first", "line:second", "line:", "line:l\u00e4st", "completed:5"};
	EXPECT_EQ(Recorder.Events, Expected);
	for (const std::thread::id& Thread : Recorder.Threads)
	{
		// All callbacks come from one thread, and it is not the one that called Launch.
		EXPECT_NE(Thread, std::this_thread::get_id());
		EXPECT_EQ(Thread, Recorder.Threads.front());
	}
}

TEST(MonitoredProcess, RunsInTheWorkingFolderAndWithoutPipes)
{
	FScratchFolder Scratch;
	FRecorder WithPipes;
	FRecorder WithoutPipes;
	{
		FMonitoredProcess Process(HelperPath(), TEXT("cwd"), F(Scratch.Path), true);
		WithPipes.Bind(Process);
		ASSERT_TRUE(Process.Launch());
		ASSERT_TRUE(WithPipes.WaitFinished());
	}
	{
		// No pipes: the child writes to our output, and only completion arrives.
		FMonitoredProcess Process(HelperPath(), TEXT("print 4"), true, false);
		WithoutPipes.Bind(Process);
		ASSERT_TRUE(Process.Launch());
		ASSERT_TRUE(WithoutPipes.WaitFinished());
	}
	// The child reports its folder with symbolic links resolved, so the expected path has to be
	// made canonical too.
	const std::vector<std::string> ExpectedWithPipes = {
		"line:" + std::filesystem::canonical(Scratch.Path).string(), "completed:0"};
	EXPECT_EQ(WithPipes.Events, ExpectedWithPipes);
	EXPECT_EQ(WithoutPipes.Events, std::vector<std::string>{"completed:4"});
}

TEST(MonitoredProcess, LaunchFailsWhenTheProgramCannotStart)
{
	FScratchFolder Scratch;
	FRecorder Recorder;
	FMonitoredProcess Process(F(Scratch.Path + "/missing-tool"), TEXT("x"), true);
	Recorder.Bind(Process);
	EXPECT_FALSE(Process.Launch());
	EXPECT_FALSE(Process.IsRunning());
	// There is no exit code to give, so it stays -1, and a failed launch calls none of the
	// callbacks.
	EXPECT_EQ(Process.GetReturnCode(), -1);
	EXPECT_TRUE(Recorder.Events.empty());
}

TEST(MonitoredProcess, CancelKillsTheTreeAndReportsOnlyCanceled)
{
	FScratchFolder Scratch;
	const std::string PidFile = Scratch.Path + "/grandchild.pid";
	FRecorder Recorder;
	{
		FMonitoredProcess Process(HelperPath(), F("tree " + PidFile), true);
		Recorder.Bind(Process);
		ASSERT_TRUE(Process.Launch());
		// The file shows that the grandchild exists. Cancelling earlier could end the child before
		// it had started one, and the test would prove nothing about the tree.
		ASSERT_TRUE(WaitUntil([&]() { return std::filesystem::exists(PidFile); }));
		const int Grandchild = ReadPidFile(PidFile);
		ASSERT_GT(Grandchild, 0);
		Process.Cancel(true);
		ASSERT_TRUE(Recorder.WaitFinished());
		EXPECT_TRUE(WaitUntil([&]() { return ProcessIsGone(Grandchild); }));
		EXPECT_EQ(Process.GetReturnCode(), -1);
	}
	EXPECT_EQ(Recorder.Events, std::vector<std::string>{"canceled"});
}

TEST(MonitoredProcess, DestroyingARunningProcessEndsIt)
{
	FRecorder Recorder;
	uint32 ProcessId = 0;
	// The count behind this covers the whole process, so it also shows that the earlier tests left
	// no monitor running.
	EXPECT_FALSE(FMonitoredProcess::IsAnyRunning());
	{
		FMonitoredProcess Process(HelperPath(), TEXT("wait"), true);
		Recorder.Bind(Process);
		ASSERT_TRUE(Process.Launch());
		EXPECT_TRUE(FMonitoredProcess::IsAnyRunning());
		// The id is taken while the process object still exists, because the check that the child
		// is gone comes after its destruction.
		ProcessId = FPlatformProcess::GetProcessId(Process.GetProcessHandle());
	}
	EXPECT_FALSE(FMonitoredProcess::IsAnyRunning()) << "the monitor has ended";
	// Read without waiting: the destructor must have delivered the cancellation before it
	// returned.
	EXPECT_EQ(Recorder.Events, std::vector<std::string>{"canceled"});
	EXPECT_TRUE(WaitUntil([&]() { return ProcessIsGone(static_cast<int>(ProcessId)); }));
}
