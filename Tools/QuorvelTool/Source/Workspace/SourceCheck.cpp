/*
 * Checks a Mod's source files against an SDK project and writes the findings as a JSON report into
 * the Mod's folder. Run first reads the Mod project, whose folder is the workspace for the rest.
 * CheckAssets and CheckGame then append to one shared issue list, and an empty list makes the
 * status "compatible". Findings are data in the report, while an unreadable Mod project or an
 * unwritable report fails the command.
 */
#include "SourceCheck.h"

#include "ToolFiles.h"
#include "ToolJson.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	constexpr uintmax_t ProjectCap = 1024 * 1024;
	constexpr uintmax_t HeaderBytes = 24;

	// Changes ASCII letters only, independent of the locale.
	std::string Lower(std::string Text)
	{
		std::transform(Text.begin(), Text.end(), Text.begin(), [](char Char) { return Char >= 'A' && Char <= 'Z' ? static_cast<char>(Char - 'A' + 'a') : Char; });
		return Text;
	}

	// Message must begin with its six-character code: "QV4523: the source..." gives the code
	// "QV4523", and the message keeps it too.
	FToolJson Issue(const std::string& Message, const std::string& AssetPath)
	{
		using namespace QuorvelToolJson;
		return Object({{"code", String(Message.substr(0, 6))}, {"message", String(Message)}, {"assetPath", String(AssetPath)}, {"nodeGuid", String("")},
			{"field", String("")}});
	}

	// True only for a file whose top-level JSON value is an object; an array, malformed text or an
	// unreadable file gives false.
	bool ReadObject(const fs::path& Path, FToolJson& Out)
	{
		std::string Text;
		return QuorvelToolFiles::ReadCapped(Path, ProjectCap, Text) && QuorvelToolJson::Parse(Text, Out) && Out.Kind == FToolJson::EKind::Object;
	}

	// The source assets of one folder, in name order.
	std::vector<fs::path> SourceAssets(const fs::path& Folder)
	{
		std::vector<fs::path> Files;
		std::error_code Error;
		// A Mod need not have both folders, so a missing one yields no assets and no issue.
		if (!fs::is_directory(Folder, Error))
		{
			return Files;
		}
		for (fs::recursive_directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
		{
			const std::string Extension = Lower(QuorvelToolFiles::FromPath(It->path().extension()));
			if (Extension == ".uasset" || Extension == ".umap")
			{
				Files.push_back(It->path());
			}
		}
		// Directory order is unspecified; sorting keeps the order of the issues stable between
		// runs.
		std::sort(Files.begin(), Files.end());
		return Files;
	}

	// Looks at file sizes alone and does not open the assets: 23 bytes are reported as an
	// incomplete header, 24 pass.
	void CheckAssets(const fs::path& Workspace, std::vector<FToolJson>& Issues)
	{
		for (const char* Folder : {"Content", "Overrides"})
		{
			for (const fs::path& File : SourceAssets(Workspace / Folder))
			{
				std::error_code Error;
				const uintmax_t Size = fs::file_size(File, Error);
				// Size holds no usable length after an error, so this case must be tested first.
				if (Error)
				{
					Issues.push_back(Issue("QV4523: the source asset cannot be read", QuorvelToolFiles::FromPath(File)));
				}
				else if (Size < HeaderBytes)
				{
					Issues.push_back(Issue("QV4523: the source asset header is incomplete", QuorvelToolFiles::FromPath(File)));
				}
			}
		}
	}

	void CheckGame(const fs::path& Workspace, const fs::path& SdkProject, std::vector<FToolJson>& Issues)
	{
		FToolJson Source;
		FToolJson Api;
		const fs::path SourceFile = Workspace / "project.json";
		// The Contract description is looked up beside the SDK's project file. If either file
		// fails, one issue covers both and the game comparison is skipped, as there is nothing to
		// compare.
		if (!ReadObject(SourceFile, Source) || !ReadObject(SdkProject.parent_path() / "Saved/Quorvel/Contract/api.json", Api))
		{
			Issues.push_back(Issue("QV4524: the Mod source or the SDK's Contract description cannot be read", QuorvelToolFiles::FromPath(SourceFile)));
			return;
		}
		const FToolJson& Game = Source.Get("gameId");
		// Game ids match regardless of ASCII case, so "Contract.Demo" fits "contract.demo". A
		// missing or non-string id counts as another game.
		if (Game.Kind != FToolJson::EKind::String || Lower(Game.Text) != Lower(Api.Get("gameId").Text))
		{
			Issues.push_back(Issue("QV4524: the Mod source was made for another game than the selected SDK's", QuorvelToolFiles::FromPath(SourceFile)));
		}
	}
}

FToolCommandSpec QuorvelSourceCheck::Spec()
{
	using EKind = FToolOptionSpec::EKind;
	return {"source-check", {{"project", EKind::Path}, {"engine", EKind::Path}, {"mod-project", EKind::Path}}, {}};
}

EToolExit QuorvelSourceCheck::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("source-check");
	const fs::path ModProject = QuorvelToolFiles::ToPath(Arguments.Get("mod-project"));
	FToolJson Project;
	if (!ReadObject(ModProject, Project))
	{
		return Output.Fail({"QV4903", "the Mod project cannot be read: " + Arguments.Get("mod-project"), "source-check", "", "", "", ""});
	}
	const fs::path Workspace = ModProject.parent_path();
	std::vector<FToolJson> Issues;
	CheckAssets(Workspace, Issues);
	CheckGame(Workspace, QuorvelToolFiles::ToPath(Arguments.Get("project")), Issues);
	// Must be taken before Issues is moved into the report below; afterwards the list no longer
	// tells whether anything was found.
	const bool bCompatible = Issues.empty();
	using namespace QuorvelToolJson;
	// Numbers are handed over as their text, hence "1" with the kind Number.
	const FToolJson Report = Object({{"schemaVersion", FToolJson(FToolJson::EKind::Number, "1")}, {"status", String(bCompatible ? "compatible" : "needsRepair")},
		{"issues", Array(std::move(Issues))}});
	const fs::path ReportPath = Workspace / ReportFile;
	if (!QuorvelToolFiles::WriteReplacing(ReportPath, Write(Report)))
	{
		return Output.Fail({"QV4911", "the compatibility report cannot be written: " + QuorvelToolFiles::FromPath(ReportPath), "source-check", "", "", "", ""});
	}
	Output.Info(bCompatible ? "The Mod sources are compatible with the SDK." : "The Mod sources need repair; see " + QuorvelToolFiles::FromPath(ReportPath));
	return EToolExit::Success;
}
