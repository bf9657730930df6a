/*
 * Formats a command's progress and failures and writes them to two streams, flushing after each
 * line. Progress remembers the stage, and Fail fills it and the log path into a diagnostic that
 * lacks them, so a handler needs to name only the code and the message. Usage goes through Fail as
 * well and changes only the result. JsonQuote escapes the strings put into the JSON lines.
 */
#include "ToolOutput.h"

#include <cstdio>

namespace QuorvelToolOutput
{
	std::string JsonQuote(const std::string& Text)
	{
		std::string Quoted = "\"";
		for (const char Char : Text)
		{
			switch (Char)
			{
			case '"': Quoted += "\\\""; break;
			case '\\': Quoted += "\\\\"; break;
			case '\n': Quoted += "\\n"; break;
			case '\r': Quoted += "\\r"; break;
			case '\t': Quoted += "\\t"; break;
			default:
				// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be
				// negative and be taken for control characters.
				if (static_cast<unsigned char>(Char) < 0x20)
				{
					char Escape[8];
					std::snprintf(Escape, sizeof(Escape), "\\u%04x", static_cast<unsigned>(Char));
					Quoted += Escape;
				}
				else
				{
					Quoted += Char;
				}
			}
		}
		return Quoted + "\"";
	}

	std::string ProgressLine(const std::string& Stage, const std::string& LogPath)
	{
		return std::string(ProgressPrefix) + "{\"schemaVersion\":1,\"stage\":" + JsonQuote(Stage) + ",\"logPath\":" + JsonQuote(LogPath) + "}";
	}

	std::string DiagnosticLine(const FToolDiagnostic& Diagnostic)
	{
		std::string Line = std::string(DiagnosticPrefix) + "{\"schemaVersion\":1,\"code\":" + JsonQuote(Diagnostic.Code)
			+ ",\"message\":" + JsonQuote(Diagnostic.Message);
		const std::pair<const char*, const std::string*> Optional[] = {{"stage", &Diagnostic.Stage}, {"logPath", &Diagnostic.LogPath},
			{"modId", &Diagnostic.ModId}, {"assetPath", &Diagnostic.AssetPath}, {"field", &Diagnostic.Field}};
		for (const auto& [Key, Value] : Optional)
		{
			if (!Value->empty())
			{
				Line += std::string(",\"") + Key + "\":" + JsonQuote(*Value);
			}
		}
		return Line + "}";
	}

	std::string FailureText(const FToolDiagnostic& Diagnostic)
	{
		return Diagnostic.Code + ": " + Diagnostic.Message;
	}

	FToolDiagnostic FromCodedText(const std::string& Text)
	{
		FToolDiagnostic Diagnostic;
		const size_t Colon = Text.find(": ");
		// "QV4300: text" has its separator at 6 and its first non-digit after "QV" at 6, so it
		// splits; "QV43: text" has the separator at 4 and stays whole.
		const bool bCoded = Colon == 6 && Text.rfind("QV", 0) == 0
			&& Text.find_first_not_of("0123456789", 2) == 6;
		Diagnostic.Code = bCoded ? Text.substr(0, 6) : std::string();
		Diagnostic.Message = bCoded ? Text.substr(8) : Text;
		return Diagnostic;
	}
}

FToolOutput::FToolOutput(std::ostream& InOut, std::ostream& InErr)
	: Out(InOut)
	, Err(InErr)
{
}

void FToolOutput::Progress(const std::string& InStage)
{
	Stage = InStage;
	Out << QuorvelToolOutput::ProgressLine(Stage, LogPath) << '\n' << std::flush;
}

void FToolOutput::Info(const std::string& Line)
{
	Out << Line << '\n' << std::flush;
}

void FToolOutput::Cause(const std::string& Line)
{
	Out << Line << '\n' << std::flush;
	Err << Line << '\n' << std::flush;
}

EToolExit FToolOutput::Fail(FToolDiagnostic Diagnostic)
{
	if (Diagnostic.Stage.empty())
	{
		Diagnostic.Stage = Stage;
	}
	if (Diagnostic.LogPath.empty())
	{
		Diagnostic.LogPath = LogPath;
	}
	Out << QuorvelToolOutput::DiagnosticLine(Diagnostic) << '\n' << std::flush;
	Err << QuorvelToolOutput::FailureText(Diagnostic) << '\n' << std::flush;
	return EToolExit::Failed;
}

EToolExit FToolOutput::Usage(const std::string& Code, const std::string& Message)
{
	// The stage is set to "arguments", so Fail does not put the last progress stage there; its
	// Failed result is dropped in favour of Usage.
	Fail({Code, Message, "arguments", "", "", "", ""});
	return EToolExit::Usage;
}
