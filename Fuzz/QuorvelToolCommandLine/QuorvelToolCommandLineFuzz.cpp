// The tool's command line comes from whoever starts it. Any argument list must end in one of the
// three exit codes, with exactly one diagnostic line when it is refused, and never in a crash.
// Arguments are the input split at zero bytes.

#include "ToolCommands.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	std::vector<std::string> Arguments(1);
	for (size_t Index = 0; Index < Size; ++Index)
	{
		if (Data[Index] == 0)
		{
			Arguments.emplace_back();
		}
		else
		{
			Arguments.back() += static_cast<char>(Data[Index]);
		}
	}
	FToolCommandTable Table;
	const FToolHandler Accept = [](const FToolArguments&, FToolOutput&) { return EToolExit::Success; };
	Table.Add({QuorvelToolCommands::BuildSpec(), Accept});
	Table.Add({QuorvelToolCommands::PublishSpec(), Accept});
	std::ostringstream Out;
	std::ostringstream Err;
	FToolOutput Output(Out, Err);
	const int Exit = Table.Run(Arguments, Output);
	Require(Exit == 0 || Exit == 1 || Exit == 2);
	const std::string Lines = Out.str();
	if (Exit == 0)
	{
		Require(Lines.empty() && Err.str().empty());
	}
	else
	{
		Require(Lines.rfind(QuorvelToolOutput::DiagnosticPrefix, 0) == 0 && Lines.find('\n') == Lines.size() - 1);
		Require(Err.str().rfind("QV490", 0) == 0);
	}
	return 0;
}
