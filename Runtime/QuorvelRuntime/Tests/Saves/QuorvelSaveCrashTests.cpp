#include "QuorvelSaveSubsystem.h"

#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "QuorvelJson.h"
#include "QuorvelTestSupport.h"
#include "Saves/QuorvelSaveRecord.h"

#include "Async/Async.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/FileHelper.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using F = FQuorvelSaveFixture;

// The parent runs this executable again as a child that saves one slot in a loop, alternately
// synchronously and asynchronously, and reports each step on its standard output: "saving N"
// before it starts the N-th save, each part of the temporary or staging file as it is written
// ("write" and its bytes; a record is written in several parts), every durable file step ("flush",
// "move") and "saved N" once it is committed. The child stops at the report whose number the
// parent gave it, which differs from run to run, and the parent kills it there: in the middle of
// writing a file, between a write and its flush, or around the move. Then the parent loads the
// slot as the game would, which checks every byte of the record: it is always whole, and it is
// the N-th or the one before.
namespace
{
	const TCHAR* const ChildFolderVariable = TEXT("QUORVEL_SAVE_CRASH_FOLDER");
	const TCHAR* const ChildStopVariable = TEXT("QUORVEL_SAVE_CRASH_STOP");
	const TCHAR* const Slot = TEXT("crash");
	// Makes a record of about three write parts (64 Ki units each).
	constexpr int32 PaddingChars = 128 * 1024;

	std::mutex ReportMutex;
	int32 ReportCount = 0;
	int32 StopAtReport = 0;

	// Writes one report line; at the report the parent named, the child stops until it is killed
	// (or until its standard input ends, should the parent be gone).
	void Report(const char* Line)
	{
		std::lock_guard<std::mutex> Lock(ReportMutex);
		std::fputs(Line, stdout);
		std::fputc('\n', stdout);
		std::fflush(stdout);
		if (++ReportCount == StopAtReport)
		{
			while (std::fgetc(stdin) != EOF)
			{
			}
			std::_Exit(0);
		}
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
				else if (Line == TEXT("flush") || Line == TEXT("move") || Line.StartsWith(TEXT("write ")))
				{
					++Lines;
				}
			}
		}
	};
}

namespace
{
	// The temporary and staging files in Folder that a kill cut short: they hold no whole JSON
	// object.
	int32 CountPartlyWritten(const FString& Folder)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *(Folder / TEXT("*")), true, false);
		int32 Count = 0;
		for (const FString& Name : Names)
		{
			FString Text;
			TSharedPtr<FJsonObject> Object;
			FString Error;
			if ((Name.EndsWith(TEXT(".tmp")) || Name.EndsWith(TEXT(".pending"))) && FFileHelper::LoadFileToString(Text, *(Folder / Name))
				&& !QuorvelJson::ParseObject(Text, QuorvelSaveRecord::MaxRecordSize, Object, Error))
			{
				++Count;
			}
		}
		return Count;
	}
}

TEST(QuorvelSaveCrashChild, SavesUntilKilled)
{
	const FString Folder = FPlatformMisc::GetEnvironmentVariable(ChildFolderVariable);
	if (Folder.IsEmpty())
	{
		GTEST_SKIP() << "runs only as the child of QuorvelSaveCrash";
	}
	StopAtReport = FCString::Atoi(*FPlatformMisc::GetEnvironmentVariable(ChildStopVariable));
	FQuorvelSaveFixture Fixture;
	FPaths::SetProjectSavedDir(Folder + TEXT("/"));
	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads);
	FString Error;
	ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(0, PaddingChars), {}, {}, Error)) << ToUtf8(Error);
	FPlatformFile::SetDurableStepHook([](FPlatformFile::EDurableStep Step, const FString&) { Report(Step == FPlatformFile::EDurableStep::Flush ? "flush" : "move"); });
	FPlatformFile::SetWriteHook([](const FString& Path, int64 Bytes)
	{
		if (Path.EndsWith(TEXT(".tmp")) || Path.EndsWith(TEXT(".pending")))
		{
			Report(TCHAR_TO_UTF8(*FString::Printf(TEXT("write %lld"), static_cast<long long>(Bytes))));
		}
	});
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
	FPlatformFile::SetWriteHook(nullptr);
}

TEST(QuorvelSaveCrash, AKilledSaveLeavesTheOldOrTheNewRecordWhole)
{
	// One kill at every report of two sync and two async saves (about eight reports each, three of
	// them parts of the file), five children at a time: a child spends most of its life starting. The
	// child stops at its report and waits there, so a kill point gives the same state every time it is
	// tried: each is tried once.
	constexpr int32 KillPoints = 32;
	constexpr int32 Runs = KillPoints;
	constexpr int32 Parallel = 5;
	struct FChild
	{
		int32 Run = 0;
		int32 KillAfter = 0;
		FString Folder;
		void* ReadPipe = nullptr;
		void* WritePipe = nullptr;
		void* InputReadPipe = nullptr;
		void* InputWritePipe = nullptr;
		FProcHandle Handle;
		FChildReports Reports;
		bool bKilledWhileRunning = false;
	};
	FScopedTempDir Temp;
	int32 PartlyWritten = 0;
	for (int32 First = 0; First < Runs; First += Parallel)
	{
		TArray<FChild> Children;
		for (int32 Run = First; Run < FMath::Min(First + Parallel, Runs); ++Run)
		{
			FChild& Child = Children.AddDefaulted_GetRef();
			Child.Run = Run;
			// Each batch mixes early and late kill points; over all runs each point comes once.
			Child.KillAfter = 1 + (Run * 7) % KillPoints;
			Child.Folder = Temp.Path() / FString::Printf(TEXT("run%d"), Run);
			ASSERT_TRUE(FPlatformProcess::CreatePipe(Child.ReadPipe, Child.WritePipe));
			ASSERT_TRUE(FPlatformProcess::CreatePipe(Child.InputReadPipe, Child.InputWritePipe, true));
			FPlatformMisc::SetEnvironmentVar(ChildFolderVariable, *Child.Folder);
			FPlatformMisc::SetEnvironmentVar(ChildStopVariable, *FString::FromInt(Child.KillAfter));
			Child.Handle = FPlatformProcess::CreateProc(FPlatformProcess::ExecutablePath(), TEXT("--gtest_filter=QuorvelSaveCrashChild.SavesUntilKilled"), false, true,
				true, nullptr, 0, nullptr, Child.WritePipe, Child.InputReadPipe);
			FPlatformMisc::SetEnvironmentVar(ChildFolderVariable, TEXT(""));
			FPlatformMisc::SetEnvironmentVar(ChildStopVariable, TEXT(""));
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
				FPlatformProcess::ClosePipe(Child.InputReadPipe, Child.InputWritePipe);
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
			PartlyWritten += CountPartlyWritten(FPaths::GetPath(Check.RecordPath(Slot)));
		}
	}
	EXPECT_GT(PartlyWritten, 0) << "some kills land inside the write of a temporary or staging file";
}
