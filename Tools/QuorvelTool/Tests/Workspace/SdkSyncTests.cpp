/*
 * Exercises the sdk-sync command on a small workspace in a temporary folder. The fixture writes
 * the first revision of the project files, Publish packs a newer one into an SDK zip beside it,
 * and Sync runs the command and returns its exit code, error text and parsed report. The tests
 * follow the intended order of use: a plan reports the changes and a revision, and an apply passes
 * that revision back. Workspace files are read afterwards to show what was written, removed or
 * left alone.
 */
#include "ModZipWriter.h"
#include "SdkSync.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
	using QuorvelToolFiles::FromPath;

	// The editorBuildId matches the --editor-build-id that Sync passes; a descriptor with another
	// value is refused.
	const std::string Descriptor = R"({"formatVersion":2,"gameId":"arena","engineVersion":"5.0.3","editorBuildId":"build-42","projectModules":[]})";

	// An SDK project folder as a workspace holds it, and the SDK file republished beside it.
	class SdkSyncTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The random suffix keeps test runs from sharing a folder.
			Root = fs::temp_directory_path() / ("QuorvelSdkSync-" + std::to_string(std::random_device()()));
			Workspace = Root / "SDK";
			Write(Workspace / "sdk.json", Descriptor);
			Write(Workspace / "Config/DefaultGame.ini", "[Game]\n");
			Write(Workspace / "Content/Maps/Arena.umap", "arena 1");
			Write(Workspace / "Content/Props/Crate.uasset", "crate 1");
			Write(Workspace / "Content/Props/Gone.uasset", "gone 1");
			Write(Workspace / "Plugins/Quorvel/Content/Icon.uasset", "icon 1");
			Write(Workspace / "Saved/Autosave.txt", "the author's, not the SDK's");
		}
		void TearDown() override
		{
			// The error_code overload reports a failed removal without throwing out of the
			// teardown.
			std::error_code Error;
			fs::remove_all(Root, Error);
		}

		// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper,
		// not the test that called it.
		static void Write(const fs::path& Path, const std::string& Bytes) { ASSERT_TRUE(QuorvelToolFiles::WriteReplacing(Path, Bytes)); }
		static std::string Read(const fs::path& Path)
		{
			std::string Bytes;
			return QuorvelToolFiles::ReadCapped(Path, 1 << 20, Bytes) ? Bytes : std::string("<missing>");
		}

		// Publishes the SDK file with these project files (and one engine file, never synced).
		void Publish(const std::vector<std::pair<std::string, std::string>>& Files, const std::string& Sdk = Descriptor)
		{
			// The descriptor goes in first, then the project files, all stored uncompressed. The
			// archive replaces Arena.qvsdk at a fixed path, so the next Sync reads the latest
			// published revision.
			FModZipWriter Writer;
			const auto Bytes = [](const std::string& Text) { return std::vector<uint8_t>(Text.begin(), Text.end()); };
			Writer.Add("sdk.json", Bytes(Sdk), FModZipWriter::EMethod::Stored);
			for (const auto& [Name, Text] : Files)
			{
				Writer.Add(Name, Bytes(Text), FModZipWriter::EMethod::Stored);
			}
			Writer.Add("Engine/Binaries/Linux/Game", Bytes("engine 2"), FModZipWriter::EMethod::Stored);
			std::vector<uint8_t> Archive;
			std::string Error;
			ASSERT_TRUE(Writer.Finish(Archive, Error)) << Error;
			Write(Root / "Arena.qvsdk", std::string(Archive.begin(), Archive.end()));
		}

		// Compared with SetUp, Arena, Crate and Icon have new bytes, Duel is new, Gone is absent
		// and DefaultGame.ini is the same. That gives each kind of change a plan can list, plus
		// one file it must leave out. Extra adds one more file, used for a native binary.
		void PublishSecondRevision(const std::string& Extra = std::string())
		{
			std::vector<std::pair<std::string, std::string>> Files = {{"Config/DefaultGame.ini", "[Game]\n"}, {"Content/Maps/Arena.umap", "arena 2"},
				{"Content/Maps/Duel.umap", "duel 1"}, {"Content/Props/Crate.uasset", "crate 2"}, {"Plugins/Quorvel/Content/Icon.uasset", "icon 2"}};
			if (!Extra.empty())
			{
				Files.emplace_back(Extra, "native 2");
			}
			Publish(Files);
		}

		struct FResult
		{
			int Exit = -1;
			std::string Err;
			FToolJson Report;
		};

		// Runs the command through the tool's own command line.
		FResult Sync(std::vector<std::string> Extra)
		{
			std::vector<std::string> Line = {"sdk-sync", "--sdk", FromPath(Root / "Arena.qvsdk"), "--mod-project", FromPath(Root / "Mod/Mod.qvelproject"), "--workspace",
				FromPath(Workspace), "--editor-build-id", "build-42", "--report", FromPath(Root / "Report.json")};
			// Extra holds what differs between runs: plan or apply, the expected revision and the
			// protected packages.
			Line.insert(Line.end(), Extra.begin(), Extra.end());
			FToolCommandTable Table;
			Table.Add({QuorvelSdkSync::Spec(), &QuorvelSdkSync::Run});
			std::ostringstream Out;
			std::ostringstream Err;
			FToolOutput Output(Out, Err);
			FResult Result;
			Result.Exit = Table.Run(Line, Output);
			Result.Err = Err.str();
			std::error_code Error;
			// A refused run may leave no report. Report then keeps its default state, whose Kind a
			// test compares with Null.
			if (fs::exists(Root / "Report.json", Error))
			{
				EXPECT_TRUE(QuorvelToolJson::Parse(Read(Root / "Report.json"), Result.Report));
			}
			// Removed after every run, so a later run that writes nothing cannot pick up this
			// report.
			fs::remove(Root / "Report.json", Error);
			return Result;
		}

		// Keeps the order of the report, so the comparisons in the tests also fix the order of the
		// entries.
		static std::vector<std::string> List(const FToolJson& Report, const char* Field)
		{
			std::vector<std::string> Items;
			for (const FToolJson& Item : Report.Get(Field).Items)
			{
				Items.push_back(Item.Text);
			}
			return Items;
		}

		fs::path Root;
		fs::path Workspace;
	};
}

TEST(SdkSyncFiles, PackagesAndRestartFiles)
{
	struct FCase
	{
		const char* File;
		const char* Package;
		bool bRestart;
	};
	// Content/ maps to /Game/ and Plugins/Quorvel/Content/ to /Quorvel/, with the extension
	// dropped whatever its case. Other places, and a path with "..", give an empty package. Having
	// no package does not imply a restart: the .ini file has none and needs none, while binaries,
	// .uplugin and .uproject files do.
	const FCase Cases[] = {
		{"Content/Maps/Arena.umap", "/Game/Maps/Arena", false},
		{"Content/Props/Crate.UASSET", "/Game/Props/Crate", false},
		{"Plugins/Quorvel/Content/UI/Icon.uasset", "/Quorvel/UI/Icon", false},
		{"Plugins/Quorvel/Quorvel.uplugin", "", true},
		{"Plugins/Quorvel/Binaries/Win64/Q.dll", "", true},
		{"Binaries/Linux/QuorvelSDK", "", true},
		{"QuorvelSDK.uproject", "", true},
		{"Config/DefaultGame.ini", "", false},
		{"Content/../Escape.uasset", "", false},
		{"Plugins/Quorvel/Source/A.uasset", "", false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelSdkSync::PackageOfFile(Case.File), Case.Package) << Case.File;
		EXPECT_EQ(QuorvelSdkSync::IsRestartFile(Case.File), Case.bRestart) << Case.File;
	}
}

// The plan lists the changes and keeps a protected package; applying it with the planned revision
// brings the workspace to the SDK, after which nothing but the kept package is left to do.
TEST_F(SdkSyncTest, PlansThenAppliesKeepingProtectedPackages)
{
	PublishSecondRevision();
	// /Game/Unrelated has no change in this SDK, so protecting it must not put it among the
	// deferred packages.
	const FResult Plan = Sync({"--plan-only", "--protected-package", "/Game/Props/Crate", "--protected-package", "/Game/Unrelated"});
	ASSERT_EQ(Plan.Exit, 0) << Plan.Err;
	EXPECT_EQ(Plan.Report.Get("status").Text, "ready");
	const std::string Revision = Plan.Report.Get("revision").Text;
	EXPECT_EQ(Revision.size(), 64u);
	// Crate differs too but is protected, so it appears under deferredPackages instead.
	// DefaultGame.ini has equal bytes and is not listed.
	EXPECT_EQ(List(Plan.Report, "changedFiles"),
		(std::vector<std::string>{"Content/Maps/Arena.umap", "Content/Maps/Duel.umap", "Plugins/Quorvel/Content/Icon.uasset"}));
	EXPECT_EQ(List(Plan.Report, "changedPackages"), (std::vector<std::string>{"/Game/Maps/Arena", "/Game/Maps/Duel", "/Quorvel/Icon"}));
	EXPECT_EQ(List(Plan.Report, "removedFiles"), std::vector<std::string>{"Content/Props/Gone.uasset"});
	EXPECT_EQ(List(Plan.Report, "removedPackages"), std::vector<std::string>{"/Game/Props/Gone"});
	EXPECT_EQ(List(Plan.Report, "deferredPackages"), std::vector<std::string>{"/Game/Props/Crate"});
	EXPECT_EQ(Read(Workspace / "Content/Maps/Arena.umap"), "arena 1") << "a plan changes nothing";

	// The protection has to be given again, as the apply run takes it from its own command line.
	// /Game/Unrelated is dropped here and the revision still matches, so that entry has no part in
	// it.
	const FResult Applied = Sync({"--expected-revision", Revision, "--protected-package", "/Game/Props/Crate"});
	ASSERT_EQ(Applied.Exit, 0) << Applied.Err;
	EXPECT_EQ(Applied.Report.Get("status").Text, "applied");
	EXPECT_EQ(Applied.Report.Get("revision").Text, Revision);
	EXPECT_EQ(List(Applied.Report, "changedPackages"), List(Plan.Report, "changedPackages"));
	EXPECT_EQ(Read(Workspace / "Content/Maps/Arena.umap"), "arena 2");
	EXPECT_EQ(Read(Workspace / "Content/Maps/Duel.umap"), "duel 1");
	EXPECT_EQ(Read(Workspace / "Plugins/Quorvel/Content/Icon.uasset"), "icon 2");
	EXPECT_EQ(Read(Workspace / "Content/Props/Gone.uasset"), "<missing>");
	EXPECT_EQ(Read(Workspace / "Content/Props/Crate.uasset"), "crate 1") << "the protected package is kept";
	EXPECT_EQ(Read(Workspace / "Saved/Autosave.txt"), "the author's, not the SDK's");
	EXPECT_FALSE(fs::exists(Workspace / "Engine"));

	// The same SDK file, now without protection: the files applied above match it and drop out,
	// and Gone is no longer there to remove.
	const FResult After = Sync({"--plan-only"});
	ASSERT_EQ(After.Exit, 0);
	EXPECT_EQ(List(After.Report, "changedFiles"), std::vector<std::string>{"Content/Props/Crate.uasset"}) << "once unprotected, the kept package is due";
	EXPECT_TRUE(List(After.Report, "removedFiles").empty());
}

// A changed native file makes the plan "restartRequired" and its apply a refusal; a moved
// revision, another editor build or a broken SDK file are refused with nothing changed.
TEST_F(SdkSyncTest, RefusalsChangeNothing)
{
	PublishSecondRevision("Binaries/Linux/QuorvelSDK");
	// Planning still succeeds with exit 0 and hands out a revision; it is the apply that is
	// refused.
	const FResult Restart = Sync({"--plan-only"});
	ASSERT_EQ(Restart.Exit, 0) << Restart.Err;
	EXPECT_EQ(Restart.Report.Get("status").Text, "restartRequired");
	const FResult RestartApply = Sync({"--expected-revision", Restart.Report.Get("revision").Text});
	EXPECT_EQ(RestartApply.Exit, 1);
	// rfind with position 0 can match only at the start, so 0 means the text begins with this
	// prefix.
	EXPECT_EQ(RestartApply.Err.rfind("QV4308: ", 0), 0u) << RestartApply.Err;

	// Republished without the native file, so the revision planned above no longer fits the SDK
	// file.
	PublishSecondRevision();
	const FResult Moved = Sync({"--expected-revision", Restart.Report.Get("revision").Text});
	EXPECT_EQ(Moved.Exit, 1);
	EXPECT_EQ(Moved.Err.rfind("QV4304: the SDK file changed since its update was planned", 0), 0u) << Moved.Err;
	EXPECT_EQ(Moved.Report.Kind, FToolJson::EKind::Null) << "no report";

	// Only the build id matters here: the SDK says build-43 while Sync still passes build-42.
	Publish({}, R"({"formatVersion":2,"gameId":"arena","engineVersion":"5.0.3","editorBuildId":"build-43"})");
	const FResult OtherBuild = Sync({"--plan-only"});
	EXPECT_EQ(OtherBuild.Exit, 1);
	EXPECT_EQ(OtherBuild.Err.rfind("QV4302: SDK and builtin Editor BuildId differ", 0), 0u) << OtherBuild.Err;

	Write(Root / "Arena.qvsdk", "not a zip");
	const FResult Broken = Sync({"--plan-only"});
	EXPECT_EQ(Broken.Exit, 1);
	// Only the start of the code is fixed, so any code from QV4300 to QV4309 passes.
	EXPECT_EQ(Broken.Err.rfind("QV430", 0), 0u) << Broken.Err;
	// Checked after all the refusals above: one changed and one removed file would show if any of
	// them had touched the workspace.
	EXPECT_EQ(Read(Workspace / "Content/Maps/Arena.umap"), "arena 1");
	EXPECT_EQ(Read(Workspace / "Content/Props/Gone.uasset"), "gone 1");

	// Planning and applying exclude each other, which counts as a wrong command line: exit 2
	// instead of 1.
	const FResult Both = Sync({"--plan-only", "--expected-revision", "x"});
	EXPECT_EQ(Both.Exit, 2);
}
