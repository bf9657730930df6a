/*
 * Finds the tool's executable, quotes values for its command line and turns its stage ids and
 * running time into display text. GetProgressText joins the last two, and its StartSeconds must
 * come from GetElapsedClockSeconds, since the difference is taken against that same clock.
 */
#include "Workspace/QuorvelModTool.h"
#include "Common/QuorvelEditorPaths.h"
#include "Common/QuorvelEditorTexts.h"

#include "QuorvelDiagnostics.h"

#include "QuorvelArgumentQuoting.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/Paths.h"

bool QuorvelModTool::FindToolExecutable(FQuorvelToolCommand& OutCommand, FString& OutError)
{
	const FString Path = FPaths::ConvertRelativePathToFull(QuorvelEditorPaths::GetEditorDataDir() / TEXT("Tools/QuorvelTool/QuorvelTool.exe"));
	if (!IFileManager::Get().FileExists(*Path))
	{
		// OutCommand is left untouched on this path.
		OutError = ToolMissing;
		return false;
	}
	OutCommand.Executable = Path;
	OutCommand.Arguments.Reset();
	return true;
}

FString QuorvelModTool::QuoteArgument(const FString& Value)
{
	FString Quoted;
	Quoted.Reserve(Value.Len() + 2);
	// The quoting rules hand over each character with a repeat count, and the callback writes it
	// out that many times.
	QuorvelArgumentQuoting::AppendQuoted(*Value, static_cast<unsigned long long>(Value.Len()), [&Quoted](TCHAR Character, unsigned long long Count) {
		for (unsigned long long Index = 0; Index < Count; ++Index)
		{
			Quoted.AppendChar(Character);
		}
	});
	return Quoted;
}

FString QuorvelModTool::QuotePath(const FString& Value)
{
	// For example, My "Mod" becomes "My Mod", with only the outer quotes left.
	return QuoteArgument(Value.Replace(TEXT("\""), TEXT("")));
}

FText QuorvelModTool::GetStageText(const FString& Stage)
{
	using namespace QuorvelEditorTexts;
	const auto Is = [&Stage](const TCHAR* Id) { return Stage.Equals(Id, ESearchCase::IgnoreCase); };
	const auto Begins = [&Stage](const TCHAR* Prefix) { return Stage.StartsWith(Prefix, ESearchCase::IgnoreCase); };
	// The first match wins, so the order matters for "override", which may stand anywhere in the
	// id: a "02-" stage with that word in its name still reads as cooking. "01b-" does not begin
	// with "01-", so those two cannot be confused. An unknown id gets the general working text.
	const FQuorvelTextId& Id = Is(TEXT("sdk-offline"))			  ? ModStageSDK
		: Is(TEXT("source-save"))								  ? ModStageSource
		: Is(TEXT("build-workspace"))							  ? ModStageWorkspace
		: Begins(TEXT("01-"))									  ? ModStageValidate
		: Begins(TEXT("01b-"))									  ? ModStageCompile
		: Begins(TEXT("02-"))									  ? ModStageCook
		: Begins(TEXT("03-")) || Stage.Contains(TEXT("override")) ? ModStagePackage
		: Is(TEXT("publish"))									  ? ModStagePublish
																  : ModStageWorking;
	return Make(Id);
}

double QuorvelModTool::GetElapsedClockSeconds()
{
	return FPlatformTime::HostSeconds();
}

FText QuorvelModTool::GetElapsedSecondsText(double StartSeconds)
{
	// The cast drops the fraction, so 59.9 seconds shows as 59.
	return FText::AsNumber(static_cast<int64>(GetElapsedClockSeconds() - StartSeconds));
}

FText QuorvelModTool::GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds)
{
	return FText::Format(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModTaskProgress), GetStageText(Feedback.GetStage()), GetElapsedSecondsText(StartSeconds));
}

