/*
 * Tests the built editor program from outside: each run starts it as a child process on a small
 * project and judges it by exit code, standard output and log file. The fixture writes a project
 * that names the EditorProbe module, Run launches the program on it, and the probe's log lines
 * show how far the run got. The last test also reads the installed files directly, so it depends
 * on the folder layout around the program.
 */
#include "EditorLoop.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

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
			// The test's own name is part of the path, so no two tests of this fixture share a
			// folder. The path is made absolute because Run also uses it as the child's working
			// directory.
			Project = FPaths::ConvertRelativePathToFull(FString(TEXT("EditorProgramProject/")) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + TEXT("/"));
			// Clears what an earlier run of the same test left; an old Config folder or log could
			// otherwise decide the result.
			IFileManager::Get().DeleteDirectory(*Project, false, true);
			// The base name of this file names the log as well, which is why ReadLog looks for
			// Probe.log.
			ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"EditorProbe\", \"Type\": \"Editor\"}]}"),
				*(Project + TEXT("Probe.uproject"))));
		}

		int32 Run(const FString& Arguments, FString& OutStdOut) const
		{
			// No test expects -1, so a launch that sets no code cannot pass for a good run.
			int32 ReturnCode = -1;
			FString StdErr;
			EXPECT_TRUE(FPlatformProcess::ExecProcess(TEXT(UNREAL_EDITOR_TEST_PROGRAM), *(TEXT("\"") + Project + TEXT("Probe.uproject\" ") + Arguments),
				&ReturnCode, &OutStdOut, &StdErr, *Project));
			return ReturnCode;
		}

		FString ReadLog() const
		{
			FString Log;
			// A missing file leaves the string empty, so a search in it fails the test instead of
			// stopping it here.
			FFileHelper::LoadFileToString(Log, *(Project + TEXT("Saved/Logs/Probe.log")));
			return Log;
		}

		FString Project;
	};

	// Converts for gtest's messages and comparisons. The converted buffer lasts only until the end
	// of the statement, hence the copy into a std::string.
	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}
}

TEST_F(EditorProgram, ACommandletRunExitsWithMainsCodeAfterTheModulesStarted)
{
	FString Out;
	// The switch and the commandlet name are written in another case than elsewhere, so this also
	// checks that case does not matter.
	EXPECT_EQ(Run(TEXT("-RUN=editorprobe -Exit=4 -Extra"), Out), 4) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module started (commandlet 1)"))) << Utf8(Out);
	// The text after "with:" begins at -Exit=4, so the -RUN token must have been removed before
	// Main got its parameters.
	EXPECT_TRUE(Out.Contains(TEXT("Probe commandlet ran (editor 1, commandlet 1) with: -Exit=4 -Extra"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module shut down"))) << Utf8(Out);
	EXPECT_TRUE(ReadLog().Contains(TEXT("Probe commandlet ran"))) << "the log file holds the run too";
}

TEST_F(EditorProgram, AnExitAskedForByStartupSkipsMainAndKeepsItsStatus)
{
	FString Out;
	// Two different numbers show where the status came from: Main would give 4, the start-up
	// request gives 6.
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
	// The command goes through the deferred queue, so the run ends only if the tick loop executes
	// it. Without that the child would not return and the test would hang.
	EXPECT_EQ(Run(TEXT("-ExecCmds=QUIT_EDITOR"), Out), 0) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module started (commandlet 0)"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Engine exit requested (reason: QUIT_EDITOR)"))) << Utf8(Out);
	EXPECT_TRUE(Out.Contains(TEXT("Probe module shut down"))) << Utf8(Out);
}

// Without a configured start-up map the editor opens the engine content's template map; a map the
// project's configuration names replaces it.
TEST_F(EditorProgram, TheStartupMapIsTheEngineTemplateUnlessTheProjectNamesOne)
{
	struct FCase
	{
		const TCHAR* Config;
		const TCHAR* Opened;
	};
	// The order of the cases matters: both use the same project folder, and the configuration
	// written for the second stays there. The case without one has to run first.
	for (const FCase& Case : {FCase{nullptr, TEXT("/Engine/Maps/Templates/Template_Default")},
			 FCase{TEXT("[/Script/EngineSettings.GameMapsSettings]\nEditorStartupMap=/Game/Maps/Arena.Arena\n"), TEXT("/Game/Maps/Arena")}})
	{
		// Removes the log and whatever else the previous case saved, so that each case starts from
		// the project and its configuration alone.
		IFileManager::Get().DeleteDirectory(*(Project + TEXT("Saved")), false, true);
		if (Case.Config)
		{
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Config, *(Project + TEXT("Config/DefaultEngine.ini"))));
		}
		FString Out;
		EXPECT_EQ(Run(TEXT("-ExecCmds=QUIT_EDITOR"), Out), 0) << Utf8(Out);
		EXPECT_TRUE(Out.Contains(FString(TEXT("Probe map opened: ")) + Case.Opened)) << Utf8(Case.Opened) << "\n" << Utf8(Out);
	}
}

// The editor shows its own texts in the language the command line picks, from its install.
TEST_F(EditorProgram, EditorTextsFollowTheCultureOfTheCommandLine)
{
	struct FCase
	{
		const TCHAR* Arguments;
		const TCHAR* Play;
	};
	// The extra arguments are appended directly to -ProbeText, so each non-empty one begins with
	// its own space.
	for (const FCase& Case : {FCase{TEXT(""), TEXT("Play")}, FCase{TEXT(" -culture=de"), TEXT("Spielen")}, FCase{TEXT(" -culture=zh-Hans"), TEXT("运行")}})
	{
		FString Out;
		EXPECT_EQ(Run(FString(TEXT("-run=EditorProbe -ProbeText")) + Case.Arguments, Out), 0) << Utf8(Out);
		EXPECT_TRUE(Out.Contains(FString(TEXT("Probe text UnrealEd.Play: ")) + Case.Play)) << Utf8(Case.Arguments) << "\n" << Utf8(Out);
	}
}

// The program is installed as "<root>/Engine/Binaries/Win64/UnrealEditor" and finds its engine
// folder, module list, content and editor texts from there.
TEST_F(EditorProgram, TheInstalledEditorCarriesItsModuleListEngineContentAndEditorTexts)
{
	// GetPath drops the program name and leaves <root>/Engine/Binaries/Win64; two steps up from
	// there is <root>/Engine.
	const FString Engine = FPaths::ConvertRelativePathToFull(FPaths::GetPath(TEXT(UNREAL_EDITOR_TEST_PROGRAM)) / TEXT("../../"));
	// Checked before anything is read, since the Engine path above is right only for this layout.
	ASSERT_TRUE(FPaths::GetCleanFilename(TEXT(UNREAL_EDITOR_TEST_PROGRAM)) == TEXT("UnrealEditor")
		&& FPaths::GetPath(TEXT(UNREAL_EDITOR_TEST_PROGRAM)).EndsWith(TEXT("/Engine/Binaries/Win64"))) << UNREAL_EDITOR_TEST_PROGRAM;

	FString ModulesText;
	TSharedPtr<FJsonObject> Modules;
	ASSERT_TRUE(FFileHelper::LoadFileToString(ModulesText, *(Engine / TEXT("Binaries/Win64/UnrealEditor.modules"))));
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(ModulesText), Modules) && Modules.IsValid()) << Utf8(ModulesText);
	EXPECT_EQ(Utf8(Modules->GetStringField(TEXT("BuildId"))), "UnrealEditorTestEditor-5.0.3-0");
	const TSharedPtr<FJsonObject> Files = Modules->GetObjectField(TEXT("Modules"));
	ASSERT_TRUE(Files.IsValid());
	for (const TCHAR* Module : {TEXT("UnrealEd"), TEXT("DirectoryWatcher"), TEXT("MainFrame"), TEXT("UnrealEditorTestModule")})
	{
		EXPECT_TRUE(Files->HasField(Module)) << Utf8(Module);
	}
	for (const auto& Entry : Files->Values)
	{
		const FString File = Entry.Value->AsString();
		// Each entry has to be a bare file name. A slash, backslash or colon would mean a path,
		// which might hold on the machine that built the list but not where the editor is
		// installed.
		EXPECT_TRUE(!File.IsEmpty() && !File.Contains(TEXT("/")) && !File.Contains(TEXT("\\")) && !File.Contains(TEXT(":"))) << Utf8(Entry.Key) << " " << Utf8(File);
	}

	struct FTranslation
	{
		const TCHAR* Culture;
		const TCHAR* Play;
	};
	for (const FTranslation& Case : {FTranslation{TEXT("en"), TEXT("Play")}, FTranslation{TEXT("de"), TEXT("Spielen")}, FTranslation{TEXT("fr"), TEXT("Jouer")},
			 FTranslation{TEXT("ja"), TEXT("プレイ")}, FTranslation{TEXT("zh-Hans"), TEXT("运行")}})
	{
		FTextLocalizationResource Resource;
		ASSERT_TRUE(Resource.LoadFromFile(Engine / TEXT("Content/Localization/Editor") / Case.Culture / TEXT("Editor.locres"), 0)) << Utf8(Case.Culture);
		const FTextLocalizationResource::FEntry* Play = Resource.FindEntry(FTextId(TEXT("UnrealEd"), TEXT("Play")));
		ASSERT_NE(Play, nullptr) << Utf8(Case.Culture);
		// The source string is the same in each culture's file; only the localized string differs.
		// For "en" the two are equal.
		EXPECT_EQ(Utf8(Play->SourceString), "Play");
		EXPECT_EQ(Utf8(Play->LocalizedString), Utf8(Case.Play)) << Utf8(Case.Culture);
	}

	// The editor loads the engine content through "/Engine/" from its own install.
	FString Out;
	// The last package does not exist on purpose. The probe logs a failed load without changing
	// its exit code, so 0 is still expected and the loop below looks for the "cannot load" line.
	EXPECT_EQ(Run(TEXT("-run=EditorProbe -ProbeLoad=/Engine/BasicShapes/Cube,/Engine/BasicShapes/Cylinder,/Engine/BasicShapes/Sphere,"
		"/Engine/BasicShapes/BasicShapeMaterial,/Engine/EngineResources/WhiteSquareTexture,/Engine/Maps/Templates/Template_Default,/Engine/NoSuchAsset"), Out), 0) << Utf8(Out);
	for (const TCHAR* Line : {TEXT("Probe loaded /Engine/BasicShapes/Cube: StaticMesh"), TEXT("Probe loaded /Engine/BasicShapes/Cylinder: StaticMesh"),
			 TEXT("Probe loaded /Engine/BasicShapes/Sphere: StaticMesh"), TEXT("Probe loaded /Engine/BasicShapes/BasicShapeMaterial: Material"),
			 TEXT("Probe loaded /Engine/EngineResources/WhiteSquareTexture: Texture2D"), TEXT("Probe loaded /Engine/Maps/Templates/Template_Default: World"),
			 TEXT("Probe cannot load /Engine/NoSuchAsset")})
	{
		EXPECT_TRUE(Out.Contains(Line)) << Utf8(Line) << "\n" << Utf8(Out);
	}
	for (const TCHAR* Folder : {TEXT("EditorMeshes"), TEXT("EditorMaterials"), TEXT("EditorResources")})
	{
		EXPECT_TRUE(IFileManager::Get().DirectoryExists(*(Engine / TEXT("Content") / Folder))) << Utf8(Folder);
	}
}
