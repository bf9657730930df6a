/*
 * Declares the options of three sub-commands and dispatches a command line to the handler of the
 * matching one. Run looks the first words up in the table filled by Add, lets Parse check the rest
 * against the entry's spec, and calls the handler only when that succeeds. Its return value, from
 * a handler or a refusal, is the process exit code. Commands must be added before Run, since only
 * the table decides what runs.
 */
#include "ToolCommands.h"

#include <algorithm>

namespace QuorvelToolCommands
{
	FToolCommandSpec BuildSpec()
	{
		using EKind = FToolOptionSpec::EKind;
		// Fields left out keep their defaults, so each option is required, the flag --stage-only
		// included.
		return {"build",
			{{"project", EKind::Path}, {"mod-project", EKind::Path}, {"engine", EKind::Path}, {"plugin", EKind::Value}, {"output", EKind::Path},
				{"stage-only", EKind::Flag}, {"package-type", EKind::Value}},
			[](const FToolArguments& Arguments, std::string& OutError) {
				if (Arguments.Get("package-type") != "public")
				{
					OutError = "QV4902: --package-type must be \"public\", not \"" + Arguments.Get("package-type") + "\"";
					return false;
				}
				return true;
			}};
	}

	FToolCommandSpec PublishSpec()
	{
		using EKind = FToolOptionSpec::EKind;
		return {"publish",
			{{"stage", EKind::Path}, {"output", EKind::Path}, {"package-file", EKind::Path}, {"source-file", EKind::Path, false},
				{"mod-project", EKind::Path}},
			{}};
	}

	FToolCommandSpec InstallSpec()
	{
		using EKind = FToolOptionSpec::EKind;
		// The fourth field makes package positional, so it can be given without "--package".
		return {"install", {{"package", EKind::Path, true, true}, {"mods-dir", EKind::Path}}, {}};
	}

	const std::vector<std::string>& KnownCommands()
	{
		static const std::vector<std::string> Known = {"build", "publish", "save-source", "resolve-source", "source-check", "set-mod-info",
			"sdk-sync", "resources", "install", "prepare", "sdk-preview", "list-sources", "sdk-info", "create", "translations", "import-source"};
		return Known;
	}
}

void FToolCommandTable::Add(FToolCommand Command)
{
	Commands.push_back(std::move(Command));
}

int FToolCommandTable::Run(const std::vector<std::string>& Arguments, FToolOutput& Output) const
{
	std::string Carried;
	for (const FToolCommand& Command : Commands)
	{
		Carried += (Carried.empty() ? "" : ", ") + std::string(Command.Spec.Name);
	}
	if (Arguments.empty())
	{
		return static_cast<int>(Output.Usage("QV4900", "no command given; this QuorvelTool runs: " + Carried));
	}
	// A sub-command may have two words ("translations create").
	const std::string TwoWords = Arguments.size() > 1 ? Arguments[0] + " " + Arguments[1] : std::string();
	auto Command = std::find_if(Commands.begin(), Commands.end(), [&TwoWords](const FToolCommand& Candidate) { return TwoWords == Candidate.Spec.Name; });
	// Taken before the one-word search below: "translations create --sdk X" drops two words before
	// parsing, "create --sdk X" only one.
	const size_t NameWords = Command != Commands.end() ? 2 : 1;
	const std::string& Name = Arguments[0];
	if (Command == Commands.end())
	{
		Command = std::find_if(Commands.begin(), Commands.end(), [&Name](const FToolCommand& Candidate) { return Name == Candidate.Spec.Name; });
	}
	if (Command == Commands.end())
	{
		const std::vector<std::string>& Known = QuorvelToolCommands::KnownCommands();
		if (std::find(Known.begin(), Known.end(), Name) != Known.end())
		{
			return static_cast<int>(Output.Fail({"QV4901", "\"" + Name + "\" is not available in this build of QuorvelTool (it runs: " + Carried + ")", Name, "", "", "", ""}));
		}
		return static_cast<int>(Output.Usage("QV4900", "unknown command \"" + Name + "\"; this QuorvelTool runs: " + Carried));
	}
	FToolArguments Parsed;
	std::string Error;
	if (!QuorvelToolCommandLine::Parse(Command->Spec, std::vector<std::string>(Arguments.begin() + static_cast<std::ptrdiff_t>(NameWords), Arguments.end()), Parsed, Error))
	{
		// Usage puts the code in front again, so it is cut off here: in "QV4902: text" the
		// separator is at 6 and the message starts at 8. A spec's Check must therefore set a text
		// with that prefix.
		return static_cast<int>(Output.Usage(QuorvelToolCommandLine::ArgumentCode, Error.substr(Error.find(": ") + 2)));
	}
	return static_cast<int>(Command->Handler(Parsed, Output));
}
