/*
 * Bakes a small made-up SDK project and Mod folder with a shell script in the editor's place, then
 * checks what the bake copies, what the packing takes and how both refuse. The fixture lays out
 * the workspace and the JSON files the script hands over as the editor's catalog; a test starts
 * the bake through it and passes the result on to the packing calls. Most packages here are plain
 * sentences that tell whose form they are, so a search through a Pak's bytes shows which source
 * was packed. The packing reads the host usage from the bake's result when it is called, which
 * lets tests alter that JSON between bake and packing. The last tests call quoting, module loading
 * and the game form conversion directly, without a bake.
 */
#include "ModBakeStage.h"
#include "ModZipWriter.h"

#include "Dom/JsonValue.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "IPlatformFilePak.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"
#include "ReadableAssetCooker.h"
#include "TestScope.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace
{
	// The JSON texts below spell this name out in full instead of using the constant, so a change
	// here has to be repeated in them.
	constexpr const TCHAR* Plugin = TEXT("QV_5A3E00000000000000000000000000B1");

	// The assertion leaves this helper and not the test that called it, so a test goes on after a
	// failed write. Without a byte order mark, the editor script written through here begins with
	// "#!", which the system needs to recognise it as a script.
	void Write(const FString& Path, const FString& Text)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)) << Utf8(Path);
	}

	// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
	// function that returns a string. A file that cannot be read marks the test as failed and
	// gives whatever is in the text by then.
	FString Read(const FString& Path)
	{
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *Path)) << Utf8(Path);
		return Text;
	}

	// A sign that prints its label when it begins: a Blueprint whose editor form keeps an event graph.
	const FString SignReadable =
		TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/QuorvelRuntime.QuorvelActor\"},")
		TEXT(" \"Variables\": [{\"Name\": \"Label\", \"Type\": \"string\"}],")
		TEXT(" \"EventGraph\": {\"Nodes\": [")
		TEXT("{\"Name\": \"Begin\", \"Class\": \"K2Node_Event\", \"Properties\": {\"EventReference\": {\"MemberParent\": \"/Script/QuorvelRuntime.QuorvelActor\", \"MemberName\": \"OnQuorvelBegin\"}, \"bOverrideFunction\": true}},")
		TEXT("{\"Name\": \"Label\", \"Class\": \"K2Node_VariableGet\", \"Properties\": {\"VariableReference\": {\"MemberName\": \"Label\", \"bSelfContext\": true}}},")
		TEXT("{\"Name\": \"Say\", \"Class\": \"K2Node_CallFunction\", \"Properties\": {\"FunctionReference\": {\"MemberParent\": \"/Script/Engine.KismetSystemLibrary\", \"MemberName\": \"PrintString\"}}, \"Defaults\": {\"bPrintToLog\": \"true\"}}],")
		TEXT(" \"Links\": [[\"Begin.then\", \"Say.execute\"], [\"Label.Label\", \"Say.InString\"]]}}");

	// What the editor's two commandlets do to the build copy, in shell: the catalog run writes the
	// catalog files of the fixture into -Out= and a generated patch package into the copy's content,
	// the names run adds the name map. Every run appends its arguments to "runs.txt".
	struct FEditorScript
	{
		// Placed inside the script's branch for the catalog run. It has to end with an exit, or
		// the shell would go on into the text of the names run below it.
		std::string Catalog = "cp \"$fixture\"/*.json \"$out\"/\nmkdir -p \"$content/__QuorvelFunctions\"\necho patch > \"$content/__QuorvelFunctions/Patch_0123456789abcdef.uasset\"\n"
							  "echo 'LogQuorvel: Display: Validated 1 Blueprint types.'\nexit 0\n";
		// Reached by a run other than the catalog one. Exit code 0 alone does not count as a
		// finished name bake: the case "a name bake that says nothing" below exits with 0 and is
		// refused.
		std::string Names = "mkdir -p \"$content/__Quorvel\"\necho map > \"$content/__Quorvel/DA_NameMap.uasset\"\necho 'LogQuorvel: Display: Name baking: complete'\nexit 0\n";
	};

	// An SDK workspace (the SDK project with its workspace file, made from an SDK file that holds the
	// game's own BP_Host) beside a Mod folder whose editor recorded two overrides; the build's stage
	// lies inside the SDK project, as the editor's export puts it. The root's name holds a space and
	// a double quote, which the editor's command line must carry.
	class ModBakeStageTest : public ::testing::Test
	{
	protected:
		// Host packages come in up to three forms, told apart by their text: the author's in the
		// SDK project, the editor's and the game's own in the SDK file. A new package needs a text
		// that is not part of another one's, as the tests search for these texts.
		void SetUp() override
		{
			Root = Temp / TEXT("Work \"Space\"");
			Request.SdkProject = Root / TEXT("SDK/QuorvelSDK.uproject");
			Request.ModProject = Root / Plugin / TEXT("Mod.qvelproject");
			Request.EngineRoot = Root / TEXT("Mod Editor");
			Request.Plugin = Plugin;
			// The stage lies below the folder that the bake copies. The copy has to leave the
			// build stages out, or it would take in its own target folder.
			Request.Stage = Root / TEXT("SDK/Saved/Quorvel/Build") / Plugin;
			Request.ModId = TEXT("mod.5a3e00000000000000000000000000b1");
			Write(Request.SdkProject, TEXT("{}"));
			Write(Root / TEXT("SDK/Content/Blueprints/BP_Host.uasset"), TEXT("the author's BP_Host"));
			Write(Root / TEXT("SDK/Content/Meshes/SM_Crate.uasset"), TEXT("the author's SM_Crate with Grip"));
			Write(Root / TEXT("SDK/Content/Props/SM_Rock.uasset"), TEXT("the author's SM_Rock"));
			Write(Root / TEXT("SDK/Content/Data/DT_Items.uasset"), TEXT("the author's DT_Items"));
			Write(Root / TEXT("SDK/Saved/Quorvel/Build") / Plugin / TEXT("stage.json"), TEXT("an earlier stage"));
			// The path goes into a JSON string, so its double quotes need a backslash: Work
			// "Space" becomes Work \"Space\". Unescaped, the string would end after "Work " and
			// the SDK file could not be found through this workspace file.
			Write(Root / TEXT("SDK/.quorvel-sdk-workspace.json"), FString::Printf(TEXT("{\"mod\": \"m\", \"sdkFile\": \"%s\"}"), *(Root / TEXT("Game.qvsdk")).Replace(TEXT("\""), TEXT("\\\""))));
			FModZipWriter Sdk;
			Sdk.Add("sdk.json", Bytes("{}"), FModZipWriter::EMethod::Stored);
			Sdk.Add("Content/Blueprints/BP_Host.uasset", Bytes("the editor's form of BP_Host"), FModZipWriter::EMethod::Stored);
			// BP_Host has two entries in the SDK file, and the tests expect this one in the Pak,
			// not the one under Content. SM_Crate and DT_Items have no entry under GamePackages,
			// so for them the entry under Content is the game's own form.
			Sdk.Add("Saved/Quorvel/GamePackages/Blueprints/BP_Host.uasset", Bytes("the game's own BP_Host"), FModZipWriter::EMethod::Stored);
			Sdk.Add("Content/Meshes/SM_Crate.uasset", Bytes("the game's own SM_Crate"), FModZipWriter::EMethod::Stored);
			Sdk.Add("Content/Data/DT_Items.uasset", Bytes("the game's own DT_Items"), FModZipWriter::EMethod::Stored);
			std::vector<uint8_t> SdkBytes;
			std::string Error;
			ASSERT_TRUE(Sdk.Finish(SdkBytes, Error)) << Error;
			WriteBytes(Root / TEXT("Game.qvsdk"), std::vector<uint8>(SdkBytes.begin(), SdkBytes.end()));

			const FString Mod = Root / Plugin;
			// These two overrides are expected in the template of the copy. The catalog's
			// host-usage.json names a third, SM_Rock, and the override Pak follows that longer
			// list.
			Write(Request.ModProject, TEXT("{\"pluginName\": \"QV_5A3E00000000000000000000000000B1\", \"overridePackages\": [\"/Game/Blueprints/BP_Host\", \"/Game/Meshes/SM_Crate\"]}"));
			Write(Mod / TEXT("project.json"), TEXT("{\"id\": \"mod.b1\", \"entryClass\": \"/QV_5A3E00000000000000000000000000B1/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C\"}"));
			// The entry class is empty here and filled in project.json. The template in the copy
			// must hold the filled value while this file keeps its empty one.
			Write(Mod / TEXT("manifest.template.json"), TEXT("{\"id\": \"mod.b1\", \"entryClass\": \"\"}"));
			// Lies in the author's Content folder and must not reach the copy, whose content comes
			// from the stage's Source/Content written below.
			Write(Mod / TEXT("Content/Readable.json"), TEXT("the author's readable asset"));
			Write(Request.Stage / TEXT("Source/Content/__QuorvelInternal/BP_ModEntry.uasset"), TEXT("entry"));
			Write(Request.Stage / TEXT("Source/Content/Editor/EUW_Tool.uasset"), TEXT("editor-only tool"));

			const FString Fixture = Root / TEXT("fixture");
			// Decides the source of each override. BP_Host is a Blueprint patch target, written in
			// lower case so that the match has to ignore case, and SM_Crate is the target of a
			// socket patch, named by its object path. Both are packed from the SDK file. SM_Rock
			// stands in no patch list and is packed as the author saved it.
			Write(Fixture / TEXT("host-usage.json"),
				TEXT("{\"overridePackages\": [\"/Game/Blueprints/BP_Host\", \"/Game/Meshes/SM_Crate\", \"/Game/Props/SM_Rock\"], \"mapOverrideGroups\": [], \"blueprintPatchTargets\": [\"/game/blueprints/bp_host\"], \"dataPatchTargets\": [], "
					 "\"socketPatches\": [{\"assetPath\": \"/QV_5A3E00000000000000000000000000B1/__Quorvel/DA_SocketPatch_0123.DA_SocketPatch_0123\", \"targetPath\": \"/Game/Meshes/SM_Crate.SM_Crate\"}]}"));
			// Six entries of which three may be packed: EUW_Tool is source-only, A1 is a generated
			// input of a map, and da_namemap repeats DA_NameMap in another case. EUW_Tool does
			// have a file in the stage, so its absence from the result comes from the list; A1 has
			// none, so packing it would be refused.
			Write(Fixture / TEXT("selected-packages.json"),
				TEXT("{\"packages\": [\"/QV_5A3E00000000000000000000000000B1/__QuorvelFunctions/Patch_0123456789abcdef\", \"/QV_5A3E00000000000000000000000000B1/__QuorvelInternal/BP_ModEntry\", "
					 "\"/QV_5A3E00000000000000000000000000B1/Editor/EUW_Tool\", \"/QV_5A3E00000000000000000000000000B1/__ExternalActors__/Map/A1\", "
					 "\"/QV_5A3E00000000000000000000000000B1/__Quorvel/DA_NameMap\", \"/QV_5A3E00000000000000000000000000B1/__quorvel/da_namemap\"], "
					 "\"sourceOnlyPackages\": [\"/QV_5A3E00000000000000000000000000B1/Editor/EUW_Tool\"], "
					 "\"generatedMapInputs\": [{\"package\": \"/QV_5A3E00000000000000000000000000B1/__ExternalActors__/Map/A1\", \"map\": \"/QV_5A3E00000000000000000000000000B1/Map\"}]}"));
			Write(Fixture / TEXT("catalog.json"), TEXT("{\"formatVersion\": 1, \"types\": []}"));
		}

		static std::vector<uint8_t> Bytes(const std::string& Text) { return std::vector<uint8_t>(Text.begin(), Text.end()); }

		void WriteEditor(const FEditorScript& Script) const
		{
			const FString Editor = Request.EngineRoot / QuorvelModBake::EditorProgram;
			// Between single quotes the shell takes the space and the double quotes of the root as
			// they are. This holds as long as the path has no single quote of its own.
			const std::string Quoted = "'" + Utf8(Root) + "'";
			// A line "--" opens the record of a run and every argument follows on a line of its
			// own. An argument that was broken at a space would therefore show up as two lines.
			const std::string Text = "#!/bin/sh\nroot=" + Quoted + "\nfixture=\"$root/fixture\"\n{ echo '--'; for a in \"$@\"; do echo \"$a\"; done; } >> \"$root/runs.txt\"\n"
				"for a in \"$@\"; do case \"$a\" in -Out=*) out=\"${a#-Out=}\";; -run=*) run=\"${a#-run=}\";; -QuorvelProject=*) project=\"${a#-QuorvelProject=}\";; esac; done\n"
				"content=\"$(dirname \"$project\")/Content\"\nif [ \"$run\" = QuorvelCatalog ]; then\n"
				+ Script.Catalog + "fi\n" + Script.Names;
			Write(Editor, FString(UTF8_TO_TCHAR(Text.c_str())));
			// A newly written text file has no execute permission, and without it the script could
			// not be started as a program.
			std::filesystem::permissions(Utf8(Editor), std::filesystem::perms::owner_all);
		}

		// Hands back what the bake wrote to its standard output, after a failure as well as a
		// success. The error stream is caught but not passed on, since the tests read failures
		// from the diagnostic.
		bool Bake(QuorvelModBake::FBaked& Baked, FToolDiagnostic& Fault, std::string& Out) const
		{
			std::ostringstream OutStream;
			std::ostringstream ErrStream;
			FToolOutput Output(OutStream, ErrStream);
			const bool bBaked = QuorvelModBake::Run(Request, Output, Baked, Fault);
			Out = OutStream.str();
			return bBaked;
		}

		FScopedTempDir Temp;
		FString Root;
		QuorvelModBake::FRequest Request;
	};
}

// The editor bakes a copy of the workspace and the build packs what its catalog selected: the
// editor's own packages from the copy, the SDK's own Blueprint and mesh (their patches carry the
// change: the mesh's socket under its runtime name) and the author's other package into the
// override Pak; the author's workspace is left as it was.
TEST_F(ModBakeStageTest, BakesACopyOfTheWorkspaceAndPacksWhatTheCatalogSelected)
{
	WriteEditor({});
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);
	// Progress is reported as JSON on the standard output, with one stage name for the catalog run
	// and another for the names run.
	EXPECT_NE(Out.find("\"stage\":\"01b-bake-workspace\""), std::string::npos) << Out;
	EXPECT_NE(Out.find("\"stage\":\"01b-bake-names\""), std::string::npos) << Out;

	const FString Bake = Request.Stage / TEXT("Bake");
	EXPECT_EQ(Baked.SdkProject, Bake / TEXT("SDK/QuorvelSDK.uproject"));
	EXPECT_EQ(Baked.ModFolder, Bake / Plugin);
	const FString Copy = Baked.ModFolder / TEXT("Mod.qvelproject");
	const FString Runs = Read(Root / TEXT("runs.txt"));
	for (const TCHAR* Commandlet : {TEXT("QuorvelCatalog"), TEXT("QuorvelNamesBake")})
	{
		// The whole block is searched for as one text, so a missing, reordered or split argument
		// fails the check. The root with its space and double quotes has to arrive within single
		// lines. The Mod is passed twice in different forms: -Mod= takes the plugin name,
		// -QuorvelSelectedMod= takes the Mod id.
		const FString Arguments = FString::Printf(TEXT("--\n%s\n-run=%s\n-Mod=%s\n-Out=%s\n-QuorvelBakeStage\n-QuorvelProject=%s\n-QuorvelSelectedMod=%s\n-QuorvelSDKOffline\n-Unattended\n"),
			*Baked.SdkProject, Commandlet, Plugin, *(Bake / TEXT("Out")), *Copy, *Request.ModId);
		EXPECT_TRUE(Runs.Contains(Arguments)) << Utf8(Runs) << "\nwanted:\n" << Utf8(Arguments);
	}
	// The copy: the SDK without the build stages inside it, the Mod with the staged content in
	// engine form and the template the catalog run reads.
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Bake / TEXT("SDK/Content/Blueprints/BP_Host.uasset"))));
	// The fixture put an earlier stage.json below this folder, so its absence shows that the
	// folder was skipped and not merely empty.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Bake / TEXT("SDK/Saved/Quorvel/Build"))));
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Baked.ModFolder / TEXT("Content/__QuorvelInternal/BP_ModEntry.uasset"))));
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Baked.ModFolder / TEXT("Content/Readable.json"))));
	TSharedPtr<FJsonObject> Template;
	FString Error;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Baked.ModFolder / TEXT("manifest.template.json"), 1 << 20, Template, Error)) << Utf8(Error);
	TArray<FString> Overrides;
	Template->TryGetStringArrayField(TEXT("overridePackages"), Overrides);
	// Two entries and not the three of host-usage.json: the template is input for the catalog run
	// and so has to be complete before that run writes its files.
	EXPECT_EQ(Overrides, (TArray<FString>{TEXT("/Game/Blueprints/BP_Host"), TEXT("/Game/Meshes/SM_Crate")}));
	EXPECT_EQ(Template->GetStringField(TEXT("entryClass")), TEXT("/QV_5A3E00000000000000000000000000B1/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C"));
	EXPECT_EQ(Template->GetArrayField(TEXT("additionalAssets")).Num(), 0);
	EXPECT_EQ(Read(Root / Plugin / TEXT("manifest.template.json")), TEXT("{\"id\": \"mod.b1\", \"entryClass\": \"\"}")) << "the author's workspace changed";
	// The script writes its patch package beside the project file it is given. Finding none in the
	// author's folder shows that the editor was pointed at the copy.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Root / Plugin / TEXT("Content/__QuorvelFunctions"))));

	// The Pak's packages: neither source-only ones nor a map's generated inputs, each once.
	TArray<FString> Files;
	ASSERT_TRUE(QuorvelModBake::ContentFiles(Baked, Plugin, Files, Fault)) << QuorvelToolOutput::FailureText(Fault);
	// Keeps the order of selected-packages.json, not an alphabetical one: the patch, the entry,
	// then the name map, whose second spelling is dropped.
	EXPECT_EQ(Files, (TArray<FString>{TEXT("__QuorvelFunctions/Patch_0123456789abcdef.uasset"), TEXT("__QuorvelInternal/BP_ModEntry.uasset"), TEXT("__Quorvel/DA_NameMap.uasset")}));

	const FString PakFile = Request.Stage / TEXT("Runtime/override.pak");
	TArray<FString> Packages;
	ASSERT_TRUE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault)) << QuorvelToolOutput::FailureText(Fault);
	EXPECT_EQ(Packages, (TArray<FString>{TEXT("/Game/Blueprints/BP_Host"), TEXT("/Game/Meshes/SM_Crate"), TEXT("/Game/Props/SM_Rock")}));
	{
		// Opened as an unsigned Pak with its index loaded, which the list of names below needs.
		// The enclosing block closes this reader before the file is read again as raw bytes.
		FPakFile Pak(&FPlatformFileManager::Get().GetPlatformFile(), *PakFile, false, true);
		ASSERT_TRUE(Pak.IsValid()) << Utf8(Pak.GetLoadError());
		// The mount point stands for /Game/, so /Game/Props/SM_Rock becomes
		// ../../../QuorvelSDK/Content/Props/SM_Rock.uasset in the list of names.
		EXPECT_EQ(Pak.GetMountPoint(), TEXT("../../../QuorvelSDK/Content/"));
		TArray<FString> Names;
		Pak.GetPrunedFilenames(Names);
		EXPECT_EQ(Names, (TArray<FString>{TEXT("../../../QuorvelSDK/Content/Blueprints/BP_Host.uasset"), TEXT("../../../QuorvelSDK/Content/Meshes/SM_Crate.uasset"),
							 TEXT("../../../QuorvelSDK/Content/Props/SM_Rock.uasset")}));
	}
	const std::vector<uint8> PakBytes = ReadBytes(PakFile);
	// Searching the raw bytes works because the packages lie uncompressed in the Pak. With
	// compressed entries the texts expected below could not be found.
	const std::string PakText(PakBytes.begin(), PakBytes.end());
	EXPECT_NE(PakText.find("the game's own BP_Host"), std::string::npos);
	EXPECT_EQ(PakText.find("the author's BP_Host"), std::string::npos) << "the patch asset already carries the author's change";
	EXPECT_EQ(PakText.find("the editor's form of BP_Host"), std::string::npos) << "the game cannot load the editor's graphs";
	EXPECT_NE(PakText.find("the game's own SM_Crate"), std::string::npos);
	EXPECT_EQ(PakText.find("the author's SM_Crate with Grip"), std::string::npos) << "the author's socket would reach the game under its own name";
	// No patch carries a change to SM_Rock, so the author's own bytes are the only way for that
	// change to reach the game.
	EXPECT_NE(PakText.find("the author's SM_Rock"), std::string::npos);
}

// A stage that fails ends the bake with its own text, and the names run follows only a catalog run
// that wrote its files.
// The running editor keeps writing below the workspace: a file listed for the copy that is gone by
// its turn (the temporary file of a replacing write) is left out of the copy, and the bake goes on.
TEST_F(ModBakeStageTest, AFileGoneBeforeItsCopyIsLeftOut)
{
	WriteEditor({});
	const FString Gone = TEXT("SDK/Saved/Quorvel/ResourceCenter/result.json.tmp");
	// Creating a link does not create the folders above it, so the path down to ResourceCenter has
	// to exist first.
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Root / Gone), true);
	// A link to nothing is listed but cannot be read, as a file removed after the listing.
	std::filesystem::create_symlink(Utf8(Root / TEXT("nowhere")), Utf8(Root / Gone));
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);
	const FString Copy = Request.Stage / TEXT("Bake") / Gone;
	EXPECT_FALSE(IFileManager::Get().FileExists(*Copy));
	// FileExists follows a link and would also be false for a copied link that leads nowhere. This
	// check looks at the link itself and so catches that case.
	EXPECT_FALSE(std::filesystem::is_symlink(Utf8(Copy)));
}

TEST_F(ModBakeStageTest, AFailedStageEndsTheBakeWithItsText)
{
	struct FCase
	{
		const char* Name;
		// False leaves the engine folder without an editor program, which the bake has to report
		// before it starts anything.
		bool bEditor;
		FEditorScript Script;
		// The beginning of the failure text. Some texts go on with a detail that is not fixed
		// here, such as the reason after "left no readable host-usage.json: ".
		std::string Expected;
		// How often the editor was started: 0 when it is missing, 1 when the catalog run ended the
		// bake, 2 when the names run was reached.
		int32 Runs;
	};
	const std::string Log = Utf8(Request.Stage / TEXT("Bake"));
	// A finding loses its log prefix, "LogQuorvel: Error: " or "LogQuorvel: Display: Name baking:
	// ", and keeps the lines after it up to the next line with a log category. In the case with
	// three findings, LogInit and LogExit fall away and the three QV lines remain. A run that
	// fails without a finding gives its exit code and the path of its log instead. The doubled
	// backslash in "\\n" leaves the line break to the shell's printf.
	const FCase Cases[] = {
		{"no editor", false, {}, "QV4910: the engine's editor is missing: " + Utf8(Request.EngineRoot / QuorvelModBake::EditorProgram), 0},
		{"three findings of the catalog run", true,
			{"printf 'LogInit: Display: start\\nLogQuorvel: Error: QV2309: missing Mod asset: /QV_X/A\\nQV2211: invalid Mod Blueprint: /QV_X/B\\nQV2313: undeclared dependency: /Game/C\\nLogExit: Display: bye\\n'\nexit 1\n", ""},
			"QV2309: missing Mod asset: /QV_X/A\nQV2211: invalid Mod Blueprint: /QV_X/B\nQV2313: undeclared dependency: /Game/C", 1},
		{"a Blueprint finding named by its object", true,
			{"printf 'LogQuorvel: Error: QV2309: missing Mod asset: /QV_X/A\\n/QV_X/BP_B.BP_B :: Class :: QV2201: first non-mod parent requires an inheritable public type\\nLogCommandlet: Display: done\\n'\nexit 1\n", ""},
			"QV2309: missing Mod asset: /QV_X/A\n/QV_X/BP_B.BP_B :: Class :: QV2201: first non-mod parent requires an inheritable public type", 1},
		{"a refused override", true, {"echo 'LogQuorvel: Error: QV1655: a function that is not overridable was changed: BP_Host.Tick'\nexit 1\n", ""},
			"QV1655: a function that is not overridable was changed: BP_Host.Tick", 1},
		{"a crash without a line", true, {"exit 3\n", ""}, "QV4914: the catalog run of the editor failed (exit code 3); see " + Log + "/catalog.log", 1},
		{"a success without files", true, {"exit 0\n", ""}, "QV4914: the catalog run left no readable host-usage.json: ", 1},
		{"a refused name bake", true, {FEditorScript().Catalog, "echo 'LogQuorvel: Display: Name baking: QV2334: name baking requires an isolated build stage and valid Mod identity'\nexit 1\n"},
			"QV2334: name baking requires an isolated build stage and valid Mod identity", 2},
		{"a name bake that says nothing", true, {FEditorScript().Catalog, "exit 0\n"},
			"QV4914: the name baking run of the editor failed (exit code 0); see " + Log + "/names.log", 2},
	};
	for (const FCase& Case : Cases)
	{
		// The cases share one root. An editor left from the case before would hide a missing one,
		// and the script appends to runs.txt, so an old file would add its runs to the count.
		IFileManager::Get().DeleteDirectory(*Request.EngineRoot, false, true);
		IFileManager::Get().Delete(*(Root / TEXT("runs.txt")), false, true, true);
		if (Case.bEditor)
		{
			WriteEditor(Case.Script);
		}
		QuorvelModBake::FBaked Baked;
		FToolDiagnostic Fault;
		std::string Out;
		EXPECT_FALSE(Bake(Baked, Fault, Out)) << Case.Name;
		// Searching backwards from position 0 can match at the very beginning only, which makes
		// this a test for a prefix.
		EXPECT_EQ(QuorvelToolOutput::FailureText(Fault).rfind(Case.Expected, 0), 0u) << Case.Name << "\n" << QuorvelToolOutput::FailureText(Fault);
		FString Runs;
		// Loaded without a check, unlike through Read, because the file does not exist when no
		// editor was started. The text then stays empty and the count below is 0.
		FFileHelper::LoadFileToString(Runs, *(Root / TEXT("runs.txt")));
		TArray<FString> Lines;
		Runs.ParseIntoArrayLines(Lines);
		// Counts lines that are exactly "--". The arguments passed to the editor begin with a
		// single dash or are a path, so they do not add to the count.
		EXPECT_EQ(Lines.FilterByPredicate([](const FString& Line) { return Line == TEXT("--"); }).Num(), Case.Runs) << Case.Name;
	}
}

// An overridden host table that the bake prepared goes into the override Pak as the game's own
// package, whether or not its patch asset carries a change.
TEST_F(ModBakeStageTest, PacksTheGameFormOfAnOverriddenHostTable)
{
	WriteEditor({});
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);
	// The packing reads this object afresh, so changing it after the bake has the same effect as a
	// catalog that selected the table.
	Baked.HostUsage->SetArrayField(TEXT("overridePackages"), {MakeShared<FJsonValueString>(TEXT("/Game/Data/DT_Items"))});
	// With the other two patch lists empty, the entry in dataPatchTargets is the one reason left
	// for taking the game's own form.
	Baked.HostUsage->SetArrayField(TEXT("blueprintPatchTargets"), {});
	Baked.HostUsage->SetArrayField(TEXT("socketPatches"), {});
	Baked.HostUsage->SetArrayField(TEXT("dataPatchTargets"), {MakeShared<FJsonValueString>(TEXT("/Game/Data/DT_Items"))});
	const FString PakFile = Request.Stage / TEXT("Runtime/override.pak");
	TArray<FString> Packages;
	ASSERT_TRUE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault)) << QuorvelToolOutput::FailureText(Fault);
	EXPECT_EQ(Packages, TArray<FString>{TEXT("/Game/Data/DT_Items")});
	const std::vector<uint8> PakBytes = ReadBytes(PakFile);
	const std::string PakText(PakBytes.begin(), PakBytes.end());
	// The SDK file holds this table under Content alone, so the packing has to fall back to that
	// entry when GamePackages has none.
	EXPECT_NE(PakText.find("the game's own DT_Items"), std::string::npos);
	EXPECT_EQ(PakText.find("the author's DT_Items"), std::string::npos) << "the table patch already carries the author's cells";
}

// A package the catalog selected but the bake left without a file, an override that the workspace
// does not hold and a map override group without packages refuse the packing with their own texts.
TEST_F(ModBakeStageTest, PackingRefusesWhatItCannotPack)
{
	WriteEditor({});
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);

	// Removes the file from the copy, not from the author's folder. The steps below go on with the
	// same result and spoil it further, so their order matters.
	IFileManager::Get().Delete(*(Baked.ModFolder / TEXT("Content/__QuorvelInternal/BP_ModEntry.uasset")));
	TArray<FString> Files;
	EXPECT_FALSE(QuorvelModBake::ContentFiles(Baked, Plugin, Files, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4915: the bake left no package file for /QV_5A3E00000000000000000000000000B1/__QuorvelInternal/BP_ModEntry");

	const FString PakFile = Request.Stage / TEXT("Runtime/override.pak");
	TArray<FString> Packages;
	// SM_Rock has no patch, so the packing looks for it in the SDK copy, where it is now gone. The
	// packages listed before it are still there, which leaves SM_Rock as the one to be named.
	IFileManager::Get().Delete(*(FPaths::GetPath(Baked.SdkProject) / TEXT("Content/Props/SM_Rock.uasset")));
	EXPECT_FALSE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4916: the workspace holds no override of /Game/Props/SM_Rock");

	// The same package is now a patch target and is looked for in the SDK file instead of the
	// workspace. That file has no entry for it either, so the refusal names the other source.
	Baked.HostUsage->SetArrayField(TEXT("blueprintPatchTargets"), {MakeShared<FJsonValueString>(TEXT("/Game/Props/SM_Rock"))});
	EXPECT_FALSE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4916: the SDK's own package of /Game/Props/SM_Rock cannot be read: the SDK file holds no package Props/SM_Rock");

	// The group names its map but has no "packages" field. SM_Rock still cannot be packed, yet the
	// text is about the group, so groups are checked before the single overrides.
	const TSharedRef<FJsonObject> Group = MakeShared<FJsonObject>();
	Group->SetStringField(TEXT("mapPath"), TEXT("/Game/Maps/Arena"));
	Baked.HostUsage->SetArrayField(TEXT("mapOverrideGroups"), {MakeShared<FJsonValueObject>(Group)});
	EXPECT_FALSE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4916: a map override group of the catalog run has no map or packages: /Game/Maps/Arena");
	// None of the refusals above may leave a Pak behind, not even a partly written one.
	EXPECT_FALSE(IFileManager::Get().FileExists(*PakFile));
}

// An overridden host map travels with its family in a map Pak of its own, named by the map, and
// stays out of "override.pak"; a package of two groups, or a group package the workspace does not
// hold, refuses the packing.
TEST_F(ModBakeStageTest, PacksEachOverriddenMapFamilyIntoItsOwnMapPak)
{
	WriteEditor({});
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);
	// The maps are added to the SDK copy after the bake, since the packing reads from there. The
	// arena's lamp is a package of its own outside the Maps folder and belongs to the arena
	// through its group alone.
	const FString Content = FPaths::GetPath(Baked.SdkProject) / TEXT("Content");
	Write(Content / TEXT("Maps/Arena.umap"), TEXT("the author's Arena"));
	Write(Content / TEXT("__ExternalActors__/Maps/Arena/A1.uasset"), TEXT("the author's lamp in the Arena"));
	Write(Content / TEXT("Maps/Yard.umap"), TEXT("the author's Yard"));
	// Builds the JSON the catalog would write for map groups: a list of objects with "mapPath" and
	// "packages", one for each pair passed in.
	const auto Groups = [](std::initializer_list<std::pair<const TCHAR*, TArray<FString>>> List) {
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const std::pair<const TCHAR*, TArray<FString>>& Entry : List)
		{
			const TSharedRef<FJsonObject> Group = MakeShared<FJsonObject>();
			Group->SetStringField(TEXT("mapPath"), Entry.first);
			TArray<TSharedPtr<FJsonValue>> Packages;
			for (const FString& Package : Entry.second)
			{
				Packages.Add(MakeShared<FJsonValueString>(Package));
			}
			Group->SetArrayField(TEXT("packages"), Packages);
			Values.Add(MakeShared<FJsonValueObject>(Group));
		}
		return Values;
	};
	TArray<TSharedPtr<FJsonValue>> Overrides;
	// The packages of both maps are listed as overrides too, as well as in their groups. The
	// packing has to take them out of this list, or they would end up in two Paks.
	for (const TCHAR* Package : {TEXT("/Game/Blueprints/BP_Host"), TEXT("/Game/Maps/Arena"), TEXT("/Game/__ExternalActors__/Maps/Arena/A1"), TEXT("/Game/Maps/Yard")})
	{
		Overrides.Add(MakeShared<FJsonValueString>(Package));
	}
	Baked.HostUsage->SetArrayField(TEXT("overridePackages"), Overrides);
	Baked.HostUsage->SetArrayField(TEXT("mapOverrideGroups"),
		Groups({{TEXT("/Game/Maps/Arena"), {TEXT("/Game/Maps/Arena"), TEXT("/Game/__ExternalActors__/Maps/Arena/A1")}}, {TEXT("/Game/Maps/Yard"), {TEXT("/Game/Maps/Yard")}}}));

	const FString Runtime = Request.Stage / TEXT("Runtime");
	TArray<FString> Packages;
	ASSERT_TRUE(QuorvelModBake::WriteOverridePak(Request, Baked, Runtime / TEXT("override.pak"), Packages, Fault)) << QuorvelToolOutput::FailureText(Fault);
	// The returned list covers override.pak alone; the packages that went into map Paks are not
	// reported in it.
	EXPECT_EQ(Packages, (TArray<FString>{TEXT("/Game/Blueprints/BP_Host")}));
	// A package path has slashes and cannot serve as a file name, so the hash of its text does.
	// The result is relative to the folder of override.pak, here Runtime/maps/ and the hash.
	EXPECT_EQ(QuorvelModBake::MapPakPath(TEXT("/Game/Maps/Arena")), TEXT("maps/") + QuorvelFiles::Sha256Text(TEXT("/Game/Maps/Arena")) + TEXT(".pak"));
	struct FCase
	{
		// Relative to the Runtime folder, as MapPakPath gives it.
		FString Pak;
		TArray<FString> Files;
		const char* Holds;
	};
	const FCase Cases[] = {
		{TEXT("override.pak"), {TEXT("../../../QuorvelSDK/Content/Blueprints/BP_Host.uasset")}, "the game's own BP_Host"},
		{QuorvelModBake::MapPakPath(TEXT("/Game/Maps/Arena")),
			{TEXT("../../../QuorvelSDK/Content/__ExternalActors__/Maps/Arena/A1.uasset"), TEXT("../../../QuorvelSDK/Content/Maps/Arena.umap")}, "the author's lamp in the Arena"},
		{QuorvelModBake::MapPakPath(TEXT("/Game/Maps/Yard")), {TEXT("../../../QuorvelSDK/Content/Maps/Yard.umap")}, "the author's Yard"},
	};
	for (const FCase& Case : Cases)
	{
		FPakFile Pak(&FPlatformFileManager::Get().GetPlatformFile(), *(Runtime / Case.Pak), false, true);
		ASSERT_TRUE(Pak.IsValid()) << Utf8(Case.Pak) << ": " << Utf8(Pak.GetLoadError());
		TArray<FString> Names;
		Pak.GetPrunedFilenames(Names);
		// The expected lists follow this order, which ignores case: "_" comes before "m", so
		// __ExternalActors__ stands ahead of Maps. By plain character codes "M" would come first.
		Names.Sort();
		// FString's own comparison ignores case, while the converted texts have to match letter
		// for letter. Joined with line breaks, a failure also prints both lists in full.
		EXPECT_EQ(Utf8(FString::Join(Names, TEXT("\n"))), Utf8(FString::Join(Case.Files, TEXT("\n")))) << Utf8(Case.Pak);
		const std::vector<uint8> Bytes = ReadBytes(Runtime / Case.Pak);
		EXPECT_NE(std::string(Bytes.begin(), Bytes.end()).find(Case.Holds), std::string::npos) << Utf8(Case.Pak);
	}

	// The second group claims the arena in another spelling, so the search for duplicates has to
	// ignore case. The text repeats the spelling of the group that came second.
	Baked.HostUsage->SetArrayField(TEXT("mapOverrideGroups"), Groups({{TEXT("/Game/Maps/Arena"), {TEXT("/Game/Maps/Arena")}}, {TEXT("/Game/Maps/Yard"), {TEXT("/Game/maps/arena")}}}));
	EXPECT_FALSE(QuorvelModBake::WriteOverridePak(Request, Baked, Runtime / TEXT("override.pak"), Packages, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4916: a package belongs to two map override groups: /Game/maps/arena");
	// The arena's files stay in place and the yard's group is the one group left, so the missing
	// yard is the sole cause of the refusal.
	IFileManager::Get().Delete(*(Content / TEXT("Maps/Yard.umap")));
	Baked.HostUsage->SetArrayField(TEXT("mapOverrideGroups"), Groups({{TEXT("/Game/Maps/Yard"), {TEXT("/Game/Maps/Yard")}}}));
	EXPECT_FALSE(QuorvelModBake::WriteOverridePak(Request, Baked, Runtime / TEXT("override.pak"), Packages, Fault));
	EXPECT_EQ(QuorvelToolOutput::FailureText(Fault), "QV4916: the workspace holds no override of /Game/Maps/Yard");
}

// A host Blueprint the author saved with its graphs in the workspace goes into "override.pak" in the
// game's form, as the Mod's own packages go into "content.pak": a game could not load its graphs.
TEST_F(ModBakeStageTest, PacksTheGameFormOfAnOverriddenHostBlueprint)
{
	WriteEditor({});
	QuorvelModBake::FBaked Baked;
	FToolDiagnostic Fault;
	std::string Out;
	ASSERT_TRUE(Bake(Baked, Fault, Out)) << QuorvelToolOutput::FailureText(Fault);
	Write(Temp / TEXT("Readable/Props/BP_Sign.json"), SignReadable);
	FReadableAssetCooker::FEditorForms Editor;
	// The cooker puts the editor's form of the Blueprint here, straight into the SDK copy, as if
	// the author had saved it there. The cooked form goes to a folder of its own that the packing
	// does not read.
	Editor.Folder = FPaths::GetPath(Baked.SdkProject) / TEXT("Content");
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Temp / TEXT("Readable"), TEXT("/Game/"), Temp / TEXT("Cooked"), nullptr, Editor, Cooked, Error)) << Utf8(Error);
	const std::vector<uint8> Saved = ReadBytes(Editor.Folder / TEXT("Props/BP_Sign.uasset"));
	// Makes sure that the input has a graph. Without one, the searches below for a missing graph
	// would pass without any conversion.
	ASSERT_NE(std::string(Saved.begin(), Saved.end()).find("\"/Script/Engine.EdGraph\""), std::string::npos) << "the workspace holds the editor's form";
	// Neither package is a patch target, so both are taken from the workspace. The sign has graphs
	// and must be converted; the rock is plain text and must come through unchanged.
	Baked.HostUsage->SetArrayField(TEXT("overridePackages"), {MakeShared<FJsonValueString>(TEXT("/Game/Props/BP_Sign")), MakeShared<FJsonValueString>(TEXT("/Game/Props/SM_Rock"))});

	const FString PakFile = Request.Stage / TEXT("Runtime/override.pak");
	TArray<FString> Packages;
	ASSERT_TRUE(QuorvelModBake::WriteOverridePak(Request, Baked, PakFile, Packages, Fault)) << QuorvelToolOutput::FailureText(Fault);
	const std::vector<uint8> PakBytes = ReadBytes(PakFile);
	const std::string PakText(PakBytes.begin(), PakBytes.end());
	EXPECT_EQ(PakText.find("/Script/Engine.EdGraph"), std::string::npos) << PakText;
	EXPECT_EQ(PakText.find("/Script/BlueprintGraph."), std::string::npos) << PakText;
	EXPECT_NE(PakText.find("Object \"BP_Sign_C:ExecuteUbergraph_BP_Sign\""), std::string::npos) << "the compiled class keeps its script";
	EXPECT_NE(PakText.find("the author's SM_Rock"), std::string::npos) << "a package without a graph keeps its bytes";
	// Converting loads the package into memory. If it stayed there, a later load under the same
	// name could get the old object instead of the file.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Props/BP_Sign")), nullptr) << "the package left memory";
	EXPECT_EQ(ReadBytes(Editor.Folder / TEXT("Props/BP_Sign.uasset")), Saved) << "the workspace keeps the editor's form";
}

TEST(ModBakeStage, QuotesEditorValuesSoTheyArriveWhole)
{
	EXPECT_EQ(QuorvelModBake::Quote(TEXT("/a b/c")), TEXT("\"/a b/c\""));
	EXPECT_EQ(QuorvelModBake::Quote(TEXT("say \"hi\"")), TEXT("\"say \\\"hi\\\"\""));
	EXPECT_EQ(QuorvelModBake::Quote(TEXT("C:\\Mods\\")), TEXT("\"C:\\Mods\\\\\""));
	// The extension decides and its case does not matter; the name before it may differ from Mod.
	EXPECT_TRUE(QuorvelModBake::IsEditorWorkspace(TEXT("/w/QV_X/mod.QVELPROJECT")));
	EXPECT_FALSE(QuorvelModBake::IsEditorWorkspace(TEXT("/w/QV_X/project.json")));
}

// A module of the game's own, which only the project below names.
IMPLEMENT_MODULE(FDefaultModuleImpl, ModBakeStageGameModule)

// The game project's runtime modules load into the tool, its editor modules do not; a module the
// project names without a library is left out, and the project folder is as it was.
TEST(ModBakeStage, LoadsTheRuntimeModulesTheGameProjectNames)
{
	FTestScope Scope(ETestScope::Modules);
	const FString Folder = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "ModBakeStage-GameModules").string().c_str()));
	// The folder has a fixed name in the system's temporary folder, so files left by a run that
	// was broken off have to go first.
	IFileManager::Get().DeleteDirectory(*Folder, false, true);
	const FString Project = Folder / TEXT("Game.uproject");
	// Kept for the comparison at the end: reading another project's file must not leave the tool
	// pointing at that project's folder.
	const FString ProjectDir = FPaths::ProjectDir();
	FModuleManager& Modules = FModuleManager::Get();
	// Were the module loaded already, the check after the first project would fail and the one
	// after the second would prove nothing.
	ASSERT_FALSE(Modules.IsModuleLoaded(TEXT("ModBakeStageGameModule")));

	Write(Project, TEXT(R"({"Modules": [{"Name": "ModBakeStageGameModule", "Type": "Editor"}]})"));
	QuorvelModBake::LoadGameModules(Project);
	EXPECT_FALSE(Modules.IsModuleLoaded(TEXT("ModBakeStageGameModule"))) << "an editor module stays out";

	// The module that cannot be found comes first, so the second one loads only if a failed load
	// does not end the list.
	Write(Project, TEXT(R"({"Modules": [{"Name": "NoSuchGameModule", "Type": "Runtime"}, {"Name": "ModBakeStageGameModule", "Type": "Runtime"}]})"));
	QuorvelModBake::LoadGameModules(Project);
	EXPECT_TRUE(Modules.IsModuleLoaded(TEXT("ModBakeStageGameModule")));
	EXPECT_FALSE(Modules.IsModuleLoaded(TEXT("NoSuchGameModule")));
	EXPECT_EQ(FPaths::ProjectDir(), ProjectDir);
	IFileManager::Get().DeleteDirectory(*Folder, false, true);
}

// A Blueprint the Mod editor saved with its graphs goes into the Pak in the game's form: the graphs
// and their nodes, whose classes a game does not know, are gone and the compiled class stays; a
// package without a graph keeps its bytes, and one that does not load refuses with its name. The
// copy in memory before the call (the build's staged one) and the loaded one both leave memory.
TEST(ModBakeStage, PacksTheGameFormOfABlueprintTheEditorSavedWithGraphs)
{
	FScopedTempDir Temp;
	// Needs the slash at both ends: the package name is this root followed by the file's path
	// without its extension, so Blueprints/BP_Sign.uasset becomes Blueprints/BP_Sign below the
	// root.
	const FString Root = TEXT("/") + FString(Plugin) + TEXT("/");
	const FString PackageName = Root + TEXT("Blueprints/BP_Sign");
	Write(Temp / TEXT("Readable/Blueprints/BP_Sign.json"), SignReadable);
	FReadableAssetCooker::FEditorForms Editor;
	Editor.Folder = Temp / TEXT("Editor");
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Temp / TEXT("Readable"), Root, Temp / TEXT("Cooked"), nullptr, Editor, Cooked, Error)) << Utf8(Error);
	// With a package of this name in memory, a plain load could return that object and not read
	// the file. The conversion therefore has to clear it away first, and this line makes sure the
	// case is really tested.
	ASSERT_NE(FindPackage(nullptr, *PackageName), nullptr) << "the cooked copy stays in memory, as the build's staged one does";
	const FString File = TEXT("Blueprints/BP_Sign.uasset");
	TArray<uint8> EditorBytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(EditorBytes, *(Editor.Folder / File)));
	// Passes the length along because package bytes contain zeros, at which a text built from the
	// pointer alone would end.
	const auto Text = [](const TArray<uint8>& Bytes) { return std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()); };
	ASSERT_NE(Text(EditorBytes).find("\"/Script/BlueprintGraph.K2Node_CallFunction\""), std::string::npos) << "the editor's form keeps its graph";

	// The bytes go in as the editor's form and are replaced by the game's, so the original is kept
	// apart for the second conversion.
	TArray<uint8> Bytes = EditorBytes;
	ASSERT_TRUE(QuorvelModBake::GameForm(Root, Editor.Folder, File, Temp / TEXT("Scratch"), Bytes, Error)) << Utf8(Error);
	const std::string Game = Text(Bytes);
	EXPECT_EQ(Game.find("/Script/Engine.EdGraph"), std::string::npos) << Game;
	EXPECT_EQ(Game.find("/Script/BlueprintGraph."), std::string::npos) << Game;
	EXPECT_NE(Game.find("Object \"BP_Sign_C:ExecuteUbergraph_BP_Sign\""), std::string::npos) << "the compiled class keeps its script";
	EXPECT_EQ(FindPackage(nullptr, *PackageName), nullptr) << "the package left memory";
	// Equal output matters for repeatable builds. It also shows that the first conversion left
	// nothing behind, in memory or in the shared scratch folder, that alters the second.
	TArray<uint8> Again = EditorBytes;
	ASSERT_TRUE(QuorvelModBake::GameForm(Root, Editor.Folder, File, Temp / TEXT("Scratch"), Again, Error)) << Utf8(Error);
	EXPECT_EQ(Again, Bytes) << "the same package gives the same game form again";

	TArray<uint8> CookedBytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(CookedBytes, *(Temp / TEXT("Cooked") / File)));
	// The cooked form has no graph, so it must come back byte for byte and not be saved anew,
	// which could change its bytes.
	TArray<uint8> Kept = CookedBytes;
	ASSERT_TRUE(QuorvelModBake::GameForm(Root, Temp / TEXT("Cooked"), File, Temp / TEXT("Scratch"), Kept, Error)) << Utf8(Error);
	EXPECT_EQ(Kept, CookedBytes) << "a package without a graph keeps its bytes";

	// The bytes passed in are a valid package, yet the call fails: the package is loaded from the
	// given folder, and this one does not exist. The text names the package and not the file.
	TArray<uint8> Missing = EditorBytes;
	EXPECT_FALSE(QuorvelModBake::GameForm(Root, Temp / TEXT("Nowhere"), File, Temp / TEXT("Scratch"), Missing, Error));
	EXPECT_EQ(Utf8(Error), "cannot write the game's form of " + Utf8(PackageName));
}
