#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FQuorvelToolFeedback;

// The outside tool as the editor module runs it: where it is, how its command lines are quoted and
// how its stages read. Every run goes through FQuorvelToolTasks.
struct FQuorvelToolCommand
{
	FString Executable;
	FString Arguments;
};

// The result of one synchronous tool run.
struct FQuorvelToolRunResult
{
	bool bLaunched = false;
	// 1 when the process never ran.
	int32 ExitCode = 1;
	FString StdOut;
	// The refusal text when the command was refused before a process started.
	FString StdErr;
};

// Stands in for the real process run (tests); unbound means the real run.
using FQuorvelToolRunner = TFunction<FQuorvelToolRunResult(const FQuorvelToolCommand&)>;

namespace QuorvelModTool
{
	inline constexpr const TCHAR* ToolMissing = TEXT("QV4210: QuorvelTool.exe is missing. Repair or reinstall the complete Mod Editor package.");

	// "<editor data folder>/Tools/QuorvelTool/QuorvelTool.exe" when it exists.
	[[nodiscard]] bool FindToolExecutable(FQuorvelToolCommand& OutCommand, FString& OutError);

	// Quotes one argument so that a Windows program's start-up code splits it back into exactly
	// Value: the value in double quotes, a double quote inside escaped as \", and the backslashes
	// that stand before a double quote or before the closing quote doubled. (Dropping quotes and
	// leaving backslashes alone would let a path ending in "\" swallow the closing quote.)
	FString QuoteArgument(const FString& Value);
	// Every path or name on a tool command line: its double quotes dropped (no path or name holds
	// one), then quoted as above.
	FString QuotePath(const FString& Value);

	// The display text of a tool stage id.
	FText GetStageText(const FString& Stage);
	// The clock of an operation's elapsed time: the host's, which a scripted run's frames do not move.
	double GetElapsedClockSeconds();
	// Whole seconds since StartSeconds (read from the clock above), as a number in the UI's culture.
	FText GetElapsedSecondsText(double StartSeconds);
	// "<stage>\nElapsed: <seconds> seconds", for the progress notification's second line.
	FText GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds);
}
