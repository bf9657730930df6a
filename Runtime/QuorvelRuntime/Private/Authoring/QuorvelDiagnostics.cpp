/*
 * Turns the output lines of a tool into a stage, a log path and at most one diagnostic, and makes
 * the text shown when the tool ends. Consume takes two prefixed JSON forms and otherwise looks for
 * a plain error line that carries a code. A structured diagnostic replaces the one held, while a
 * plain line counts only when none is held. Each record guards its fields with its own lock, and a
 * global lock guards just the pointer to the latest record, so a reader can query a record while
 * lines still arrive.
 */
#include "QuorvelDiagnostics.h"

#include "Common/QuorvelAscii.h"

#include "QuorvelJson.h"
#include "QuorvelText.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Internationalization/Text.h"
#include "Misc/ScopeLock.h"

#include <cmath>

namespace
{
	FCriticalSection GLatestLock;
	// Shared ownership keeps a record alive for those who hold it after Begin has put a new one
	// here.
	TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> GLatest;


	// A field of JSON type string, cut to the value limit; anything else reads as empty.
	FString ReadString(const FJsonObject& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Name);
		FString Text;
		if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Text))
		{
			return FString();
		}
		return Text.Left(FQuorvelToolFeedback::MaxValueLength);
	}

	bool HasSchemaVersionOne(const FJsonObject& Object)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(TEXT("schemaVersion"));
		double Number = 0.0;
		// The Type test refuses a string "1", which TryGetNumber alone would convert.
		return Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(Number) && Number == 1.0;
	}

	// "logLine" counts only as a whole number from 0 to 2147483647.
	int32 ReadLogLine(const FJsonObject& Object)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(TEXT("logLine"));
		double Number = 0.0;
		if (!Value.IsValid() || Value->Type != EJson::Number || !Value->TryGetNumber(Number))
		{
			// Zero stands for "no usable line", so a missing field and a written 0 look the same
			// to the caller.
			return 0;
		}
		// The range is tested before the cast because converting a NaN or out-of-range double to
		// int32 is undefined. A value such as 12.5 fails the floor test.
		if (!std::isfinite(Number) || Number < 0.0 || Number > 2147483647.0 || std::floor(Number) != Number)
		{
			return 0;
		}
		return static_cast<int32>(Number);
	}

	// OutRest is written only on a match, so Consume can try one prefix after the other with the
	// same string.
	bool StartsWithPrefix(const FString& Line, const TCHAR* Prefix, FString& OutRest)
	{
		if (!Line.StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return false;
		}
		OutRest = Line.RightChop(FCString::Strlen(Prefix));
		return true;
	}

	// ECMAScript line terminators: what "." does not match.
	bool IsLineTerminator(TCHAR C)
	{
		return C == 0x0A || C == 0x0D || C == 0x2028 || C == 0x2029;
	}

	// "\s" as the engine's regular expressions read it: the ASCII white space of the classic
	// locale (tab, line feed, vertical tab, form feed, carriage return, blank), not the wider
	// Unicode set.
	bool IsSpaceUnit(TCHAR C)
	{
		return (C >= 0x09 && C <= 0x0D) || C == 0x20;
	}
}

// Code "QV0012", message "Bad mesh" and stage "Cook" give "[Cook] QV0012: Bad mesh". The asset
// path and the field are added only when the message does not already contain them.
FString FQuorvelDiagnostic::Summary() const
{
	FString Text = Code.IsEmpty() ? Message : Code + TEXT(": ") + Message;
	if (!Stage.IsEmpty())
	{
		Text = TEXT("[") + Stage + TEXT("] ") + Text;
	}
	if (!AssetPath.IsEmpty() && !Message.Contains(AssetPath, ESearchCase::IgnoreCase))
	{
		Text += TEXT("\n") + AssetPath;
	}
	if (!Field.IsEmpty() && !Message.Contains(Field, ESearchCase::IgnoreCase))
	{
		Text += TEXT(" :: ") + Field;
	}
	return Text;
}

TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> FQuorvelToolFeedback::Begin()
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Record = MakeShared<FQuorvelToolFeedback, ESPMode::ThreadSafe>();
	FScopeLock Guard(&GLatestLock);
	GLatest = Record;
	return Record;
}

TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> FQuorvelToolFeedback::Latest()
{
	FScopeLock Guard(&GLatestLock);
	return GLatest;
}

// Finds the leftmost complete match of "QV", four digits, a colon, optional spaces and a message;
// a candidate that fails at any step just moves the scan on by one unit. "error QV0012: Bad mesh"
// gives "QV0012" and "Bad mesh". The outputs are written only on success.
bool FQuorvelToolFeedback::FindCodedMessage(const FString& Line, FString& OutCode, FString& OutMessage)
{
	const int32 Length = Line.Len();
	const TCHAR* Units = *Line;
	// A code with its colon takes seven units, so this bound also keeps Units[Start + 6] inside
	// the line.
	for (int32 Start = 0; Start + 7 <= Length; ++Start)
	{
		if (Units[Start] != TEXT('Q') || Units[Start + 1] != TEXT('V'))
		{
			continue;
		}
		// "\b" before "Q": the unit before is not a word unit.
		if (Start > 0 && QuorvelAscii::IsWordUnit(Units[Start - 1]))
		{
			continue;
		}
		bool bDigits = true;
		for (int32 Index = Start + 2; Index < Start + 6; ++Index)
		{
			bDigits = bDigits && Units[Index] >= TEXT('0') && Units[Index] <= TEXT('9');
		}
		if (!bDigits || Units[Start + 6] != TEXT(':'))
		{
			continue;
		}
		// "\s*" takes the longest run of spaces it can; ".+" then needs one unit that is not a line
		// terminator. When the run is followed by the end or a terminator, the matcher gives back
		// spaces from the end of the run until one of them can start the message.
		const int32 SpacesBegin = Start + 7;
		int32 SpacesEnd = SpacesBegin;
		while (SpacesEnd < Length && IsSpaceUnit(Units[SpacesEnd]))
		{
			++SpacesEnd;
		}
		int32 MessageBegin = SpacesEnd;
		if (MessageBegin >= Length || IsLineTerminator(Units[MessageBegin]))
		{
			MessageBegin = INDEX_NONE;
			// For "QV0012:" followed by two blanks, the run covers units 7 and 8; the search
			// starts at 8 and accepts it, so the message is one blank. A run of line feeds alone
			// gives no match.
			for (int32 Index = SpacesEnd - 1; Index >= SpacesBegin; --Index)
			{
				if (!IsLineTerminator(Units[Index]))
				{
					MessageBegin = Index;
					break;
				}
			}
			if (MessageBegin == INDEX_NONE)
			{
				continue;
			}
		}
		int32 MessageEnd = MessageBegin;
		while (MessageEnd < Length && !IsLineTerminator(Units[MessageEnd]))
		{
			++MessageEnd;
		}
		OutCode = Line.Mid(Start, 6);
		OutMessage = Line.Mid(MessageBegin, MessageEnd - MessageBegin);
		return true;
	}
	return false;
}

bool FQuorvelToolFeedback::Consume(const FString& Line)
{
	FString Rest;
	// A prefixed line is settled by ConsumeJson alone: if its JSON is refused, the result is false
	// and the line is not tried as a plain error.
	if (StartsWithPrefix(Line, ProgressPrefix, Rest))
	{
		return ConsumeJson(Rest, false);
	}
	if (StartsWithPrefix(Line, DiagnosticPrefix, Rest))
	{
		return ConsumeJson(Rest, true);
	}

	FString Code;
	FString Message;
	if (!Line.Contains(TEXT("error"), ESearchCase::IgnoreCase) || !FindCodedMessage(Line, Code, Message))
	{
		return false;
	}
	FScopeLock Guard(&Lock);
	// The return value says that the line was recognised, not that it was stored: a second plain
	// error also returns true but leaves the first in place.
	if (!bHasDiagnostic)
	{
		Diagnostic.Code = Code;
		Diagnostic.Message = Message.Left(MaxValueLength);
		Diagnostic.Stage = Stage;
		Diagnostic.LogPath = LogPath;
		bHasDiagnostic = true;
	}
	return true;
}

bool FQuorvelToolFeedback::ConsumeJson(const FString& Json, bool bDiagnostic)
{
	TSharedPtr<FJsonObject> Object;
	FString ParseError;
	if (!QuorvelJson::ParseObject(Json, MaxJsonLength, Object, ParseError) || !HasSchemaVersionOne(*Object))
	{
		return false;
	}

	FScopeLock Guard(&Lock);
	const FString LineStage = ReadString(*Object, TEXT("stage"));
	const FString LineLogPath = ReadString(*Object, TEXT("logPath"));
	// A progress line overwrites both values, so a missing "logPath" clears the old one. A
	// diagnostic line further down keeps the old value instead.
	if (!bDiagnostic)
	{
		Stage = LineStage;
		LogPath = LineLogPath;
		return true;
	}

	FQuorvelDiagnostic Next;
	Next.Code = ReadString(*Object, TEXT("code"));
	Next.Message = ReadString(*Object, TEXT("message"));
	// This test comes before any member is changed, so an incomplete diagnostic leaves the record
	// as it was.
	if (Next.Code.IsEmpty() || Next.Message.IsEmpty())
	{
		return false;
	}
	if (!LineStage.IsEmpty())
	{
		Stage = LineStage;
	}
	if (!LineLogPath.IsEmpty())
	{
		LogPath = LineLogPath;
	}
	// Taken from the record after the update above, so a diagnostic without a stage inherits the
	// one from the last progress line.
	Next.Stage = Stage;
	Next.LogPath = LogPath;
	Next.ModId = ReadString(*Object, TEXT("modId"));
	Next.AssetPath = ReadString(*Object, TEXT("assetPath"));
	Next.Field = ReadString(*Object, TEXT("field"));
	Next.ReportPath = ReadString(*Object, TEXT("reportPath"));
	const FString NodeText = ReadString(*Object, TEXT("nodeGuid"));
	// A malformed identifier does not refuse the diagnostic; it is reset so that no partly parsed
	// value remains.
	if (!NodeText.IsEmpty() && !FGuid::Parse(NodeText, Next.NodeGuid))
	{
		Next.NodeGuid = FGuid();
	}
	Next.LogLine = ReadLogLine(*Object);
	Diagnostic = MoveTemp(Next);
	bHasDiagnostic = true;
	return true;
}

FString FQuorvelToolFeedback::GetStage() const
{
	FScopeLock Guard(&Lock);
	return Stage;
}

FString FQuorvelToolFeedback::GetLogPath() const
{
	FScopeLock Guard(&Lock);
	return LogPath;
}

// OutDiagnostic is overwritten in both cases, so the return value must be used to tell whether it
// means anything.
bool FQuorvelToolFeedback::GetDiagnostic(FQuorvelDiagnostic& OutDiagnostic) const
{
	FScopeLock Guard(&Lock);
	OutDiagnostic = Diagnostic;
	return bHasDiagnostic;
}

FString FQuorvelToolFeedback::CompletionSummary(int32 ExitCode) const
{
	FScopeLock Guard(&Lock);
	// Exit code 0 is decisive: a diagnostic held from the run is then not shown.
	if (ExitCode == 0)
	{
		return QuorvelText::Localize(TEXT("Operation completed."));
	}
	if (bHasDiagnostic)
	{
		return Diagnostic.Summary();
	}
	return FText::Format(NSLOCTEXT("QuorvelMessages", "OperationFailedExit", "Operation failed (exit code {0}). See the output log."), FText::AsNumber(ExitCode)).ToString();
}
