#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// What the tool tells whoever started it. The exit code says whether the command succeeded; the
// standard output carries progress and the failure cause as machine-readable lines; the standard
// error carries the failure text alone, ready to show.
//
//   QUORVEL_PROGRESS {"schemaVersion":1,"stage":"<stage>","logPath":"<log>"}
//   QUORVEL_DIAGNOSTIC {"schemaVersion":1,"code":"QV....","message":"...","stage":"<stage>",...}
//
// Each line holds exactly one JSON object in UTF-8. Every failure text begins with its QV code.

// Exit codes: 0 the command did its work; 1 it failed (the diagnostic says why); 2 the command line
// was wrong and nothing was done.
enum class EToolExit : int
{
	Success = 0,
	Failed = 1,
	Usage = 2,
};

// The failure cause of one command, as the diagnostic line carries it.
struct FToolDiagnostic
{
	std::string Code;
	std::string Message;
	std::string Stage;
	std::string ModId;
	std::string AssetPath;
	std::string Field;
	std::string LogPath;
};

namespace QuorvelToolOutput
{
	inline constexpr const char* ProgressPrefix = "QUORVEL_PROGRESS ";
	inline constexpr const char* DiagnosticPrefix = "QUORVEL_DIAGNOSTIC ";

	// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped.
	std::string JsonQuote(const std::string& Text);
	std::string ProgressLine(const std::string& Stage, const std::string& LogPath);
	std::string DiagnosticLine(const FToolDiagnostic& Diagnostic);
	// The text of a diagnostic for people: "<code>: <message>".
	std::string FailureText(const FToolDiagnostic& Diagnostic);
	// The diagnostic of a coded text "<code>: <message>" (the whole text is the message when it
	// carries no code).
	FToolDiagnostic FromCodedText(const std::string& Text);
}

// The output of one run. Lines are flushed as they are written, so a reader sees progress live.
class FToolOutput
{
public:
	FToolOutput(std::ostream& InOut, std::ostream& InErr);

	void Progress(const std::string& Stage);
	// A line for people (plain text, no prefix).
	void Info(const std::string& Line);
	// A coded line that explains the failure to come, on both streams (before Fail).
	void Cause(const std::string& Line);
	// Writes the diagnostic line and the failure text; returns EToolExit::Failed.
	EToolExit Fail(FToolDiagnostic Diagnostic);
	// The same for a wrong command line; returns EToolExit::Usage.
	EToolExit Usage(const std::string& Code, const std::string& Message);

	void SetLogPath(const std::string& Path) { LogPath = Path; }
	const std::string& GetStage() const { return Stage; }

private:
	std::ostream& Out;
	std::ostream& Err;
	std::string Stage;
	std::string LogPath;
};
