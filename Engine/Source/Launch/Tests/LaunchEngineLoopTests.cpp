/*
 * Runs the engine loop end to end against throw-away projects on disk. The fixture writes a
 * descriptor, an ini and two map packages; a test then drives PreInit, Init, Tick and Exit in that
 * order, or calls GuardedMain for the whole run. The project's module is compiled into this
 * program and notes what it saw in GRecord, where a test can also set the exit status to ask for.
 * Command line, exit requests and paths are process-wide, so the fixture puts them back after each
 * test.
 */
#include "LaunchEngineLoop.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
	// What the project's module saw; the module asks for an exit after ExitAfterSeconds of game
	// time, as a game that ends its own round would.
	struct FModuleRecord
	{
		int32 Starts = 0;
		int32 Shutdowns = 0;
		bool bSawSwitch = false;
		double StartSeconds = 0.0;
		// Neither 0 nor 1, so a status that came from the module cannot be mistaken for success or
		// for the 1 of a refused start.
		int32 ExitStatus = 3;
		float ExitAfterSeconds = 1.0f;
	};
	// Global because the engine creates the module itself, which leaves a test no instance to ask.
	FModuleRecord GRecord;

	class FLaunchTestModule : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			++GRecord.Starts;
			GRecord.bSawSwitch = FParse::Param(FCommandLine::Get(), TEXT("LaunchTestSwitch"));
			GRecord.StartSeconds = FPlatformTime::Seconds();
			Handle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([](float) {
				// The small allowance absorbs rounding: thirty steps of 1/30 s can add up to
				// slightly less than 1.0, and without it the exit could slip to a 31st frame.
				if (FPlatformTime::Seconds() - GRecord.StartSeconds + 1e-6 >= GRecord.ExitAfterSeconds)
				{
					FPlatformMisc::RequestExitWithStatus(false, static_cast<uint8>(GRecord.ExitStatus));
					// Returning false takes the ticker off the list, so the exit is requested
					// once.
					return false;
				}
				return true;
			}));
		}
		void ShutdownModule() override
		{
			++GRecord.Shutdowns;
			// A run can end before the ticker has asked for its exit, so it may still be
			// registered here; left behind, it would fire in a later test's loop.
			FTSTicker::GetCoreTicker().RemoveTicker(Handle);
		}

	private:
		FTSTicker::FDelegateHandle Handle;
	};
}

// The name must equal the one in the descriptors the tests write, as the loop finds the module by
// it.
IMPLEMENT_MODULE(FLaunchTestModule, LaunchTestModule)

namespace
{
	// A project folder of its own: descriptor, configuration and two map packages. The run state
	// the loop changes is restored afterwards.
	class EngineLoopTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GRecord = FModuleRecord();
			// The test's name is part of the folder name, so tests do not share a project;
			// remove_all then clears what an interrupted run left under the same name.
			Root = std::filesystem::temp_directory_path() / ("LaunchTests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
				+ ::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::remove_all(Root);
			Project = FString(UTF8_TO_TCHAR(Root.string().c_str()));
			Write(TEXT("Demo.uproject"), TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"LaunchTestModule\"}]}"));
			Write(TEXT("Config/DefaultEngine.ini"),
				TEXT("[/Script/EngineSettings.GameMapsSettings]\nGameDefaultMap=/Game/Maps/Start\nGlobalDefaultGameMode=/Script/Engine.GameModeBase\n"));
			Write(TEXT("Content/Maps/Start.umap"), TEXT("map"));
			Write(TEXT("Content/Maps/Other.umap"), TEXT("map"));
			PreviousCommandLine = FCommandLine::Get();
			// A request still pending from an earlier test would end this run before its first
			// frame.
			ResetEngineExitRequest();
			FPlatformMisc::ResetExitRequest();
		}

		void TearDown() override
		{
			ResetEngineExitRequest();
			FPlatformMisc::ResetExitRequest();
			FCommandLine::Set(*PreviousCommandLine);
			FPaths::ResetDirectories();
			std::filesystem::remove_all(Root);
		}

		void Write(const TCHAR* Relative, const TCHAR* Text)
		{
			const FString Path = Project / Relative;
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
		}

		FString ProjectFile() const { return Project / TEXT("Demo.uproject"); }

		std::filesystem::path Root;
		FString Project;
		FString PreviousCommandLine;
		FScopedAppState AppState;
	};

	TEST_F(EngineLoopTest, RunsTheProjectUntilAnExitIsRequested)
	{
		FEngineLoop Loop;
		ASSERT_EQ(Loop.PreInit(*(ProjectFile() + TEXT(" -LaunchTestSwitch"))), 0);
		EXPECT_EQ(GRecord.Starts, 1);
		EXPECT_TRUE(GRecord.bSawSwitch) << "the game switches reach the modules";
		EXPECT_EQ(FString(FCommandLine::Get()), TEXT("-LaunchTestSwitch")) << "the project token is not part of the modules' command line";
		EXPECT_EQ(FApp::GetBuildTargetType(), EBuildTargetType::Game);
		EXPECT_EQ(FString(FApp::GetProjectName()), TEXT("Demo"));

		ASSERT_EQ(Loop.Init(), 0);
		ASSERT_NE(GEngine, nullptr);
		UWorld* World = Loop.GetGameInstance()->GetWorld();
		ASSERT_NE(World, nullptr);
		EXPECT_EQ(World->GetOutermost()->GetName(), TEXT("/Game/Maps/Start"));
		EXPECT_TRUE(World->HasBegunPlay());
		EXPECT_NE(World->GetAuthGameMode(), nullptr);

		// One second of game time at the fixed step, whatever the wall clock does.
		int32 Frames = 0;
		// The cap keeps a loop that is never asked to exit from hanging the test.
		while (!Loop.IsExitRequested() && Frames < 1000)
		{
			Loop.Tick();
			++Frames;
		}
		// 1 s divided by a step of 1/30 s gives 30 ticks, the last of which runs the ticker that
		// asks for the exit.
		EXPECT_EQ(Frames, 30);
		EXPECT_EQ(Loop.GetExitStatus(), 3);
		const FString LogFile = Loop.GetLogFilename();
		Loop.Exit();
		EXPECT_EQ(GRecord.Shutdowns, 1);
		EXPECT_EQ(GEngine, nullptr);

		FString Log;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Log, *LogFile));
		EXPECT_EQ(LogFile, Project / TEXT("Saved/Logs/Demo.log"));
		EXPECT_TRUE(Log.Contains(TEXT("Engine is initialised"))) << TCHAR_TO_UTF8(*Log);
		EXPECT_TRUE(Log.Contains(TEXT("Exiting with status 3"))) << TCHAR_TO_UTF8(*Log);
	}

	TEST_F(EngineLoopTest, FramesKeepToRealTimeWhileAWatchedChildProcessRuns)
	{
		FEngineLoop Loop;
		ASSERT_EQ(Loop.PreInit(*ProjectFile()), 0);
		ASSERT_EQ(Loop.Init(), 0);
		// The frame's wait goes through the sleep hook: the test sees it instead of waiting.
		TArray<float> Waits;
		FPlatformProcess::SetSleepHook([&Waits](float Seconds) { Waits.Add(Seconds); });
		Loop.Tick();
		EXPECT_EQ(Waits.Num(), 0) << "alone, a frame follows the previous one at once";
		{
			// The inner scope bounds the child's life: leaving it destroys Child, so the tick
			// after it must run without a wait again.
			FMonitoredProcess Child(TEXT(CORE_PROCESS_TEST_HELPER), TEXT("wait"), true);
			ASSERT_TRUE(Child.Launch());
			Loop.Tick();
			ASSERT_EQ(Waits.Num(), 1) << "a frame waits for the rest of its step while the child runs";
			EXPECT_GT(Waits[0], 0.0f);
		}
		// The child and its monitor have ended.
		Loop.Tick();
		EXPECT_EQ(Waits.Num(), 1);
		// The lambda refers to the local Waits, so the hook is cleared while Waits still exists.
		FPlatformProcess::SetSleepHook(nullptr);
		Loop.Exit();
	}

	TEST_F(EngineLoopTest, GuardedMainEntersTheMapOfTheCommandLineAndReturnsTheStatus)
	{
		GRecord.ExitStatus = 0;
		FString MapOnEntry;
		// GuardedMain keeps its loop to itself and has ended the run by the time it returns, so
		// the map name is caught as play begins.
		const FDelegateHandle Handle = FWorldDelegates::OnWorldBeginPlay.AddLambda([&MapOnEntry](UWorld* World) { MapOnEntry = World->GetOutermost()->GetName(); });
		EXPECT_EQ(GuardedMain(*(ProjectFile() + TEXT(" /Game/Maps/Other"))), 0);
		// The lambda refers to the local MapOnEntry; bound any longer, it would write to a dead
		// variable when a later test begins play.
		FWorldDelegates::OnWorldBeginPlay.Remove(Handle);
		EXPECT_EQ(MapOnEntry, TEXT("/Game/Maps/Other"));
		EXPECT_EQ(GRecord.Starts, 1);
		EXPECT_EQ(GRecord.Shutdowns, 1);
	}

	TEST_F(EngineLoopTest, AnExitDuringStartUpEndsBeforeTheFirstMap)
	{
		GRecord.ExitStatus = 1;
		FEngineLoop Loop;
		ASSERT_EQ(Loop.PreInit(*ProjectFile()), 0);
		// The request falls between PreInit and Init, so Init still returns 0 but opens no map,
		// and the game instance has no world.
		FPlatformMisc::RequestExitWithStatus(false, 1);
		ASSERT_EQ(Loop.Init(), 0);
		EXPECT_EQ(Loop.GetGameInstance()->GetWorld(), nullptr);
		EXPECT_TRUE(Loop.IsExitRequested());
		EXPECT_EQ(Loop.GetExitStatus(), 1);
		Loop.Exit();
	}

	TEST_F(EngineLoopTest, RefusesAMissingProjectOrModule)
	{
		struct FCase
		{
			const char* Name;
			FString Descriptor;
			FString CommandLine;
			FString Expected;
		};
		// An empty Descriptor keeps the file SetUp wrote, so the first case is refused for its
		// command line alone.
		const FCase Cases[] = {
			{"no project", TEXT(""), TEXT("-NoProject"), TEXT("No project: name a .uproject file first on the command line")},
			{"unknown module", TEXT("{\"Modules\": [{\"Name\": \"NoSuchModule\"}]}"), ProjectFile(), TEXT("Module NoSuchModule could not be loaded")},
			{"nameless module", TEXT("{\"Modules\": [{}]}"), ProjectFile(), TEXT("A module of the project file has no name: ") + ProjectFile()},
			{"not JSON", TEXT("Modules"), ProjectFile(), TEXT("The project file is not a JSON object: ") + ProjectFile()},
		};
		for (const FCase& Case : Cases)
		{
			if (!Case.Descriptor.IsEmpty())
			{
				Write(TEXT("Demo.uproject"), *Case.Descriptor);
			}
			FLogCaptureDevice Capture;
			// The redirector is given the address of a local device, so each pass removes it again
			// before Capture goes out of scope.
			GLog->AddOutputDevice(&Capture);
			FOutputDeviceRedirector::SetConsoleMuted(true);
			FEngineLoop Loop;
			const int32 Status = Loop.PreInit(*Case.CommandLine);
			Loop.Exit(Status);
			FOutputDeviceRedirector::SetConsoleMuted(false);
			GLog->RemoveOutputDevice(&Capture);
			EXPECT_EQ(Status, 1) << Case.Name;
			EXPECT_TRUE(Capture.ContainsMessage(Case.Expected)) << Case.Name;
			EXPECT_EQ(GRecord.Starts, 0) << Case.Name;
		}

		// A program refused at start-up says so in its log, which scripts read for the status.
		Write(TEXT("Demo.uproject"), TEXT("{\"Modules\": [{\"Name\": \"NoSuchModule\"}]}"));
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const int32 Status = GuardedMain(*ProjectFile());
		FOutputDeviceRedirector::SetConsoleMuted(false);
		EXPECT_EQ(Status, 1);
		FString Log;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Log, *(Project / TEXT("Saved/Logs/Demo.log"))));
		EXPECT_TRUE(Log.Contains(TEXT("Exiting with status 1"))) << TCHAR_TO_UTF8(*Log);
		EXPECT_FALSE(Log.Contains(TEXT("Exiting with status 0"))) << TCHAR_TO_UTF8(*Log);
	}

	// A project may name editor modules; a game run starts without them, an editor run needs them.
	TEST_F(EngineLoopTest, AGameRunLeavesTheProjectsEditorModulesOut)
	{
		// The second module does not exist, so PreInit can return 0 only if it is passed over for
		// its Type.
		for (const TCHAR* Type : {TEXT("Editor"), TEXT("EditorNoCommandlet"), TEXT("UncookedOnly")})
		{
			Write(TEXT("Demo.uproject"),
				*FString::Printf(TEXT("{\"Modules\": [{\"Name\": \"LaunchTestModule\"}, {\"Name\": \"NoSuchEditorModule\", \"Type\": \"%s\"}]}"), Type));
			// A fresh record makes Starts count this pass alone; without it the second pass would
			// see 2.
			GRecord = FModuleRecord();
			FEngineLoop Game;
			EXPECT_EQ(Game.PreInit(*ProjectFile()), 0) << TCHAR_TO_UTF8(Type);
			EXPECT_EQ(GRecord.Starts, 1) << TCHAR_TO_UTF8(Type);
			Game.Exit();
		}

		FLogCaptureDevice Capture;
		GLog->AddOutputDevice(&Capture);
		FOutputDeviceRedirector::SetConsoleMuted(true);
		// The descriptor of the last pass, with Type UncookedOnly, is still on disk; an editor
		// target takes that module in and fails on it.
		FEngineLoop Editor(EBuildTargetType::Editor);
		const int32 Status = Editor.PreInit(*ProjectFile());
		Editor.Exit();
		FOutputDeviceRedirector::SetConsoleMuted(false);
		GLog->RemoveOutputDevice(&Capture);
		GIsEditor = false;
		EXPECT_EQ(Status, 1);
		EXPECT_TRUE(Capture.ContainsMessage(TEXT("Module NoSuchEditorModule could not be loaded")));
	}

	// "-LogCmds=" sets the verbosity of each category it names; what it cannot read is skipped.
	// "-unattended" marks the run unattended.
	TEST_F(EngineLoopTest, TheCommandLineSetsLogVerbositiesAndUnattendedRuns)
	{
		FLogCategoryBase* Init = FLogCategoryBase::FindCategory(TEXT("LogInit"));
		FLogCategoryBase* Exit = FLogCategoryBase::FindCategory(TEXT("LogExit"));
		ASSERT_NE(Init, nullptr);
		ASSERT_NE(Exit, nullptr);
		struct FCase
		{
			const char* Name;
			const TCHAR* Switches;
			ELogVerbosity::Type Init;
			ELogVerbosity::Type Exit;
			bool bUnattended;
		};
		// In the second case "logexit error" matches LogExit and Error although the letter case
		// differs. In the third, LogNone is no known category, Loud is no verbosity and LogExit
		// has none after it, so both categories stay at Log.
		const FCase Cases[] = {
			{"none", TEXT(""), ELogVerbosity::Log, ELogVerbosity::Log, false},
			{"two pairs", TEXT("-LogCmds=\"LogInit Verbose, logexit error\" -unattended"), ELogVerbosity::Verbose, ELogVerbosity::Error, true},
			{"unknown category and verbosity, a pair without one", TEXT("-LogCmds=\"LogNone Verbose, LogInit Loud, LogExit\""), ELogVerbosity::Log,
				ELogVerbosity::Log, false},
		};
		for (const FCase& Case : Cases)
		{
			// The flag outlives a loop: without this the third case would still see the true set
			// by the second.
			FApp::SetUnattended(false);
			FEngineLoop Loop;
			ASSERT_EQ(Loop.PreInit(*(ProjectFile() + TEXT(" ") + Case.Switches)), 0) << Case.Name;
			EXPECT_EQ(Init->GetVerbosity(), Case.Init) << Case.Name;
			EXPECT_EQ(Exit->GetVerbosity(), Case.Exit) << Case.Name;
			EXPECT_EQ(FApp::IsUnattended(), Case.bUnattended) << Case.Name;
			Loop.Exit();
			// Verbosities outlive a loop as well, and the third case expects Log where the second
			// has set Verbose and Error.
			Init->ResetToDefault();
			Exit->ResetToDefault();
		}
	}

	// Argument 0, the program's name, is dropped. An argument with a blank is quoted whole, but
	// after "-Key=" only the value is quoted, so "-Key=a b" becomes -Key="a b".
	TEST(EngineLoopCommandLine, QuotesArgumentsWithBlanks)
	{
		const char* const Arguments[] = {"Game", "C:/My Game/Game.uproject", "-Key=a b", "-Flag", "/Game/Maps/Start"};
		EXPECT_EQ(FEngineLoop::BuildCommandLine(5, Arguments), TEXT("\"C:/My Game/Game.uproject\" -Key=\"a b\" -Flag /Game/Maps/Start"));
	}
}
