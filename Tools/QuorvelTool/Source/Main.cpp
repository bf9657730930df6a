/*
 * Gathers the tool's commands into one table and runs it on the command line, its result being the
 * exit code. The platform's entry function first turns the arguments, without the program name,
 * into strings and passes them to RunTool. Which handlers back the packaging commands is settled
 * at compile time, while the launcher's commands are added in either build.
 */
#include "LauncherCommands.h"
#include "SdkSync.h"
#include "SourceCheck.h"
#include "ToolCommands.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#if defined(QUORVEL_TOOL_PACKAGING)
#include "ModCreateSeed.h"
#include "ModInfoUpdate.h"
#include "ModInstaller.h"
#include "ModResources.h"
#include "ModPublisher.h"
#include "ModStager.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
	int RunTool(const std::vector<std::string>& Arguments)
	{
		FToolOutput Output(std::cout, std::cerr);
		FToolCommandTable Table;
#if defined(QUORVEL_TOOL_PACKAGING)
		Table.Add({QuorvelToolCommands::BuildSpec(), &QuorvelModStager::Run});
		Table.Add({QuorvelToolCommands::PublishSpec(), &QuorvelModPublisher::Run});
		Table.Add({QuorvelToolCommands::InstallSpec(), &QuorvelModInstaller::Run});
		Table.Add({QuorvelModInfoUpdate::Spec(), &QuorvelModInfoUpdate::Run});
		Table.Add({QuorvelSourceCheck::Spec(), &QuorvelSourceCheck::Run});
		Table.Add({QuorvelModResources::Spec(), &QuorvelModResources::Run});
		Table.Add({QuorvelSdkSync::Spec(), &QuorvelSdkSync::Run});
#else
		// Staging and signing need the engine's packaging and the crypto library, which this build
		// does not link: the command line is checked, then the command is refused.
		const FToolHandler Unavailable = [](const FToolArguments&, FToolOutput& Out) {
			return Out.Fail({"QV4901", "building and publishing Mods needs the packaging build of QuorvelTool", "", "", "", "", ""});
		};
		Table.Add({QuorvelToolCommands::BuildSpec(), Unavailable});
		Table.Add({QuorvelToolCommands::PublishSpec(), Unavailable});
		Table.Add({QuorvelToolCommands::InstallSpec(), Unavailable});
		Table.Add({QuorvelSourceCheck::Spec(), Unavailable});
#endif
		std::vector<FToolCommand> Launcher = QuorvelLauncherCommands::Commands();
#if defined(QUORVEL_TOOL_PACKAGING)
		// With the engine at hand, a new Mod gets its entry Blueprint from the editor at once.
		const auto Prepare = std::find_if(Launcher.begin(), Launcher.end(), [](const FToolCommand& Command) { return std::string(Command.Spec.Name) == "prepare"; });
		for (FToolCommand& Command : Launcher)
		{
			if (std::string(Command.Spec.Name) == "create" && Prepare != Launcher.end())
			{
				// Prepare points into Launcher, so its handler has to be taken here, before the
				// loop below moves the commands into the table. Replacing an element in place
				// leaves the iterator valid.
				Command = QuorvelModCreateSeed::Wrap(std::move(Command), Prepare->Handler);
			}
		}
#endif
		for (FToolCommand& Command : Launcher)
		{
			Table.Add(std::move(Command));
		}
		return Table.Run(Arguments, Output);
	}
}

#if defined(_WIN32)
int wmain(int ArgC, wchar_t** ArgV)
{
	std::vector<std::string> Arguments;
	for (int Index = 1; Index < ArgC; ++Index)
	{
		// With -1 as the input length, the size returned counts the terminating zero: "abc" gives
		// 4 and the string gets 3 characters.
		const int Size = WideCharToMultiByte(CP_UTF8, 0, ArgV[Index], -1, nullptr, 0, nullptr, nullptr);
		std::string Text(Size > 0 ? Size - 1 : 0, '\0');
		// Size 1 is an empty argument and 0 a failed conversion. Both are still added as empty
		// strings, so the arguments after them keep their positions.
		if (Size > 1)
		{
			// The zero written last lands on the string's own terminator.
			WideCharToMultiByte(CP_UTF8, 0, ArgV[Index], -1, Text.data(), Size, nullptr, nullptr);
		}
		Arguments.push_back(std::move(Text));
	}
	return RunTool(Arguments);
}
#else
int main(int ArgC, char** ArgV)
{
	// Here the arguments are passed on byte for byte, with no conversion.
	return RunTool(std::vector<std::string>(ArgV + 1, ArgV + ArgC));
}
#endif
