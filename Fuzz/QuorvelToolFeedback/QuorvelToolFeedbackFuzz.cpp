// Feeds arbitrary bytes as tool output: each line-feed separated piece as one line of a run, then
// the whole input as one line of a fresh run. Besides memory and undefined-behaviour faults it stops
// on a broken contract: a stored cause always has a code and a message, no stored text exceeds the
// value limit, the log line is never negative, and the hand-written code matcher agrees with the
// engine's regular expression on short lines.
#include "QuorvelDiagnostics.h"

#include "Containers/StringConv.h"
#include "Internationalization/Regex.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	void CheckRecord(const FQuorvelToolFeedback& Record)
	{
		FQuorvelDiagnostic Diagnostic;
		const int32 Limit = FQuorvelToolFeedback::MaxValueLength;
		Require(Record.GetStage().Len() <= Limit && Record.GetLogPath().Len() <= Limit);
		if (!Record.GetDiagnostic(Diagnostic))
		{
			Require(Diagnostic.Code.IsEmpty() && Diagnostic.Message.IsEmpty() && Diagnostic.LogLine == 0);
			return;
		}
		Require(!Diagnostic.Code.IsEmpty() && !Diagnostic.Message.IsEmpty() && Diagnostic.LogLine >= 0);
		for (const FString* Text : {&Diagnostic.Code, &Diagnostic.Message, &Diagnostic.Stage, &Diagnostic.ModId, &Diagnostic.AssetPath,
				 &Diagnostic.Field, &Diagnostic.LogPath, &Diagnostic.ReportPath})
		{
			Require(Text->Len() <= Limit);
		}
		Require(!Record.CompletionSummary(1).IsEmpty());
	}

	void CompareWithRegex(const FString& Line)
	{
		static const FRegexPattern Pattern(TEXT("\\b(QV[0-9]{4}):\\s*(.+)"));
		FRegexMatcher Matcher(Pattern, Line);
		const bool bRegex = Matcher.FindNext();
		FString Code;
		FString Message;
		const bool bOwn = FQuorvelToolFeedback::FindCodedMessage(Line, Code, Message);
		Require(bRegex == bOwn);
		if (bOwn)
		{
			Require(Code == Matcher.GetCaptureGroup(1) && Message == Matcher.GetCaptureGroup(2));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Input(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size)).Get());

	FQuorvelToolFeedback Run;
	TArray<FString> Lines;
	Input.ParseIntoArray(Lines, TEXT("\n"), false);
	for (const FString& Line : Lines)
	{
		Run.Consume(Line);
		CheckRecord(Run);
		if (Line.Len() <= 256)
		{
			CompareWithRegex(Line);
		}
	}

	FQuorvelToolFeedback Whole;
	Whole.Consume(Input);
	CheckRecord(Whole);
	return 0;
}
