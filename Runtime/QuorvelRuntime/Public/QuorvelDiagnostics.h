#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "UObject/CoreStructs.h"
#include "QuorvelDiagnostics.generated.h"

// One failure cause reported by the outside tool: which code, Mod, asset, node and field failed.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelDiagnostic
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString Code;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString Message;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString Stage;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString ModId;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString AssetPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FGuid NodeGuid;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString Field;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString LogPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	FString ReportPath;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	int32 LogLine = 0;

	// "[Stage] Code: Message", then the asset on its own line and " :: Field" when the message does
	// not already name them.
	FString Summary() const;
};

// The progress and failure cause of one run of the outside tool, fed with its output lines. Every
// field is read and written under the record's lock, so the runner and the panels may use one
// record from different threads.
class QUORVELRUNTIME_API FQuorvelToolFeedback
{
public:
	// Line prefixes, compared without regard to case (the blank belongs to the prefix).
	static constexpr const TCHAR* ProgressPrefix = TEXT("QUORVEL_PROGRESS ");
	static constexpr const TCHAR* DiagnosticPrefix = TEXT("QUORVEL_DIAGNOSTIC ");
	// Longest JSON text after a prefix, in UTF-16 units.
	static constexpr int64 MaxJsonLength = 65536;
	// Every string taken from a line is cut to this many UTF-16 units.
	static constexpr int32 MaxValueLength = 16384;

	FQuorvelToolFeedback() = default;
	FQuorvelToolFeedback(const FQuorvelToolFeedback&) = delete;
	FQuorvelToolFeedback& operator=(const FQuorvelToolFeedback&) = delete;

	// Starts a run: a new clean record that also becomes the process-wide latest one. Records of
	// earlier runs stay valid for whoever holds them.
	static TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Begin();
	// The record of the latest run, or an empty pointer before the first Begin.
	static TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Latest();

	// Takes one output line (without its line end). True when the line was understood: a valid
	// progress line, an accepted diagnostic line, or a plain line that names "error" and a QV code.
	// Any other line is ignored and leaves the record unchanged. A JSON field whose value is not of
	// the documented type counts as missing (a numeric "code" is no code; "schemaVersion" must be
	// the number 1, so "1" as text refuses the line).
	bool Consume(const FString& Line);

	FString GetStage() const;
	FString GetLogPath() const;
	// Copies the failure cause; true when the run reported one.
	bool GetDiagnostic(FQuorvelDiagnostic& OutDiagnostic) const;

	// The text for the end of a run: the completion text for exit code 0, otherwise the failure
	// cause's summary, or a generic failure text with the exit code.
	FString CompletionSummary(int32 ExitCode) const;

	// Finds "\b(QV[0-9]{4}):\s*(.+)" (ECMAScript rules, with the engine's character classes: "\s"
	// and word units are ASCII only; "." stops at CR, LF, U+2028 and U+2029) in Line: the first
	// match's code and message. Matched by hand: the engine's backtracking matcher runs out of
	// stack on a message of about a million units, and the tool's lines have no length limit.
	static bool FindCodedMessage(const FString& Line, FString& OutCode, FString& OutMessage);

private:
	mutable FCriticalSection Lock{4000};
	FQuorvelDiagnostic Diagnostic;
	FString Stage;
	FString LogPath;
	bool bHasDiagnostic = false;

	bool ConsumeJson(const FString& Json, bool bDiagnostic);
};
