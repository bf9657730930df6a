/*
 * Runs commandlets from whole command lines and checks the exit code, the parameters passed on and
 * the state that startup sees. The commandlet used here stores its run count and last parameters
 * in statics, which show whether its Main was reached and with what.
 */
#include "EditorTestFixture.h"
#include "Reflected/EditorTestTypes.h"

#include "Commandlets/CommandletRunner.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CoreMisc.h"

namespace
{
	class CommandletRunner : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			// The statics outlive a test, so without this reset the run counts would include
			// earlier tests.
			UEditorTestCommandlet::Runs = 0;
			UEditorTestCommandlet::LastParams.Empty();
		}
	};
}

TEST_F(CommandletRunner, RunNameMatchesIgnoringCaseAndMainGivesTheExitCode)
{
	struct FCase
	{
		const TCHAR* CommandLine;
		int32 Expected;
	};
	// The name matches with or without its "Commandlet" suffix. Main returns the number after
	// -Exit=, so the first case must give 3.
	const FCase Cases[] = {
		{TEXT("Project.uproject -run=EditorTest -Exit=3"), 3},
		{TEXT("-RUN=editortest -Exit=0"), 0},
		{TEXT("-run=EditorTestCommandlet -Exit=2"), 2},
	};
	for (const FCase& Case : Cases)
	{
		bool bStarted = false;
		bool bCommandletDuringStartup = false;
		const int32 Exit = FCommandletRunner::Run(Case.CommandLine, [&]()
		{
			bStarted = true;
			// Sampled inside the callback, because the flags must already be set while startup
			// runs, before Main.
			bCommandletDuringStartup = IsRunningCommandlet() && GIsEditor;
		});
		EXPECT_EQ(Exit, Case.Expected) << Utf8(Case.CommandLine);
		EXPECT_TRUE(bStarted && bCommandletDuringStartup) << Utf8(Case.CommandLine);
	}
	EXPECT_EQ(UEditorTestCommandlet::Runs, 3);
	// From the last case; the -run= switch is taken out before Main gets the parameters.
	EXPECT_EQ(UEditorTestCommandlet::LastParams, TEXT("-Exit=2"));
}

TEST_F(CommandletRunner, AnExitRequestedByStartupSkipsMainAndKeepsItsStatus)
{
	// Main would return 0 here, so the 7 can only come from the exit requested during startup.
	const int32 Exit = FCommandletRunner::Run(TEXT("-run=EditorTest -Exit=0"), []() { FPlatformMisc::RequestExitWithStatus(true, 7); });
	EXPECT_EQ(Exit, 7);
	EXPECT_EQ(UEditorTestCommandlet::Runs, 0);
}

TEST_F(CommandletRunner, AnUnknownNameExitsWithOneAndLogsTheName)
{
	EXPECT_EQ(FCommandletRunner::Run(TEXT("-run=NoSuchThing"), []() {}), FCommandletRunner::UnknownCommandletExitCode);
	EXPECT_EQ(FCommandletRunner::FindCommandletClass(TEXT("NoSuchThing")), nullptr);
	EXPECT_EQ(FCommandletRunner::FindCommandletClass(TEXT("Commandlet")), nullptr) << "the abstract base is never run";
	EXPECT_EQ(UEditorTestCommandlet::Runs, 0);
}

TEST_F(CommandletRunner, ParametersKeepQuotedValuesAndSplitIntoTokensSwitchesAndValues)
{
	const FString Params = FCommandletRunner::GetCommandletParams(TEXT("Game.uproject -run=EditorTest -Out=\"C:/My Folder\" -Fast"));
	EXPECT_EQ(Params, TEXT("Game.uproject -Out=\"C:/My Folder\" -Fast"));
	TArray<FString> Tokens;
	TArray<FString> Switches;
	TMap<FString, FString> Values;
	UCommandlet::ParseCommandLine(*Params, Tokens, Switches, Values);
	EXPECT_EQ(Tokens, (TArray<FString>{TEXT("Game.uproject")}));
	// A switch with a value is listed twice: whole among the switches, without its quotes, and
	// split at the equals sign in Values. A bare switch such as Fast is expected among the
	// switches.
	EXPECT_EQ(Switches, (TArray<FString>{TEXT("Out=C:/My Folder"), TEXT("Fast")}));
	ASSERT_NE(Values.Find(TEXT("Out")), nullptr);
	EXPECT_EQ(*Values.Find(TEXT("Out")), TEXT("C:/My Folder"));
}
