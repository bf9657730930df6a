#include "EditorLoop.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A project folder with the neutral editor module, and the editor program linked with it.
	class EditorProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Project = FPaths::ConvertRelativePathToFull(FString(TEXT("EditorProgramProject/")) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + TEXT("/"));
			IFileManager::Get().DeleteDirectory(*Project, false, true);
			ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"EditorProbe\", \"Type\": \"Editor\"}]}"),
				*(Project + TEXT("Probe.uproject"))));
		}

		int32 Run(const FString& Arguments, FString& OutStdOut) const
		{
			int32 ReturnCode = -1;
			FString StdErr;
			EXPECT_TRUE(FPlatformProcess::ExecProcess(TEXT(UNREAL_EDITOR_TEST_PROGRAM), *(TEXT("\"") + Project + TEXT("Probe.uproject\" ") + Arguments),
				&ReturnCode, &OutStdOut, &StdErr, *Project));
			return ReturnCode;
		}

		FString ReadLog() const
		{
			FString Log;
			FFileHelper::LoadFileToString(Log, *(Project + TEXT("Saved/Logs/Probe.log")));
			return Log;
		}

		FString Project;
	};

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}
}

TEST_F(EditorProgram, ACommandletRunExitsWithMainsCodeAfterTheModulesStarted)
{
	FString Out;
	EXPECT_EQ(Run(TEXT("-RUN=editorprobe -Exit=4 -Extra"), Out), 4) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module started (commandlet 1)"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe commandlet ran (editor 1, commandlet 1) with: -Exit=4 -Extra"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module shut down"))) << Utf8(Out);
	EXPECT_TRUE(ReadLog().Contains(TEXT("Probe commandlet ran"))) << "the log file holds the run too";
}

TEST_F(EditorProgram, AnExitAskedForByStartupSkipsMainAndKeepsItsStatus)
{
	FString Out;
	EXPECT_EQ(Run(TEXT("-run=EditorProbe -Exit=4 -ProbeStartupExit=6"), Out), 6) << Utf8(Out);
	EXPECT_FALSE(Out.Contains(TEXT("Probe commandlet ran"))) << Utf8(Out);
}

TEST_F(EditorProgram, AnUnknownCommandletExitsWithOneAndItsName)
{
	FString Out;
	EXPECT_EQ(Run(TEXT("-run=NoSuchProbe"), Out), 1) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Unknown commandlet: NoSuchProbe"))) << Utf8(Out);
}

TEST_F(EditorProgram, AnInteractiveRunTicksUntilQuitEditor)
{
	FString Out;
	EXPECT_EQ(Run(TEXT("-ExecCmds=QUIT_EDITOR"), Out), 0) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module started (commandlet 0)"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Engine exit requested (reason: QUIT_EDITOR)"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module shut down"))) << Utf8(Out);
}
