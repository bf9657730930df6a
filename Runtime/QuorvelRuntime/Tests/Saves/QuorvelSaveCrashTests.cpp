#include "QuorvelSaveSubsystem.h"

#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Async/Async.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using F = FQuorvelSaveFixture;

// The parent runs this executable again as a child that saves one slot in a loop, alternately
// synchronously and asynchronously, and reports each step on its standard output: "saving N"
// before it starts the N-th save, every durable file step ("flush", "move") and "saved N" once it
// is committed. The parent kills it after a number of reports that differs from run to run, then
// loads the slot as the game would: the record is always whole, and it is the N-th or the one
// before.
namespace
{
	const TCHAR* const ChildFolderVariable = TEXT("QUORVEL_SAVE_CRASH_FOLDER");
	const TCHAR* const Slot = TEXT("crash");
	constexpr int32 PaddingChars = 32 * 1024;

	void Report(const char* Line)
	{
		std::fputs(Line, stdout);
		std::fputc('\n', stdout);
		std::fflush(stdout);
	}

	struct FChildReports
	{
		int32 Lines = 0;
		int32 LastSaving = 0;
		int32 LastSaved = 0;
		FString Pending;

		// Counts the whole lines of Text; a line cut by the kill is never counted.
		void Consume(const FString& Text)
		{
			Pending += Text;
			int32 End = INDEX_NONE;
			while (Pending.FindChar(TEXT('\n'), End))
			{
				const FString Line = Pending.Left(End).TrimEnd();
				Pending.RightChopInline(End + 1);
				if (Line.StartsWith(TEXT("saving ")))
				{
					LastSaving = FCString::Atoi(*Line.Mid(7));
					++Lines;
				}
				else if (Line.StartsWith(TEXT("saved ")))
				{
					LastSaved = FCString::Atoi(*Line.Mid(6));
					++Lines;
				}
				else if (Line == TEXT("flush") || Line == TEXT("move"))
				{
					++Lines;
				}
			}
		}
	};
}

TEST(QuorvelSaveCrashChild, SavesUntilKilled)
{
	const FString Folder = FPlatformMisc::GetEnvironmentVariable(ChildFolderVariable);
	if (Folder.IsEmpty())
	{
		GTEST_SKIP() << "runs only as the child of QuorvelSaveCrash";
	}
	FQuorvelSaveFixture Fixture;
	FPaths::SetProjectSavedDir(Folder + TEXT("/"));
	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads);
	FString Error;
	ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(0, PaddingChars), {}, {}, Error)) << ToUtf8(Error);
	FPlatformFile::SetDurableStepHook([](FPlatformFile::EDurableStep Step, const FString&) { Report(Step == FPlatformFile::EDurableStep::Flush ? "flush" : "move"); });
	for (int32 Seed = 1; Seed < 100000; ++Seed)
	{
		Report(TCHAR_TO_UTF8(*FString::Printf(TEXT("saving %d"), Seed)));
		if (Seed % 2 == 1)
		{
			ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(Seed, PaddingChars), {}, {}, Error)) << ToUtf8(Error);
		}
		else
		{
			Fixture.Saves->RequestSaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(Seed, PaddingChars), {}, {});
			ASSERT_TRUE(FTestPump::PumpUntil([&Fixture] { return FQuorvelSaveTestAccess::RequestTable(*Fixture.Saves).Num() == 0; }, 1000, 0.0f));
		}
		Report(TCHAR_TO_UTF8(*FString::Printf(TEXT("saved %d"), Seed)));
	}
	FPlatformFile::SetDurableStepHook(nullptr);
}

TEST(QuorvelSaveCrash, AKilledSaveLeavesTheOldOrTheNewRecordWhole)
{
	// Fifty kills, five children at a time: a child spends most of its life starting.
	constexpr int32 Runs = 50;
	constexpr int32 Parallel = 5;
	struct FChild
	{
		int32 Run = 0;
		int32 KillAfter = 0;
		FString Folder;
		void* ReadPipe = nullptr;
		void* WritePipe = nullptr;
		FProcHandle Handle;
		FChildReports Reports;
		bool bKilledWhileRunning = false;
	};
	FScopedTempDir Temp;
	for (int32 First = 0; First < Runs; First += Parallel)
	{
		TArray<FChild> Children;
		for (int32 Run = First; Run < First + Parallel; ++Run)
		{
			FChild& Child = Children.AddDefaulted_GetRef();
			Child.Run = Run;
			// Kill points spread over the steps of a sync and an async save (about five reports each).
			Child.KillAfter = 1 + (Run * 7) % 13;
			Child.Folder = Temp.Path() / FString::Printf(TEXT("run%d"), Run);
			ASSERT_TRUE(FPlatformProcess::CreatePipe(Child.ReadPipe, Child.WritePipe));
			FPlatformMisc::SetEnvironmentVar(ChildFolderVariable, *Child.Folder);
			Child.Handle = FPlatformProcess::CreateProc(FPlatformProcess::ExecutablePath(), TEXT("--gtest_filter=QuorvelSaveCrashChild.SavesUntilKilled"), false, true,
				true, nullptr, 0, nullptr, Child.WritePipe);
			FPlatformMisc::SetEnvironmentVar(ChildFolderVariable, TEXT(""));
			ASSERT_TRUE(Child.Handle.IsValid());
		}
		for (int32 Waiting = Children.Num(); Waiting > 0;)
		{
			Waiting = 0;
			for (FChild& Child : Children)
			{
				if (!Child.Handle.IsValid())
				{
					continue;
				}
				Child.Reports.Consume(FPlatformProcess::ReadPipe(Child.ReadPipe));
				const bool bRunning = FPlatformProcess::IsProcRunning(Child.Handle);
				if (Child.Reports.Lines < Child.KillAfter && bRunning)
				{
					++Waiting;
					continue;
				}
				Child.bKilledWhileRunning = bRunning;
				FPlatformProcess::TerminateProc(Child.Handle, true);
				FPlatformProcess::WaitForProc(Child.Handle);
				Child.Reports.Consume(FPlatformProcess::ReadPipe(Child.ReadPipe));
				FPlatformProcess::CloseProc(Child.Handle);
				FPlatformProcess::ClosePipe(Child.ReadPipe, Child.WritePipe);
				Child.Handle = FProcHandle();
			}
			if (Waiting > 0)
			{
				std::this_thread::yield();
			}
		}

		for (const FChild& Child : Children)
		{
			ASSERT_TRUE(Child.bKilledWhileRunning && Child.Reports.Lines >= Child.KillAfter) << "run " << Child.Run << ": the child ended early";
			FQuorvelSaveFixture Check;
			FPaths::SetProjectSavedDir(Child.Folder + TEXT("/"));
			FString Error;
			USaveGame* Loaded = Check.Saves->LoadModData(F::OwnerGuid, Slot, 1, Error);
			ASSERT_NE(Loaded, nullptr) << "run " << Child.Run << ": " << ToUtf8(Error);
			const int32 Seed = F::SeedOf(Loaded);
			EXPECT_TRUE(Seed == Child.Reports.LastSaved || Seed == Child.Reports.LastSaving)
				<< "run " << Child.Run << ": holds " << Seed << " after saved " << Child.Reports.LastSaved << ", saving " << Child.Reports.LastSaving;
		}
	}
}
