/*
 * Runs the launcher's "create" command end to end with a shell script in place of the editor, and
 * checks both the Mod source it produces and what remains after a failure. SetUp builds the SDK
 * file and a command table in which "create" is wrapped with the seed step, which is also given
 * the handler of "prepare". A test first writes the script with WriteEditor, then calls Create and
 * inspects the files below Root. The tool's data folder is passed through a process-wide
 * environment variable, so it has to be set before a command runs.
 */
#include "LauncherCommands.h"
#include "ModCreateSeed.h"
#include "ModZipWriter.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
	// An SDK file, a tool data folder of this test and a Mod editor whose editor is a script standing
	// in for the seed commandlet: it records its arguments and runs Seed.
	class ModCreateSeedTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The random suffix keeps runs that overlap, or follow an aborted one, out of each
			// other's folder.
			Root = fs::temp_directory_path() / ("QuorvelCreateSeed-" + std::to_string(std::random_device()()));
			setenv("QUORVEL_TOOL_DATA", (Root / "Data").c_str(), 1);
			FModZipWriter Sdk;
			const std::string Descriptor = R"({"formatVersion":2,"gameId":"contract.demo","gameDisplayName":"Demo","gameVersion":"1.2","engineVersion":"5.0.3",)"
										   R"("editorBuildId":"build-42","projectModules":[]})";
			Sdk.Add("sdk.json", std::vector<uint8_t>(Descriptor.begin(), Descriptor.end()), FModZipWriter::EMethod::Stored);
			std::vector<uint8_t> Bytes;
			std::string Error;
			ASSERT_TRUE(Sdk.Finish(Bytes, Error)) << Error;
			ASSERT_TRUE(QuorvelToolFiles::WriteReplacing(Root / "Demo.qvsdk", std::string(Bytes.begin(), Bytes.end())));
			std::vector<FToolCommand> Commands = QuorvelLauncherCommands::Commands();
			const auto Prepare = std::find_if(Commands.begin(), Commands.end(), [](const FToolCommand& Command) { return std::string(Command.Spec.Name) == "prepare"; });
			ASSERT_NE(Prepare, Commands.end());
			// Copied before the loop below, which moves every command out of the vector; read
			// through the iterator afterwards, the handler could already be moved from.
			const FToolHandler PrepareHandler = Prepare->Handler;
			for (FToolCommand& Command : Commands)
			{
				// The name is tested before either branch moves the command. Commands other than
				// "create" enter the table unchanged.
				Table.Add(std::string(Command.Spec.Name) == "create" ? QuorvelModCreateSeed::Wrap(std::move(Command), PrepareHandler) : std::move(Command));
			}
		}
		void TearDown() override
		{
			unsetenv("QUORVEL_TOOL_DATA");
			std::error_code Error;
			// The overload with an error code does not throw, so a folder that is already gone or
			// cannot be removed does not fail the test here.
			fs::remove_all(Root, Error);
		}

		// Seed is shell text appended to a fixed start, which writes the arguments to args.txt one
		// per line and sets $project from -QuorvelProject=. For
		// -QuorvelProject=/w/Mod.qvelproject, $project becomes /w/Mod.qvelproject. Seed also
		// decides the script's exit code.
		void WriteEditor(const std::string& Seed) const
		{
			const fs::path Editor = Root / "Mod Editor/Engine/Binaries/Win64/UnrealEditor";
			const std::string Script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + QuorvelToolFiles::FromPath(Root / "args.txt") + "'\n"
				"for a in \"$@\"; do case \"$a\" in -QuorvelProject=*) project=\"${a#-QuorvelProject=}\";; esac; done\n" + Seed;
			ASSERT_TRUE(QuorvelToolFiles::WriteReplacing(Editor, Script));
			// A written file is not executable by itself; without this the script could not be
			// started.
			fs::permissions(Editor, fs::perms::owner_all);
		}

		// Overwrites both texts on each call, so a second run in the same test is not mixed with
		// the first. The SDK, editor folder and names stay the same; only the script differs
		// between runs.
		int Create(std::string& Out, std::string& Err) const
		{
			std::ostringstream OutStream;
			std::ostringstream ErrStream;
			FToolOutput Output(OutStream, ErrStream);
			const int Exit = Table.Run({"create", "--sdk", QuorvelToolFiles::FromPath(Root / "Demo.qvsdk"), "--editor-root", QuorvelToolFiles::FromPath(Root / "Mod Editor"),
										   "--name", "New Mod", "--author-name", "Ada"},
				Output);
			Out = OutStream.str();
			Err = ErrStream.str();
			return Exit;
		}

		fs::path Root;
		FToolCommandTable Table;
	};
}

// The new source carries the entry Blueprint the editor's seed commandlet saved in its workspace.
TEST_F(ModCreateSeedTest, TheNewSourceCarriesTheSeededEntry)
{
	// Does what the test needs of a seed: it puts the entry package below the folder of the
	// project it was given, and exits with 0.
	WriteEditor("mkdir -p \"$(dirname \"$project\")/Content/__QuorvelInternal\"\necho seeded > \"$(dirname \"$project\")/Content/__QuorvelInternal/BP_ModEntry.uasset\"\n"
				"echo 'LogTemp: Display: Mod Blueprint created'\nexit 0\n");
	std::string Out;
	std::string Err;
	ASSERT_EQ(Create(Out, Err), 0) << Err;
	FToolJson Answer;
	ASSERT_TRUE(QuorvelToolJson::Parse(Out, Answer)) << Out;
	std::string Source;
	// The answer names the new source by path; the read is capped at 1 << 20 bytes, which is 1
	// MiB.
	ASSERT_TRUE(QuorvelToolFiles::ReadCapped(QuorvelToolFiles::ToPath(Answer.Get("modProject").Text), 1 << 20, Source));
	FToolJson Document;
	ASSERT_TRUE(QuorvelToolJson::Parse(Source, Document));
	// The line break comes from the script's echo, so the package's content arrives byte for byte.
	EXPECT_EQ(Document.Get("workspaceFiles").Get("Content/__QuorvelInternal/BP_ModEntry.uasset").Text, "seeded\n");

	const std::string Id = Document.Get("id").Text;
	const std::string Plugin = Document.Get("pluginName").Text;
	const fs::path Workspace = Root / "Data/Workspaces" / Id;
	std::string Arguments;
	ASSERT_TRUE(QuorvelToolFiles::ReadCapped(Root / "args.txt", 1 << 20, Arguments));
	// Compares the whole command line, so order matters as well: the SDK project comes first, then
	// the switches. The paths follow from the new Mod's id and plugin name, read from the source
	// above.
	EXPECT_EQ(Arguments, QuorvelToolFiles::FromPath(fs::absolute(Workspace / "SDK/QuorvelSDK.uproject")) + "\n-run=QuorvelAuthorSeed\n-CreateModBlueprint=/" + Plugin
		+ "/__QuorvelInternal/BP_ModEntry\n-ParentClass=/Script/QuorvelRuntime.QuorvelEntry\n-QuorvelProject="
		+ QuorvelToolFiles::FromPath(fs::absolute(Workspace / Plugin / "Mod.qvelproject")) + "\n-QuorvelSelectedMod=" + Id + "\n-QuorvelSDKOffline\n-Unattended\n");
}

// A seed the editor refuses ends "create" with the editor's line and leaves neither the source nor
// its workspace.
TEST_F(ModCreateSeedTest, ARefusedSeedLeavesNoSource)
{
	WriteEditor("echo 'LogTemp: Error: QV2006: Mod Blueprint parent, namespace or output path is not approved'\nexit 1\n");
	std::string Out;
	std::string Err;
	EXPECT_EQ(Create(Out, Err), 1);
	// The log prefix "LogTemp: Error: " is cut off, and what remains from the code onwards is the
	// only error text.
	EXPECT_EQ(Err, "QV2006: Mod Blueprint parent, namespace or output path is not approved\n");
	std::error_code Error;
	// With an error code, is_empty returns false for a path that does not exist, so the folder
	// itself must be there and hold nothing.
	EXPECT_TRUE(fs::is_empty(Root / "Data/ModLibrary/contract.demo", Error)) << Error.message();
	EXPECT_TRUE(fs::is_empty(Root / "Data/Workspaces", Error)) << Error.message();

	// Removing the editor's folder leaves the SDK file in place, so the second run can differ only
	// in the missing editor.
	fs::remove_all(Root / "Mod Editor", Error);
	EXPECT_EQ(Create(Out, Err), 1);
	EXPECT_EQ(Err, "QV4910: the engine's editor is missing: " + QuorvelToolFiles::FromPath(Root / "Mod Editor/Engine/Binaries/Win64/UnrealEditor") + "\n");
	EXPECT_TRUE(fs::is_empty(Root / "Data/ModLibrary/contract.demo", Error)) << Error.message();
}
