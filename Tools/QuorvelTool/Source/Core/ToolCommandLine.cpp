/*
 * Turns the words after a sub-command into named values, flags and lists, guided by that command's
 * option table. Parse walks the arguments once from left to right, then checks that the required
 * options are there, and last runs the command's own rule. It stops at the first fault with a
 * coded text. The lookups in FToolArguments read what Parse stored and answer an absent name with
 * an empty result instead of failing.
 */
#include "ToolCommandLine.h"

#include <algorithm>

std::string FToolArguments::Get(const std::string& Name) const
{
	const auto Found = Values.find(Name);
	return Found == Values.end() ? std::string() : Found->second;
}

const std::vector<std::string>& FToolArguments::GetAll(const std::string& Name) const
{
	// Static, because the method returns a reference that must outlive the call.
	static const std::vector<std::string> None;
	const auto Found = Lists.find(Name);
	return Found == Lists.end() ? None : Found->second;
}

namespace QuorvelToolCommandLine
{
	namespace
	{
		std::string Fault(const std::string& Text)
		{
			return std::string(ArgumentCode) + ": " + Text;
		}
	}

	bool IsAbsolutePath(const std::string& Path)
	{
		if (Path.empty())
		{
			return false;
		}
		// The cast keeps std::isalpha defined for bytes above 0x7F. "C:/a" passes, while "C:a"
		// does not, since it depends on the drive's current folder.
		const bool bDrive = Path.size() >= 3 && std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':' && (Path[2] == '\\' || Path[2] == '/');
		const bool bUnc = Path.size() >= 2 && Path[0] == '\\' && Path[1] == '\\';
#if defined(_WIN32)
		return bDrive || bUnc;
#else
		return Path[0] == '/' || bDrive || bUnc;
#endif
	}

	bool Parse(const FToolCommandSpec& Spec, const std::vector<std::string>& Arguments, FToolArguments& Out, std::string& OutError)
	{
		Out = FToolArguments();
		const std::string Command = std::string("\"") + Spec.Name + "\"";
		for (size_t Index = 0; Index < Arguments.size(); ++Index)
		{
			const std::string& Argument = Arguments[Index];
			const auto Positional = std::find_if(Spec.Options.begin(), Spec.Options.end(), [](const FToolOptionSpec& Candidate) { return Candidate.bPositional; });
			if (Argument.rfind("--", 0) != 0 && Positional != Spec.Options.end() && Out.Values.count(Positional->Name) == 0)
			{
				if (Argument.empty() || (Positional->Kind == FToolOptionSpec::EKind::Path && !IsAbsolutePath(Argument)))
				{
					OutError = Fault(std::string(Positional->Name) + " needs an absolute path: \"" + Argument + "\"");
					return false;
				}
				Out.Values[Positional->Name] = Argument;
				continue;
			}
			// A bare "--" has size 2 and names nothing, so it is refused here along with stray
			// words.
			if (Argument.rfind("--", 0) != 0 || Argument.size() == 2)
			{
				OutError = Fault("unexpected argument \"" + Argument + "\" for " + Command);
				return false;
			}
			const std::string Name = Argument.substr(2);
			const auto Option = std::find_if(Spec.Options.begin(), Spec.Options.end(), [&Name](const FToolOptionSpec& Candidate) { return Name == Candidate.Name; });
			if (Option == Spec.Options.end())
			{
				OutError = Fault("unknown option " + Argument + " for " + Command);
				return false;
			}
			if (!Option->bRepeated && (Out.Values.count(Name) != 0 || Out.Flags.count(Name) != 0))
			{
				OutError = Fault(Argument + " is given twice");
				return false;
			}
			if (Option->Kind == FToolOptionSpec::EKind::Flag)
			{
				Out.Flags.insert(Name);
				continue;
			}
			// A value may not start with "--": in "--name --cover" the second word counts as an
			// option, and name has no value.
			if (Index + 1 >= Arguments.size() || Arguments[Index + 1].rfind("--", 0) == 0)
			{
				OutError = Fault("missing value for " + Argument);
				return false;
			}
			const std::string& Value = Arguments[++Index];
			if (Option->Kind == FToolOptionSpec::EKind::Path && !IsAbsolutePath(Value))
			{
				OutError = Fault(Argument + " needs an absolute path: \"" + Value + "\"");
				return false;
			}
			if (Value.empty())
			{
				OutError = Fault("empty value for " + Argument);
				return false;
			}
			if (Option->bRepeated)
			{
				Out.Lists[Name].push_back(Value);
			}
			// A repeated option lands here too, so Get returns its last value and the required
			// check below finds it.
			Out.Values[Name] = Value;
		}
		for (const FToolOptionSpec& Option : Spec.Options)
		{
			if (Option.bRequired && Out.Values.count(Option.Name) == 0 && Out.Flags.count(Option.Name) == 0)
			{
				OutError = Fault(std::string(Option.bPositional ? "missing " : "missing --") + Option.Name + " for " + Command);
				return false;
			}
		}
		return !Spec.Check || Spec.Check(Out, OutError);
	}
}
