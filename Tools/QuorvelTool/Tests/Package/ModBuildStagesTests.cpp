/*
 * Drives the Mod build's stages through one scripted sequence and checks which stages each run
 * reports and how it ends. RunStages calls the stages in-process and catches exit code, output and
 * error text; Reported then looks for a stage in that output. The steps of the test share one
 * temporary folder, and each relies on what the earlier ones left there, so their order matters.
 */
#include "ModBuildStages.h"

#include "Misc/FileHelper.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	struct FStagesRun
	{
		EToolExit Exit = EToolExit::Success;
		std::string Out;
		std::string Err;
	};

	FStagesRun RunStages(const FString& Project, const FString& ModProject)
	{
		FToolArguments Arguments;
		Arguments.Values = {{"project", TCHAR_TO_UTF8(*Project)}, {"mod-project", TCHAR_TO_UTF8(*ModProject)}};
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		FStagesRun Result;
		Result.Exit = QuorvelModBuildStages::Run(Arguments, Output);
		Result.Out = Out.str();
		Result.Err = Err.str();
		return Result;
	}

	// Matches the raw text, for example "stage":"source-save" with no blank after the colon. A
	// change in the output's spacing would make this false for every stage, and the EXPECT_FALSE
	// checks would then pass without proving anything.
	bool Reported(const std::string& Out, const char* Stage)
	{
		return Out.find(std::string("\"stage\":\"") + Stage + "\"") != std::string::npos;
	}
}

TEST(ModBuildStages, TheBuildSavesTheSourceFirstAndRefusesAChangedOne)
{
	FScopedTempDir Temp;
	const FString Project = Temp / TEXT("SDK/QuorvelSDK.uproject");
	const FString ModDir = Temp / TEXT("Workspace/Mod");
	const FString Source = Temp / TEXT("Library/Hello Ü.umod");
	const FString Editable = TEXT("{\"editableSource\": true, \"id\": \"mod.00000000000000000000000000000001\", \"gameId\": \"arena\"}");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Editable, *(ModDir / TEXT("Mod.qvelproject"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Editable, *Source));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Editable, *(Temp / TEXT("Workspace/source-baseline.umod"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("Damage=42"), *(ModDir / TEXT("Content/DA_Tuning.uasset"))));

	// The SDK project file is not written yet, so the run must stop before it touches the source.
	FStagesRun Missing = RunStages(Project, ModDir / TEXT("Mod.qvelproject"));
	EXPECT_EQ(Missing.Exit, EToolExit::Failed);
	// rfind with position 0 is a starts-with test; the path after the prefix is left open.
	EXPECT_EQ(Missing.Err.rfind("QV4912: the SDK project is missing: ", 0), 0u) << Missing.Err;
	EXPECT_FALSE(Reported(Missing.Out, "source-save"));

	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *Project));
	// No .source-state.json exists at this point, yet the source-save stage is still reported and
	// the build goes on.
	FStagesRun NoSource = RunStages(Project, ModDir / TEXT("Mod.qvelproject"));
	EXPECT_EQ(NoSource.Exit, EToolExit::Success) << NoSource.Err;
	EXPECT_TRUE(Reported(NoSource.Out, "sdk-offline") && Reported(NoSource.Out, "source-save") && Reported(NoSource.Out, "build-workspace")) << NoSource.Out;

	// The path holds a Ü, which the engine's default encoding choice would write as UTF-16; the
	// forced encoding keeps the state file UTF-8.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"source\": \"%s\"}"), *Source), *(ModDir / TEXT(".source-state.json")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	FStagesRun Saved = RunStages(Project, ModDir / TEXT("Mod.qvelproject"));
	EXPECT_EQ(Saved.Exit, EToolExit::Success) << Saved.Err;
	FString SourceText;
	ASSERT_TRUE(FFileHelper::LoadFileToString(SourceText, *Source));
	// Damage=42 was written only to the workspace's package, so finding it here proves that the
	// save ran.
	EXPECT_TRUE(SourceText.Contains(TEXT("Damage=42"))) << "the source holds the saved package";

	// One trailing blank leaves the JSON's meaning alone but still has to count as a change.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(SourceText + TEXT(" "), *Source));
	FStagesRun Changed = RunStages(Project, ModDir / TEXT("Mod.qvelproject"));
	EXPECT_EQ(Changed.Exit, EToolExit::Failed);
	EXPECT_EQ(Changed.Err.rfind("QV3648: source changed outside the Editor\nQV3668: ", 0), 0u) << Changed.Err;
	// The stage is reported even though it fails, so its line shows that it was reached, not that
	// it succeeded.
	EXPECT_TRUE(Reported(Changed.Out, "source-save"));
	EXPECT_FALSE(Reported(Changed.Out, "build-workspace"));

	// The workspace changed since its last save as well.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("Damage=43"), *(ModDir / TEXT("Content/DA_Tuning.uasset"))));
	// The source still differs from the refused run before, so editing the package makes both
	// sides changed: the first code turns from QV3648 to QV3651, while QV3668 still follows.
	FStagesRun Both = RunStages(Project, ModDir / TEXT("Mod.qvelproject"));
	EXPECT_EQ(Both.Err.rfind("QV3651: source changed while a workspace exists\nQV3668: ", 0), 0u) << Both.Err;
	EXPECT_FALSE(Reported(Both.Out, "build-workspace"));
}
