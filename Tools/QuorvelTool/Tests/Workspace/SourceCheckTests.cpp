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
	// A Mod workspace beside an SDK project, in a temporary folder of its own.
	class SourceCheckTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Root = fs::temp_directory_path() / ("QuorvelSourceCheck-" + std::to_string(std::random_device()()));
			Write(Root / "SDK/Saved/Quorvel/Contract/api.json", R"({"gameId": "Arena"})");
			Write(Root / "SDK/SDK.uproject", "{}");
			Write(Root / "Mod/Mod.qvelproject", R"({"pluginName": "QV_Hello"})");
			Write(Root / "Mod/project.json", R"({"gameId": "arena"})");
			Write(Root / "Mod/Content/Maps/Arena.umap", std::string(64, 'm'));
			Write(Root / "Mod/Content/Props/Crate.uasset", std::string(64, 'a'));
		}
		void TearDown() override
		{
			std::error_code Error;
			fs::remove_all(Root, Error);
		}

		static void Write(const fs::path& Path, const std::string& Bytes) { ASSERT_TRUE(QuorvelToolFiles::WriteReplacing(Path, Bytes)); }

		int Run(std::string& Out, std::string& Err) const
		{
			FToolArguments Arguments;
			Arguments.Values = {{"project", QuorvelToolFiles::FromPath(Root / "SDK/SDK.uproject")}, {"engine", QuorvelToolFiles::FromPath(Root / "Engine")},
				{"mod-project", QuorvelToolFiles::FromPath(Root / "Mod/Mod.qvelproject")}};
			std::ostringstream OutStream;
			std::ostringstream ErrStream;
			FToolOutput Output(OutStream, ErrStream);
			const int Exit = static_cast<int>(QuorvelSourceCheck::Run(Arguments, Output));
			Out = OutStream.str();
			Err = ErrStream.str();
			return Exit;
		}

		FToolJson Report() const
		{
			std::string Text;
			FToolJson Json;
			EXPECT_TRUE(QuorvelToolFiles::ReadCapped(Root / "Mod" / QuorvelSourceCheck::ReportFile, 1 << 20, Text));
			EXPECT_TRUE(QuorvelToolJson::Parse(Text, Json)) << Text;
			return Json;
		}

		fs::path Root;
	};
}

TEST_F(SourceCheckTest, ASoundModReportsCompatibleWithNoIssues)
{
	std::string Out;
	std::string Err;
	ASSERT_EQ(Run(Out, Err), 0) << Err;
	const FToolJson Json = Report();
	EXPECT_EQ(Json.Get("status").Text, "compatible");
	EXPECT_EQ(Json.Get("issues").Kind, FToolJson::EKind::Array);
	EXPECT_TRUE(Json.Get("issues").Items.empty());
}

TEST_F(SourceCheckTest, EachFaultIsOneIssueInOrderAndTheReportStillCounts)
{
	Write(Root / "Mod/Content/Props/Broken.uasset", "short");
	Write(Root / "Mod/Overrides/Game/Hero.uasset", "");
	Write(Root / "Mod/project.json", R"({"gameId": "other"})");
	std::string Out;
	std::string Err;
	ASSERT_EQ(Run(Out, Err), 0) << "the exit code does not tell the outcome; the report does";
	const FToolJson Json = Report();
	EXPECT_EQ(Json.Get("status").Text, "needsRepair");
	const std::vector<FToolJson>& Issues = Json.Get("issues").Items;
	ASSERT_EQ(Issues.size(), 3u);
	EXPECT_EQ(Issues[0].Get("code").Text, "QV4523");
	EXPECT_EQ(Issues[0].Get("message").Text, "QV4523: the source asset header is incomplete");
	EXPECT_EQ(Issues[0].Get("assetPath").Text, QuorvelToolFiles::FromPath(Root / "Mod/Content/Props/Broken.uasset"));
	EXPECT_EQ(Issues[1].Get("assetPath").Text, QuorvelToolFiles::FromPath(Root / "Mod/Overrides/Game/Hero.uasset")) << "Content first, then Overrides";
	EXPECT_EQ(Issues[2].Get("message").Text, "QV4524: the Mod source was made for another game than the selected SDK's");
	for (const FToolJson& Issue : Issues)
	{
		EXPECT_EQ(Issue.Get("nodeGuid").Kind, FToolJson::EKind::String);
		EXPECT_EQ(Issue.Get("field").Kind, FToolJson::EKind::String);
	}
}

TEST_F(SourceCheckTest, AnUnreadableModProjectFailsWithoutAReport)
{
	Write(Root / "Mod/Mod.qvelproject", "not json");
	std::string Out;
	std::string Err;
	EXPECT_EQ(Run(Out, Err), 1);
	EXPECT_NE(Err.find("QV4903: the Mod project cannot be read: "), std::string::npos) << Err;
	EXPECT_FALSE(fs::exists(Root / "Mod" / QuorvelSourceCheck::ReportFile));
}
