#include "SourceCheck.h"

#include "ToolFiles.h"
#include "ToolJson.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	constexpr uintmax_t ProjectCap = 1024 * 1024;
	constexpr uintmax_t ReportCap = 16 * 1024 * 1024;

	FToolDiagnostic Failure(const char* Code, const std::string& Message)
	{
		return {Code, Message, "source-check", "", "", "", ""};
	}

	// Tool arguments are quoted for the editor's command line; a quote inside a value is dropped.
	std::string Quoted(std::string Value)
	{
		std::erase(Value, '"');
		return "\"" + Value + "\"";
	}
}

EToolExit QuorvelSourceCheck::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("source-check");
	const fs::path ModProject = QuorvelToolFiles::ToPath(Arguments.Get("mod-project"));
	std::string Text;
	FToolJson Project;
	if (!QuorvelToolFiles::ReadCapped(ModProject, ProjectCap, Text) || !QuorvelToolJson::Parse(Text, Project) || Project.Kind != FToolJson::EKind::Object)
	{
		return Output.Fail(Failure("QV4903", "the Mod project cannot be read: " + Arguments.Get("mod-project")));
	}
	const fs::path Workspace = ModProject.parent_path();
	const fs::path Native = Workspace / NativeReportFile;
	std::error_code Ignored;
	fs::remove(Native, Ignored);

	fs::path Editor = QuorvelToolFiles::ToPath(Arguments.Get("engine")) / EditorProgram;
#if defined(_WIN32)
	Editor += ".exe";
#endif
	if (!fs::is_regular_file(Editor, Ignored))
	{
		return Output.Fail(Failure("QV4910", "the engine's editor is missing: " + QuorvelToolFiles::FromPath(Editor)));
	}
	const std::string Params = Quoted(Arguments.Get("project")) + " -run=QuorvelCatalog -SDKCompatibility -QuorvelProject=" + Quoted(Arguments.Get("mod-project"))
		+ " -QuorvelSDKOffline -Unattended";
	int32 ReturnCode = 1;
	FString StdOut;
	FString StdErr;
	const bool bRan = FPlatformProcess::ExecProcess(UTF8_TO_TCHAR(QuorvelToolFiles::FromPath(Editor).c_str()), UTF8_TO_TCHAR(Params.c_str()), &ReturnCode, &StdOut, &StdErr);
	std::string Report;
	if (!bRan || !QuorvelToolFiles::ReadCapped(Native, ReportCap, Report))
	{
		// The commandlet's own line says why ("SDK compatibility: <reason>").
		std::string Reason;
		TArray<FString> Lines;
		(StdOut + TEXT("\n") + StdErr).ParseIntoArrayLines(Lines);
		for (const FString& Line : Lines)
		{
			if (Line.Contains(TEXT("SDK compatibility: ")))
			{
				Reason = TCHAR_TO_UTF8(*Line);
			}
		}
		return Output.Fail(Failure("QV4910", "the editor wrote no compatibility report (exit code " + std::to_string(ReturnCode) + ")" + (Reason.empty() ? "" : ": " + Reason)));
	}
	const fs::path ReportPath = Workspace / ReportFile;
	if (!QuorvelToolFiles::WriteReplacing(ReportPath, Report))
	{
		return Output.Fail(Failure("QV4911", "the compatibility report cannot be written: " + QuorvelToolFiles::FromPath(ReportPath)));
	}
	FToolJson Json;
	const bool bCompatible = QuorvelToolJson::Parse(Report, Json) && Json.Get("status").Text == "compatible";
	Output.Info(bCompatible ? "The Mod sources are compatible with the SDK." : "The Mod sources need repair; see " + QuorvelToolFiles::FromPath(ReportPath));
	return EToolExit::Success;
}
