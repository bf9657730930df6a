// Figures of one run that compare directly:
//  - ToolOutputThroughRunner: a tool writing 1,000,000 lines, one in ten a "QUORVEL_PROGRESS" line,
//    run as the editor's Mod task (each line fed to the feedback record and logged, the end posted
//    to the game thread, which keeps pumping and never waits); beside ToolOutputThroughProcess, the
//    same tool through a monitored process with empty handlers. The runner should keep at least
//    half that rate (items per second), and its memory stays flat: "ResidentGrowthMiB" is the
//    growth of the resident set from the end of the first run to the end of the last.
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelModTool.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace
{
	constexpr int64 ToolLines = 1000000;

	// The scripted tool under "<engine>/Quorvel/Tools/QuorvelTool/QuorvelTool.exe" of a scratch engine folder.
	const FString& BenchTool()
	{
		static const FString Tool = []() {
			const FString Engine = FPaths::ConvertRelativePathToFull(FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelToolRunBench" / "Engine").c_str())) + TEXT("/"));
			FPaths::SetEngineDir(Engine);
			const FString Path = FQuorvelEditorModule::GetEditorDataDir() / TEXT("Tools/QuorvelTool/QuorvelTool.exe");
			FFileHelper::SaveStringToFile(FString::Printf(TEXT("#!/bin/sh\nawk 'BEGIN { for (i = 0; i < %lld; i++) { if (i %% 10 == 0) print ")
															TEXT("\"QUORVEL_PROGRESS {\\\"schemaVersion\\\":1,\\\"stage\\\":\\\"02-cook\\\"}\"; else print \"cooking asset \" i } }'\n"),
											  static_cast<long long>(ToolLines)),
				*Path);
			chmod(TCHAR_TO_UTF8(*Path), 0755);
			return Path;
		}();
		return Tool;
	}

	// The process's resident set in MiB (Linux "/proc/self/statm", in pages of 4 KiB).
	double ResidentMiB()
	{
		std::ifstream Statm("/proc/self/statm");
		long long Pages = 0;
		long long Resident = 0;
		Statm >> Pages >> Resident;
		return static_cast<double>(Resident) * 4096.0 / (1024.0 * 1024.0);
	}

	void ToolOutputThroughRunner(benchmark::State& State)
	{
		const FString& Tool = BenchTool();
		FOutputDeviceRedirector::SetConsoleMuted(true);
		FQuorvelEditorModule Module;
		FQuorvelModTaskRunner Runner(Module);
		bool bAllSucceeded = IFileManager::Get().FileExists(*Tool);
		double AfterFirst = -1.0;
		for (auto _ : State)
		{
			bool bDone = false;
			Runner.RunModTool(TEXT("build"), FText::FromString(TEXT("Bench")), [&bDone, &bAllSucceeded](bool bSucceeded) {
				bAllSucceeded &= bSucceeded;
				bDone = true;
			});
			while (!bDone)
			{
				FTestPump::Pump(0.0f);
			}
			if (AfterFirst < 0.0)
			{
				AfterFirst = ResidentMiB();
			}
		}
		State.counters["ResidentGrowthMiB"] = ResidentMiB() - AfterFirst;
		FOutputDeviceRedirector::SetConsoleMuted(false);
		if (!bAllSucceeded)
		{
			State.SkipWithError("the tool run failed");
		}
		State.SetItemsProcessed(State.iterations() * ToolLines);
	}
	BENCHMARK(ToolOutputThroughRunner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

	void ToolOutputThroughProcess(benchmark::State& State)
	{
		const FString& Tool = BenchTool();
		for (auto _ : State)
		{
			FMonitoredProcess Process(Tool, TEXT("build"), true, true);
			Process.OnOutput().BindLambda([](FString) {});
			if (!Process.Launch())
			{
				State.SkipWithError("the tool did not start");
				break;
			}
			while (Process.IsRunning())
			{
				FTestPump::Pump(0.0f);
			}
		}
		State.SetItemsProcessed(State.iterations() * ToolLines);
	}
	BENCHMARK(ToolOutputThroughProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
}
