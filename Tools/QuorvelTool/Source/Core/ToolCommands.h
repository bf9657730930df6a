#pragma once

#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <functional>
#include <string>
#include <vector>

// The sub-commands one build of the tool carries, and the dispatch of a command line to them.
//
// Codes of the tool's own refusals:
//   QV4900  no or unknown sub-command (exit 2)
//   QV4901  a sub-command of the tool that this build does not carry (exit 1)
//   QV4902  a wrong argument of a known sub-command (exit 2)
using FToolHandler = std::function<EToolExit(const FToolArguments&, FToolOutput&)>;

struct FToolCommand
{
	FToolCommandSpec Spec;
	FToolHandler Handler;
};

namespace QuorvelToolCommands
{
	// "build --project P --mod-project M --engine E --plugin N --output O --stage-only
	// --package-type public": stages the Mod for publishing.
	FToolCommandSpec BuildSpec();
	// "publish --stage S --output O --package-file F --source-file S --mod-project M": writes the
	// signed package.
	FToolCommandSpec PublishSpec();

	// "install <package> --mods-dir D": copies a checked Mod package into a game's Mods folder.
	FToolCommandSpec InstallSpec();

	// Every sub-command the editor and the launcher give the tool.
	const std::vector<std::string>& KnownCommands();
}

class FToolCommandTable
{
public:
	void Add(FToolCommand Command);
	// Arguments exclude the program name. Returns the process exit code.
	int Run(const std::vector<std::string>& Arguments, FToolOutput& Output) const;

private:
	std::vector<FToolCommand> Commands;
};
