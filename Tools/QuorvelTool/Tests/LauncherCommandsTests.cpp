/*
 * Runs the launcher commands in process against a temporary folder and checks exit codes, output
 * and the files left on disk. The fixture points the tool's data folder into that temporary
 * folder, writes a small SDK file and fills a command table. Run feeds a command line to the table
 * and captures both streams, with Create and Prepare building the longer lines. SdkBytes and
 * FullSdk assemble ZIP archives by hand, which lets the tests give them bad names, methods and
 * lengths. The last test covers the JSON reader and writer by itself.
 */
#include "LauncherCommands.h"
#include "ToolJson.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
	// Command lines carry UTF-8 on every platform. u8string gives that on Windows too, where
	// string() would use the narrow code page.
	std::string Utf8(const fs::path& Path)
	{
		const std::u8string Text = Path.u8string();
		return std::string(Text.begin(), Text.end());
	}

	// Creates missing parent folders and replaces an existing file. The stream is a temporary, so
	// it is flushed and closed before the next statement reads the file; binary mode keeps line
	// ends as given.
	void WriteBytes(const fs::path& Path, const std::string& Bytes)
	{
		fs::create_directories(Path.parent_path());
		std::ofstream(Path, std::ios::binary | std::ios::trunc).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
	}

	// A missing file reads as an empty string, so comparing the result with non-empty text also
	// proves that the file exists.
	std::string ReadBytes(const fs::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
	}

	// The low Size bytes of Value, lowest first, as ZIP headers store numbers: Le(20, 2) gives the
	// bytes 14 00 in hex.
	std::string Le(uint32_t Value, int Size)
	{
		std::string Bytes;
		for (int Index = 0; Index < Size; ++Index)
		{
			Bytes += static_cast<char>((Value >> (8 * Index)) & 0xFF);
		}
		return Bytes;
	}

	// An SDK file: a ZIP archive whose first local entry is the stored descriptor.
	std::string SdkBytes(const std::string& Descriptor, const std::string& Name = "sdk.json", uint32_t Method = 0)
	{
		// The fields follow the ZIP local header: version, flags, method, time and date, CRC, both
		// sizes, name length and extra length. The CRC stays 0 and no central directory follows,
		// which is enough for commands that read just the descriptor. Name and Method can be
		// varied to build a wrong first entry.
		return "PK\x03\x04" + Le(20, 2) + Le(0, 2) + Le(Method, 2) + Le(0, 4) + Le(0, 4) + Le(static_cast<uint32_t>(Descriptor.size()), 4)
			+ Le(static_cast<uint32_t>(Descriptor.size()), 4) + Le(static_cast<uint32_t>(Name.size()), 2) + Le(0, 2) + Name + Descriptor;
	}

	// The tests below expect these values in the output, so a change here must be carried over to
	// them, for example "contract.demo" in the library paths.
	const std::string Descriptor = R"({"formatVersion":2,"gameId":"contract.demo","gameDisplayName":"Demo","gameVersion":"1.2","engineVersion":"5.0.3",)"
								   R"("editorBuildId":"build-42","projectModules":[]})";

	// Gives each test its own folder, SDK file and command table. The data folder is set through
	// an environment variable of the whole process, so tests of this fixture must not run at the
	// same time on several threads of one process.
	class LauncherCommandsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			std::random_device Device;
			// The random number keeps test processes that run side by side out of each other's
			// folders.
			Root = fs::temp_directory_path() / ("QuorvelToolLauncher-" + std::to_string(Device()));
			fs::create_directories(Root);
#if defined(_WIN32)
			_wputenv_s(L"QUORVEL_TOOL_DATA", (Root / "Data").wstring().c_str());
#else
			setenv("QUORVEL_TOOL_DATA", (Root / "Data").c_str(), 1);
#endif
			Sdk = Root / "Game" / "Demo.qvsdk";
			WriteBytes(Sdk, SdkBytes(Descriptor));
			for (FToolCommand& Command : QuorvelLauncherCommands::Commands())
			{
				Table.Add(std::move(Command));
			}
		}
		void TearDown() override
		{
			std::error_code Error;
			// The overload with an error code does not throw, so a file that cannot be deleted
			// does not turn a passed test into a failure.
			fs::remove_all(Root, Error);
		}

		struct FRun
		{
			int Exit = -1;
			std::string Out;
			std::string Err;
			FToolJson Json;
		};

		FRun Run(std::vector<std::string> Line)
		{
			FRun Result;
			std::ostringstream Out;
			std::ostringstream Err;
			FToolOutput Output(Out, Err);
			Result.Exit = Table.Run(Line, Output);
			Result.Out = Out.str();
			Result.Err = Err.str();
			// The result is ignored on purpose: a refused command need not print JSON. Tests check
			// Exit before they rely on Json.
			QuorvelToolJson::Parse(Result.Out, Result.Json);
			return Result;
		}

		std::vector<std::string> Create(const std::string& Verb, const std::string& Name, std::vector<std::string> Extra = {})
		{
			std::vector<std::string> Line = {Verb};
			// This verb takes a subcommand, so its line starts with "translations create"; the
			// options after it are the same as for "create".
			if (Verb == "translations")
			{
				Line.push_back("create");
			}
			for (const std::string& Argument : {std::string("--sdk"), Utf8(Sdk), std::string("--editor-root"), Utf8(Root / "Editor"),
					 std::string("--name"), Name, std::string("--author-name"), std::string("Ada")})
			{
				Line.push_back(Argument);
			}
			Line.insert(Line.end(), Extra.begin(), Extra.end());
			return Line;
		}

		// Mod names the source, by "--mod-file" or "--mod-id", and may add further options. The
		// selection, progress and timing files have fixed places under Root, where the tests read
		// them after each run.
		FRun Prepare(const std::vector<std::string>& Mod)
		{
			std::vector<std::string> Line = {"prepare", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor"), "--selection-file",
				Utf8(Root / "selection.txt"), "--progress-file", Utf8(Root / "progress.json"), "--timing-report", Utf8(Root / "timing.json")};
			Line.insert(Line.end(), Mod.begin(), Mod.end());
			return Run(Line);
		}

		// A Mod's plugin folder: "QV_" and the id's digits in upper case.
		static std::string PluginOf(const std::string& ModId)
		{
			std::string Name = "QV_";
			// Skips the four characters of "mod.", so "mod.5a3e" would give "QV_5A3E".
			for (const char Char : ModId.substr(4))
			{
				// toupper is undefined for negative values, which a plain char can hold; the cast
				// rules them out.
				Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Char)));
			}
			return Name;
		}

		fs::path Root;
		fs::path Sdk;
		FToolCommandTable Table;
	};

	// Follows Mods from creation to the two commands that list them, and checks that name, author,
	// id and path arrive unchanged.
	TEST_F(LauncherCommandsTest, CreatedModsAppearInThePreviewAndTheListing)
	{
		const FRun Created = Run(Create("create", "My Mod"));
		ASSERT_EQ(Created.Exit, 0) << Created.Err;
		const std::string ModProject = Created.Json.Get("modProject").Text;
		EXPECT_EQ(fs::path(std::u8string(ModProject.begin(), ModProject.end())), Root / "Data" / "ModLibrary" / "contract.demo" / "My Mod.umod");
		// Written outside the library under the same name. It must not show up in the listings
		// below, which is why they expect two Mods although three were created.
		const FRun Translation = Run(Create("translations", "My Mod", {"--output-file", Utf8(Root / "Elsewhere" / "T.umod")}));
		ASSERT_EQ(Translation.Exit, 0) << Translation.Err;
		FToolJson TranslationSource;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(Root / "Elsewhere" / "T.umod"), TranslationSource));
		EXPECT_TRUE(TranslationSource.Get("translationOnly").IsTrue());
		const FRun Second = Run(Create("create", "My Mod"));
		ASSERT_EQ(Second.Exit, 0);
		// A taken name gets a number instead of overwriting the Mod that is already there.
		EXPECT_EQ(fs::path(Second.Json.Get("modProject").Text).filename(), "My Mod (2).umod");

		const FRun Preview = Run({"sdk-preview", "--sdk", Utf8(Sdk)});
		ASSERT_EQ(Preview.Exit, 0) << Preview.Err;
		EXPECT_EQ(Preview.Json.Get("gameId").Text, "contract.demo");
		EXPECT_EQ(Preview.Json.Get("gameInfo").Get("displayName").Text, "Demo");
		EXPECT_EQ(Preview.Json.Get("engineVersion").Text, "5.0.3");
		EXPECT_EQ(Preview.Json.Get("requiresEditorBuildBinding").Text, "false");
		ASSERT_EQ(Preview.Json.Get("mods").Items.size(), 2u);
		// File-name order: "My Mod (2).umod" sorts before "My Mod.umod".
		const FToolJson& First = Preview.Json.Get("mods").Items[1];
		// This is the Mod created first, though listed second: the space in "My Mod (2)" (hex 20)
		// sorts before the dot in "My Mod.umod" (hex 2E).
		EXPECT_EQ(First.Get("modProject").Text, ModProject);
		EXPECT_EQ(First.Get("name").Text, "My Mod");
		EXPECT_EQ(First.Get("authorName").Text, "Ada");
		// "mod." and 32 hex digits make 36 characters.
		EXPECT_EQ(First.Get("id").Text.size(), 36u);
		EXPECT_EQ(First.Get("supportedGameVersions").Items.at(0).Text, "1.2");

		const FRun Listing = Run({"list-sources", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor")});
		ASSERT_EQ(Listing.Exit, 0);
		ASSERT_EQ(Listing.Json.Get("mods").Items.size(), 2u);
		// Both commands must agree on order and ids, so the same index is compared.
		EXPECT_EQ(Listing.Json.Get("mods").Items[1].Get("id").Text, First.Get("id").Text);
		EXPECT_EQ(Listing.Json.Get("mods").Items[1].Get("modProject").Text, ModProject);
		EXPECT_EQ(Run({"sdk-info", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor")}).Exit, 0);
	}

	TEST_F(LauncherCommandsTest, ImportCopiesASourceOfThisGameIntoTheLibrary)
	{
		// Created outside the library, so that the import has something to copy into it.
		const FRun Created = Run(Create("create", "Outside", {"--output-file", Utf8(Root / "Downloads" / "Outside.umod")}));
		ASSERT_EQ(Created.Exit, 0) << Created.Err;
		const FRun Imported = Run({"import-source", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor"), "--mod-file", Utf8(Root / "Downloads" / "Outside.umod")});
		ASSERT_EQ(Imported.Exit, 0) << Imported.Err;
		const fs::path Target = Root / "Data" / "ModLibrary" / "contract.demo" / "Outside.umod";
		EXPECT_EQ(fs::path(Imported.Json.Get("modProject").Text), Target);
		// The import is a byte-for-byte copy, not a rewritten JSON document.
		EXPECT_EQ(ReadBytes(Target), ReadBytes(Root / "Downloads" / "Outside.umod"));

		// A well-formed editable source with a valid id; just the game differs, so the refusal can
		// come only from the game check.
		WriteBytes(Root / "Downloads" / "Other.umod", R"({"editableSource":true,"id":"mod.0123456789abcdef0123456789abcdef","gameId":"other"})");
		const FRun Foreign = Run({"import-source", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor"), "--mod-file", Utf8(Root / "Downloads" / "Other.umod")});
		EXPECT_EQ(Foreign.Exit, 1);
		// The whole error stream is compared, so an additional message would fail the test as
		// well.
		EXPECT_EQ(Foreign.Err, "QV3640: the Mod source belongs to game \"other\", not \"contract.demo\"\n");
		WriteBytes(Root / "Downloads" / "Bad.umod", "PK not json");
		const FRun Bad = Run({"import-source", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor"), "--mod-file", Utf8(Root / "Downloads" / "Bad.umod")});
		EXPECT_EQ(Bad.Exit, 1);
		EXPECT_EQ(Bad.Err, "QV3640: not an editable Mod source: " + Utf8(Root / "Downloads" / "Bad.umod") + "\n");
	}

	TEST_F(LauncherCommandsTest, RefusesBadSdkFilesAndBadMods)
	{
		// Each archive or descriptor has one defect, so each check is reached separately.
		// "SDK.json" shows that the entry name is matched with its case, and "../x" that a game id
		// cannot carry a path; the id names a library folder.
		const struct
		{
			const char* Name;
			std::string Bytes;
			const char* Error;
		} Cases[] = {
			{"too short", "PK\x03\x04", "QV4300: select a single .qvsdk file"},
			{"deflated", SdkBytes(Descriptor, "sdk.json", 8), "QV4301: invalid SDK descriptor header"},
			{"other first entry", SdkBytes(Descriptor, "SDK.json"), "QV4301: SDK must begin with sdk.json"},
			{"no game id", SdkBytes(R"({"engineVersion":"5.0","editorBuildId":"b"})"), "QV4301: invalid SDK identity or format"},
			{"game id with a path", SdkBytes(R"({"gameId":"../x","engineVersion":"5.0","editorBuildId":"b"})"), "QV4301: invalid SDK identity or format"},
			{"not JSON", SdkBytes("{gameId}"), "QV4301: invalid SDK identity or format"},
		};
		for (const auto& Case : Cases)
		{
			WriteBytes(Sdk, Case.Bytes);
			const FRun Result = Run({"sdk-preview", "--sdk", Utf8(Sdk)});
			EXPECT_EQ(Result.Exit, 1) << Case.Name;
			EXPECT_EQ(Result.Err, std::string(Case.Error) + "\n") << Case.Name;
		}
		// Puts the good SDK back, so that the refusals below come from the Mod's own arguments.
		WriteBytes(Sdk, SdkBytes(Descriptor));
		// A name of blanks alone counts as empty.
		EXPECT_EQ(Run(Create("create", "  ")).Err, "QV3641: a Mod needs a name and an author of 1 to 64 bytes\n");
		// The file is named .png but starts with a GIF signature, so the content decides and not
		// the extension.
		WriteBytes(Root / "cover.png", "GIF89a");
		EXPECT_EQ(Run(Create("create", "M", {"--cover", Utf8(Root / "cover.png")})).Err,
			"QV3641: the cover must be a PNG file of at most 2 MiB: " + Utf8(Root / "cover.png") + "\n");
		// The cover is refused before the Mod file is written, so no half-made Mod stays in the
		// library.
		EXPECT_FALSE(fs::exists(Root / "Data" / "ModLibrary" / "contract.demo" / "M.umod"));
	}

	// Walks one Mod through its whole cycle: first prepare, cached prepare, a source changed
	// outside, a conflict on both sides, and both ways to resolve it. Each step builds on the
	// files the one before left behind, so their order matters.
	TEST_F(LauncherCommandsTest, PrepareWritesTheWorkspacesAndReportsAChangedSource)
	{
		const FRun Created = Run(Create("create", "Prepared"));
		ASSERT_EQ(Created.Exit, 0) << Created.Err;
		const std::string Source = Created.Json.Get("modProject").Text;
		FRun First = Prepare({"--mod-file", Source});
		ASSERT_EQ(First.Exit, 0) << First.Err;
		const std::string Selection = ReadBytes(Root / "selection.txt");
		FToolJson SourceJson;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(fs::path(Source)), SourceJson));
		const std::string ModId = SourceJson.Get("id").Text;
		const fs::path Workspace = Root / "Data" / "Workspaces" / ModId;
		const fs::path ModFolder = Workspace / PluginOf(ModId);
		EXPECT_EQ(SourceJson.Get("pluginName").Text, PluginOf(ModId));
		// Three lines in fixed order: the Mod project, the SDK's project file and the Mod id.
		EXPECT_EQ(Selection, Utf8(ModFolder / "Mod.qvelproject") + "\n" + Utf8(Workspace / "SDK" / "QuorvelSDK.uproject") + "\n" + ModId + "\n");
		// Nothing is cached on the first run, so the stage is "materialize"; the second run below
		// reports "cacheVerify" with a hit.
		EXPECT_EQ(ReadBytes(Root / "timing.json"), R"({"stages":[{"id":"materialize","cacheHit":false}]})");
		EXPECT_EQ(ReadBytes(Root / "progress.json"), R"({"stage":"complete","cacheHit":false})");
		EXPECT_EQ(ReadBytes(Workspace / "SDK" / "Saved/Quorvel/Contract/sdk-plan.json"), R"({"automaticReadOnlyPackages":[]})") << "a descriptor without a plan";
		// A source without a template gets one that names the Mod and the SDK's Contract as the
		// descriptor does.
		FToolJson Template;
		// Hides the SDK descriptor text of the same name for the rest of this test; here it is the
		// Mod's project.json.
		FToolJson Descriptor;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / "manifest.template.json"), Template));
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / "project.json"), Descriptor));
		EXPECT_EQ(Template.Get("id").Text, ModId);
		EXPECT_EQ(Template.Get("pluginName").Text, PluginOf(ModId));
		// Without this check the loop below would also pass if the keys were missing from both
		// files, since two absent values compare equal.
		EXPECT_NE(Template.Get("gameId").Kind, FToolJson::EKind::Null);
		for (const char* Key : {"gameId", "hostContract", "apiVersion", "modType"})
		{
			EXPECT_EQ(Template.Get(Key).Kind, Descriptor.Get(Key).Kind) << Key;
			EXPECT_EQ(Template.Get(Key).Text, Descriptor.Get(Key).Text) << Key;
		}
		EXPECT_EQ(Template.Get("localizationPatches").Kind, FToolJson::EKind::Array);

		// The second run finds the SDK cache, and finds the Mod by its id.
		FRun Second = Prepare({"--mod-id", ModId});
		ASSERT_EQ(Second.Exit, 0) << Second.Err;
		EXPECT_EQ(ReadBytes(Root / "timing.json"), R"({"stages":[{"id":"cacheVerify","cacheHit":true}]})");

		// The source changes outside: QV3648; with the workspace's content changed as well: QV3651.
		WriteBytes(fs::path(Source), ReadBytes(fs::path(Source)) + " ");
		// The blank added at the end leaves the JSON with the same meaning, so the change is
		// detected from the bytes and not from the parsed content.
		EXPECT_EQ(Prepare({"--mod-file", Source}).Err, "QV3648: source changed outside the Editor\n");
		WriteBytes(ModFolder / "Content" / "DA_Edited.uasset", "Edited=1");
		EXPECT_EQ(Prepare({"--mod-file", Source}).Err, "QV3651: source changed while a workspace exists\n");

		// Keeping the workspace writes it, content included, into the source; the next prepare goes through.
		const FRun Resolved = Run({"resolve-source", "--sdk", Utf8(Sdk), "--mod-file", Source, "--resolution", "workspace"});
		ASSERT_EQ(Resolved.Exit, 0) << Resolved.Err;
		FToolJson Kept;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(fs::path(Source)), Kept));
		// The edit made in the workspace is now part of the source, which later lets the "source"
		// resolution bring it back.
		EXPECT_EQ(Kept.Get("workspaceFiles").Get("Content/DA_Edited.uasset").Text, "Edited=1");
		EXPECT_EQ(Kept.Get("id").Text, ModId);
		EXPECT_EQ(Prepare({"--mod-file", Source}).Exit, 0);

		// The editor's form names the workspace; "source" puts the source's version back into it.
		WriteBytes(ModFolder / "Mod.qvelproject", "{}");
		// One damaged file and one file the source does not know: the first must be restored, the
		// second removed.
		WriteBytes(ModFolder / "Content" / "DA_Stray.uasset", "Stray=1");
		ASSERT_EQ(Run({"resolve-source", "--workspace", Utf8(ModFolder), "--mod-file", Source, "--resolution", "source"}).Exit, 0);
		FToolJson Project;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / "Mod.qvelproject"), Project));
		EXPECT_EQ(Project.Get("id").Text, ModId);
		EXPECT_EQ(Project.Get("workspaceFiles").Kind, FToolJson::EKind::Null) << "the Mod project holds no files";
		// Still there because the "workspace" resolution above had saved it into the source.
		EXPECT_EQ(ReadBytes(ModFolder / "Content" / "DA_Edited.uasset"), "Edited=1");
		EXPECT_FALSE(fs::exists(ModFolder / "Content" / "DA_Stray.uasset")) << "content the source does not carry is gone";
		EXPECT_EQ(Prepare({"--mod-file", Source}).Exit, 0) << "source and workspace are in sync again";
		// With neither "--sdk" nor "--workspace" the command line itself is incomplete. That ends
		// with 2, unlike the 1 of a refused operation.
		EXPECT_EQ(Run({"resolve-source", "--mod-file", Source, "--resolution", "source"}).Exit, 2);
		// A well-formed id that no source in the library has.
		EXPECT_EQ(Prepare({"--mod-id", "mod.ffffffffffffffffffffffffffffffff"}).Err, "QV3640: no editable source of mod.ffffffffffffffffffffffffffffffff\n");
	}

	// An SDK file as a game publishes it: the descriptor, the project, the Contract description, the
	// game program and the game's engine files.
	std::string FullSdk(const std::vector<std::pair<std::string, std::string>>& Extra = {})
	{
		struct FFile
		{
			std::string Name;
			std::string Text;
			uint32_t Mode = 0100644;
		};
		// The modes are octal Unix file modes: 0100644 is a regular file without execute
		// permission, 0100755 one with it. The program is the single executable here, which the
		// permission checks rely on.
		std::vector<FFile> Files = {{"sdk.json", Descriptor}, {"QuorvelSDK.uproject", R"({"FileVersion":3,"Modules":[{"Name":"QuorvelAuthoring"}]})"},
			{"Saved/Quorvel/Contract/api.json",
				R"({"gameId":"contract.demo","contractId":"c0ffee","cookProfile":"Windows","engineVersion":"5.0.3-0+UE5","apiVersion":3,"gameVersion":"1.2"})"},
			{"Binaries/Linux/QuorvelSDK", "#!/bin/sh\n", 0100755}, {"Engine/Quorvel/AuthoringLayout.json", "{}"}};
		// Extra files are added as given, including names that are invalid or already taken; the
		// refusal test depends on that.
		for (const auto& [Name, Text] : Extra)
		{
			Files.push_back({Name, Text});
		}
		// Stored entries, then the central directory with each file's Unix mode (made on a Unix host).
		std::string Entries;
		std::string Directory;
		for (const FFile& File : Files)
		{
			// CRC, both sizes, name length and extra length stand in the same order in the local
			// and the central header, so one string serves both.
			const std::string Sizes = Le(0, 4) + Le(static_cast<uint32_t>(File.Text.size()), 4) + Le(static_cast<uint32_t>(File.Text.size()), 4)
				+ Le(static_cast<uint32_t>(File.Name.size()), 2) + Le(0, 2);
			// Must run before Entries grows below, because Entries.size() is the offset of this
			// file's local header: 0 for the first one. The high byte 3 of "made by" means Unix,
			// and the mode sits in the upper half of the external attributes, so 0100755 (hex
			// 81ED) becomes hex 81ED0000.
			Directory += "PK\x01\x02" + Le((3 << 8) | 20, 2) + Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Sizes + Le(0, 2) + Le(0, 2) + Le(0, 2)
				+ Le(File.Mode << 16, 4) + Le(static_cast<uint32_t>(Entries.size()), 4) + File.Name;
			Entries += "PK\x03\x04" + Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Sizes + File.Name + File.Text;
		}
		// The end record: disk numbers, the entry count twice, then the size of the directory and
		// its offset, which equals the length of the entries before it, and an empty comment.
		return Entries + Directory + "PK\x05\x06" + Le(0, 4) + Le(static_cast<uint32_t>(Files.size()), 2) + Le(static_cast<uint32_t>(Files.size()), 2)
			+ Le(static_cast<uint32_t>(Directory.size()), 4) + Le(static_cast<uint32_t>(Entries.size()), 4) + Le(0, 2);
	}

	TEST_F(LauncherCommandsTest, PrepareMaterialisesTheSdkAndTheModAsTheEditorOpensThem)
	{
		// Replaces the fixture's SDK file, which holds nothing but a descriptor, by a complete
		// one.
		WriteBytes(Sdk, FullSdk());
		const fs::path Source = Root / "Sources" / "Banner.umod";
		const std::string ModId = "mod.5a3e00000000000000000000000000aa";
		// File contents are JSON strings, so quotes inside them are escaped once more. The
		// workspace must receive the unescaped text, as checked below.
		WriteBytes(Source, R"({"formatVersion":2,"editableSource":true,"id":")" + ModId + R"(","name":"Banner","gameId":"contract.demo","modType":"content",)"
							   R"("workspaceFiles":{"Content/Blueprints/BP_Banner.json":"{\"Class\":\"Blueprint\"}","manifest.template.json":"{\"id\":\"x\"}"}})");
		const FRun Prepared = Prepare({"--mod-file", Utf8(Source), "--game-root", Utf8(Root / "Game")});
		ASSERT_EQ(Prepared.Exit, 0) << Prepared.Err;

		const fs::path Workspace = Root / "Data" / "Workspaces" / ModId;
		const fs::path ModFolder = Workspace / "QV_5A3E00000000000000000000000000AA";
		EXPECT_EQ(ReadBytes(Workspace / "SDK" / "QuorvelSDK.uproject"), R"({"FileVersion":3,"Modules":[{"Name":"QuorvelAuthoring"}]})");
		EXPECT_EQ(ReadBytes(Workspace / "SDK" / "sdk.json"), Descriptor);
		EXPECT_EQ(ReadBytes(Workspace / "Engine" / "Quorvel" / "AuthoringLayout.json"), "{}") << "engine files lie beside the SDK project";
#if !defined(_WIN32)
		// The execute bit comes from the mode in the archive's central directory. Windows has no
		// such permission bit, so this is checked elsewhere only.
		EXPECT_NE(fs::status(Workspace / "SDK" / "Binaries" / "Linux" / "QuorvelSDK").permissions() & fs::perms::owner_exec, fs::perms::none);
		EXPECT_EQ(fs::status(Workspace / "SDK" / "sdk.json").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
		FToolJson WorkspaceFile;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(Workspace / "SDK" / ".quorvel-sdk-workspace.json"), WorkspaceFile));
		EXPECT_EQ(WorkspaceFile.Get("mod").Text, ModId);
		EXPECT_EQ(WorkspaceFile.Get("sdkFile").Text, Utf8(Sdk));
		EXPECT_EQ(WorkspaceFile.Get("gameRoot").Text, Utf8(Root / "Game"));

		// The Mod folder is named by the plugin, holds the project the editor checks and a descriptor
		// bound to the SDK's Contract description.
		FToolJson Project;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / "Mod.qvelproject"), Project));
		EXPECT_EQ(Project.Get("formatVersion").Text, "2");
		EXPECT_EQ(Project.Get("pluginName").Text, "QV_5A3E00000000000000000000000000AA");
		EXPECT_EQ(Project.Get("workspaceFiles").Kind, FToolJson::EKind::Null);
		FToolJson Info;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / "project.json"), Info));
		// Numbers are compared by their text. "guid" is the Mod id's digits in upper case, and
		// "hostContract" takes the "contractId" of the SDK's api.json, here "c0ffee".
		const std::pair<const char*, const char*> Expected[] = {{"formatVersion", "4"}, {"guid", "5A3E00000000000000000000000000AA"},
			{"namespace", "QV_5A3E00000000000000000000000000AA"}, {"id", ModId.c_str()}, {"name", "Banner"},
			{"entryClass", "/QV_5A3E00000000000000000000000000AA/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C"}, {"gameId", "contract.demo"},
			{"hostContract", "c0ffee"}, {"cookProfile", "Windows"}, {"engineVersion", "5.0.3-0+UE5"}, {"apiVersion", "3"}};
		for (const auto& [Key, Value] : Expected)
		{
			EXPECT_EQ(Info.Get(Key).Text, Value) << Key;
		}
		EXPECT_EQ(ReadBytes(ModFolder / "manifest.template.json"), R"({"id":"x"})") << "the source's own template";
		EXPECT_EQ(ReadBytes(ModFolder / "Content" / "Blueprints" / "BP_Banner.json"), R"({"Class":"Blueprint"})");
		FToolJson State;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(ModFolder / ".source-state.json"), State));
		EXPECT_EQ(State.Get("source").Text, Utf8(Source));

		// Saving carries the descriptor, content and translation catalogs back (no other file of
		// the translations folder); an unchanged workspace is no conflict.
		WriteBytes(ModFolder / "Translations" / "fr.json", R"({"formatVersion":1,"culture":"fr","entries":[]})");
		WriteBytes(ModFolder / "Translations" / "notes.txt", "draft");
		WriteBytes(ModFolder / "Translations" / "old" / "de.json", "{}");
		ASSERT_EQ(Run({"save-source", "--workspace", Utf8(ModFolder), "--mod-file", Utf8(Source)}).Exit, 0);
		FToolJson Saved;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(Source), Saved));
		EXPECT_EQ(Saved.Get("workspaceFiles").Get("project.json").Text, ReadBytes(ModFolder / "project.json"));
		EXPECT_EQ(Saved.Get("workspaceFiles").Get("Content/Blueprints/BP_Banner.json").Text, R"({"Class":"Blueprint"})");
		// The state file describes this workspace and its source path, so it must not travel with
		// the source.
		EXPECT_EQ(Saved.Get("workspaceFiles").Get(".source-state.json").Kind, FToolJson::EKind::Null);
		EXPECT_EQ(Saved.Get("workspaceFiles").Get("Translations/fr.json").Text, R"({"formatVersion":1,"culture":"fr","entries":[]})");
		EXPECT_EQ(Saved.Get("workspaceFiles").Get("Translations/notes.txt").Kind, FToolJson::EKind::Null);
		// A catalog is taken from the Translations folder itself; a .json file in a folder below
		// it is left out.
		EXPECT_EQ(Saved.Get("workspaceFiles").Get("Translations/old/de.json").Kind, FToolJson::EKind::Null);
		// A workspace made again from the saved source has its catalog back.
		fs::remove_all(ModFolder);
		// The Mod folder was deleted, so whatever is in it now can come only from the saved
		// source.
		EXPECT_EQ(Prepare({"--mod-file", Utf8(Source)}).Exit, 0);
		EXPECT_EQ(ReadBytes(ModFolder / "Translations" / "fr.json"), R"({"formatVersion":1,"culture":"fr","entries":[]})");
	}

	// Each refusal must come before anything is written, so besides the error text the test looks
	// for files and folders that should not exist.
	TEST_F(LauncherCommandsTest, PrepareRefusesSdkFilesAndSourcesThatReachOutsideTheirFolders)
	{
		// Each case damages one thing in an archive that is otherwise complete. The last one ends
		// three bytes into the program's text, so that entry is incomplete and the central
		// directory is gone.
		const struct
		{
			const char* Name;
			std::string Bytes;
			const char* Error;
		} Sdks[] = {
			{"a parent folder", FullSdk({{"Content/../../../Escaped.txt", "x"}}), "QV4301: invalid SDK entry name"},
			{"an absolute path", FullSdk({{"/tmp/Escaped.txt", "x"}}), "QV4301: invalid SDK entry name"},
			{"a backslash", FullSdk({{"Content\\..\\Escaped.txt", "x"}}), "QV4301: invalid SDK entry name"},
			{"a drive", FullSdk({{"C:/Escaped.txt", "x"}}), "QV4301: invalid SDK entry name"},
			{"a name twice", FullSdk({{"Config/A.ini", "x"}, {"Config/A.ini", "y"}}), "QV4301: invalid SDK entry name"},
			{"bytes after the archive", FullSdk() + "trailing", "QV4301: SDK directory does not match its entries"},
			{"an entry cut short", FullSdk().substr(0, FullSdk().find("#!/bin/sh") + 3), "QV4301: SDK entries must be stored whole"},
		};
		for (const auto& Case : Sdks)
		{
			std::error_code Ignored;
			// Removes what the previous case left, so the missing "Workspaces" folder below says
			// something about this case.
			fs::remove_all(Root / "Data", Ignored);
			WriteBytes(Sdk, Case.Bytes);
			// Creating a Mod still succeeds with these archives, because their first entry is a
			// valid descriptor. The refusal therefore belongs to prepare, which reads the other
			// entries.
			const FRun Created = Run(Create("create", "Escape"));
			ASSERT_EQ(Created.Exit, 0) << Created.Err;
			const FRun Result = Prepare({"--mod-file", Created.Json.Get("modProject").Text});
			EXPECT_EQ(Result.Exit, 1) << Case.Name;
			EXPECT_EQ(Result.Err, std::string(Case.Error) + "\n") << Case.Name;
			EXPECT_FALSE(fs::exists(Root / "Data" / "Workspaces")) << Case.Name;
			EXPECT_FALSE(fs::exists(Root / "Escaped.txt")) << Case.Name;
		}

		// A source whose files or id would lead out of its workspace is refused before anything is written.
		WriteBytes(Sdk, FullSdk());
		const fs::path Source = Root / "Sources" / "Evil.umod";
		// "Saved/Escaped.txt" would stay inside the Mod folder and is refused all the same: a
		// source may carry files just in certain places, not anywhere below its folder.
		const struct
		{
			const char* Name;
			std::string Id;
			std::string File;
			std::string Error;
		} Sources[] = {
			{"a file outside the Mod folder", "mod.0123456789abcdef0123456789abcdef", "../../../../Escaped.txt",
				"QV3640: the Mod source carries a file outside its Mod folder: ../../../../Escaped.txt"},
			{"a file outside its content", "mod.0123456789abcdef0123456789abcdef", "Saved/Escaped.txt",
				"QV3640: the Mod source carries a file outside its Mod folder: Saved/Escaped.txt"},
			{"an id with folders", "mod./../../../../../../../Escape.txt", "Content/A.uasset", "QV3640: not an editable Mod source: " + Utf8(Source)},
		};
		for (const auto& Case : Sources)
		{
			WriteBytes(Source, R"({"editableSource":true,"id":")" + Case.Id + R"(","gameId":"contract.demo","workspaceFiles":{")" + Case.File + R"(":"x"}})");
			const FRun Result = Prepare({"--mod-file", Utf8(Source)});
			EXPECT_EQ(Result.Exit, 1) << Case.Name;
			EXPECT_EQ(Result.Err, Case.Error + "\n") << Case.Name;
			// From Data/Workspaces/<id>/<plugin> four steps up lead to Root, so this is where
			// "../../../../Escaped.txt" would have landed.
			EXPECT_FALSE(fs::exists(Root / "Escaped.txt")) << Case.Name;
			EXPECT_FALSE(fs::exists(Root / "Data" / "Escaped.txt")) << Case.Name;
		}
	}

	// Saves a workspace into its source, then changes the source behind the tool's back. The
	// refused saves must leave the outside version exactly as it is.
	TEST_F(LauncherCommandsTest, SaveSourceWritesTheWorkspaceIntoTheSourceUnlessTheSourceChanged)
	{
		const FRun Created = Run(Create("create", "Saved"));
		ASSERT_EQ(Created.Exit, 0) << Created.Err;
		const fs::path Source = fs::path(Created.Json.Get("modProject").Text);
		// A save needs a prepared workspace that remembers the state of its source, so prepare has
		// to come first.
		ASSERT_EQ(Run({"prepare", "--sdk", Utf8(Sdk), "--editor-root", Utf8(Root / "Editor"), "--selection-file", Utf8(Root / "selection.txt"), "--progress-file",
					  Utf8(Root / "progress.json"), "--timing-report", Utf8(Root / "timing.json"), "--mod-file", Utf8(Source)})
					  .Exit,
			0);
		FToolJson SourceJson;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(Source), SourceJson));
		const fs::path ModFolder = Root / "Data" / "Workspaces" / SourceJson.Get("id").Text / PluginOf(SourceJson.Get("id").Text);
		WriteBytes(ModFolder / "Content" / "Tuning" / "DA_Tuning.uasset", "Damage=42");
		const std::vector<std::string> Save = {"save-source", "--workspace", Utf8(ModFolder), "--mod-file", Utf8(Source)};

		const FRun Saved = Run(Save);
		ASSERT_EQ(Saved.Exit, 0) << Saved.Err;
		FToolJson SavedJson;
		ASSERT_TRUE(QuorvelToolJson::Parse(ReadBytes(Source), SavedJson));
		EXPECT_EQ(SavedJson.Get("workspaceFiles").Get("Content/Tuning/DA_Tuning.uasset").Text, "Damage=42") << "the source holds the saved package";
		EXPECT_EQ(SavedJson.Get("id").Text, SourceJson.Get("id").Text);
		// The baseline is the copy of the source that later saves are measured against. It must
		// follow each save, or the tool's own write would look like a change from outside.
		EXPECT_EQ(ReadBytes(ModFolder.parent_path() / "source-baseline.umod"), ReadBytes(Source)) << "the next save sees no change";
		// Saving again with nothing changed is no conflict.
		EXPECT_EQ(Run(Save).Exit, 0);

		// Changed outside: nothing is written, the conflict and the decision are both on the error stream.
		const std::string Outside = ReadBytes(Source) + " ";
		WriteBytes(Source, Outside);
		const FRun Refused = Run(Save);
		EXPECT_EQ(Refused.Exit, 1);
		// rfind with position 0 tests for a prefix: the first line and the code of the second are
		// fixed, the rest of the text is left open.
		EXPECT_EQ(Refused.Err.rfind("QV3648: source changed outside the Editor\nQV3668: ", 0), 0u) << Refused.Err;
		EXPECT_EQ(ReadBytes(Source), Outside);
		// With the workspace edited as well, the code changes from QV3648 to QV3651, while the
		// source still stays untouched.
		WriteBytes(ModFolder / "Content" / "Tuning" / "DA_Tuning.uasset", "Damage=43");
		EXPECT_EQ(Run(Save).Err.rfind("QV3651: source changed while a workspace exists\nQV3668: ", 0), 0u) << "the workspace changed too";
		EXPECT_EQ(ReadBytes(Source), Outside);
		// A folder that was never prepared gets its own code instead of a conflict.
		EXPECT_EQ(Run({"save-source", "--workspace", Utf8(Root / "Nowhere"), "--mod-file", Utf8(Source)}).Err.rfind("QV3643: ", 0), 0u);
	}

	TEST(ToolJson, ReadsStrictlyAndWritesBack)
	{
		FToolJson Value;
		ASSERT_TRUE(QuorvelToolJson::Parse(" {\"a\":[1,true,null,\"x\\u00fc\\ud83d\\ude00\"],\"b\":{}} ", Value));
		EXPECT_EQ(QuorvelToolJson::Write(Value), "{\"a\":[1,true,null,\"x\xC3\xBC\xF0\x9F\x98\x80\"],\"b\":{}}");
		// Covers empty and cut-off input, a missing value, a trailing comma, text after the value,
		// half a surrogate pair, a raw line break inside a string and an incomplete literal.
		for (const char* Bad : {"", "{", "{\"a\":}", "[1,]", "{} x", "\"\\ud800\"", "\"a\nb\"", "tru"})
		{
			EXPECT_FALSE(QuorvelToolJson::Parse(Bad, Value)) << Bad;
		}
	}
}
