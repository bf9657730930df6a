#include "SourceCheck.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
	// A Mod workspace beside an SDK project, and an engine folder whose editor is a script that
	// stands in for the catalog commandlet: it records its arguments, then writes Report (when set)
	// as the Mod's native report and exits with Exit.
	class SourceCheckTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Root = fs::temp_directory_path() / ("QuorvelSourceCheck-" + std::to_string(std::random_device()()));
			Write(Root / "SDK/SDK.uproject", "{}");
			Write(Root / "Mod/Mod.qvelproject", R"({"pluginName": "QV_Hello"})");
		}
		void TearDown() override
		{
			std::error_code Error;
			fs::remove_all(Root, Error);
		}

		static void Write(const fs::path& Path, const std::string& Bytes) { ASSERT_TRUE(QuorvelToolFiles::WriteReplacing(Path, Bytes)); }

		void WriteEditor(const std::string& Report, int Exit, const std::string& Line = "") const
		{
			const fs::path Editor = Root / "Engine" / QuorvelSourceCheck::EditorProgram;
			std::string Script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + QuorvelToolFiles::FromPath(Root / "args.txt") + "\"\n";
			if (!Report.empty())
			{
				Write(Root / "report.json", Report);
				Script += "mkdir -p \"" + QuorvelToolFiles::FromPath(Root / "Mod/Saved/Quorvel") + "\"\n";
				Script += "cp \"" + QuorvelToolFiles::FromPath(Root / "report.json") + "\" \"" + QuorvelToolFiles::FromPath(Root / "Mod" / QuorvelSourceCheck::NativeReportFile)
					+ "\"\n";
			}
			Script += "echo '" + Line + "'\nexit " + std::to_string(Exit) + "\n";
			Write(Editor, Script);
			fs::permissions(Editor, fs::perms::owner_all);
		}

		int Run(std::string& Err) const
		{
			FToolArguments Arguments;
			Arguments.Values = {{"project", QuorvelToolFiles::FromPath(Root / "SDK/SDK.uproject")}, {"engine", QuorvelToolFiles::FromPath(Root / "Engine")},
				{"mod-project", QuorvelToolFiles::FromPath(Root / "Mod/Mod.qvelproject")}};
			std::ostringstream OutStream;
			std::ostringstream ErrStream;
			FToolOutput Output(OutStream, ErrStream);
			const int Exit = static_cast<int>(QuorvelSourceCheck::Run(Arguments, Output));
			Err = ErrStream.str();
			return Exit;
		}

		std::string Read(const fs::path& Path) const
		{
			std::string Text;
			EXPECT_TRUE(QuorvelToolFiles::ReadCapped(Path, 1 << 20, Text)) << Path;
			return Text;
		}

		fs::path Root;
	};

	constexpr const char* NeedsRepair = R"({"schemaVersion": 1, "status": "needsRepair", "issues": [{"code": "QV4523", "message": "QV4523: the source asset header is incomplete", "assetPath": "/x", "nodeGuid": "", "field": ""}]})";
}

// The editor's own report becomes the tool's, whatever it lists; the editor is asked for the
// check of this Mod on this SDK project.
TEST_F(SourceCheckTest, TheEditorsReportBecomesTheWorkspacesReport)
{
	WriteEditor(NeedsRepair, 0);
	std::string Err;
	ASSERT_EQ(Run(Err), 0) << Err;
	EXPECT_EQ(Read(Root / "Mod" / QuorvelSourceCheck::ReportFile), NeedsRepair);
	EXPECT_EQ(Read(Root / "args.txt"), QuorvelToolFiles::FromPath(Root / "SDK/SDK.uproject") + "\n-run=QuorvelCatalog\n-SDKCompatibility\n-QuorvelProject="
		+ QuorvelToolFiles::FromPath(Root / "Mod/Mod.qvelproject") + "\n-QuorvelSDKOffline\n-Unattended\n");
}

// Without an editor, or when the editor writes no report, the run fails with the editor's reason
// and the report of an earlier run stays.
TEST_F(SourceCheckTest, NoReportFromTheEditorFailsAndKeepsTheEarlierOne)
{
	Write(Root / "Mod" / QuorvelSourceCheck::ReportFile, "earlier");
	std::string Err;
	EXPECT_EQ(Run(Err), 1);
	EXPECT_NE(Err.find("QV4910: the engine's editor is missing: "), std::string::npos) << Err;

	Write(Root / "Mod" / QuorvelSourceCheck::NativeReportFile, "stale");
	WriteEditor("", 1, "LogQuorvel: Display: SDK compatibility: QV4522: the selected SDK Contract is unavailable");
	EXPECT_EQ(Run(Err), 1);
	EXPECT_NE(Err.find("QV4910: the editor wrote no compatibility report (exit code 1): LogQuorvel: Display: SDK compatibility: QV4522"), std::string::npos) << Err;
	EXPECT_EQ(Read(Root / "Mod" / QuorvelSourceCheck::ReportFile), "earlier");
	EXPECT_FALSE(fs::exists(Root / "Mod" / QuorvelSourceCheck::NativeReportFile)) << "a report of an earlier editor run is not taken for this one";
}

TEST_F(SourceCheckTest, AnUnreadableModProjectFailsWithoutAReport)
{
	Write(Root / "Mod/Mod.qvelproject", "not json");
	WriteEditor(NeedsRepair, 0);
	std::string Err;
	EXPECT_EQ(Run(Err), 1);
	EXPECT_NE(Err.find("QV4903: the Mod project cannot be read: "), std::string::npos) << Err;
	EXPECT_FALSE(fs::exists(Root / "Mod" / QuorvelSourceCheck::ReportFile));
}
