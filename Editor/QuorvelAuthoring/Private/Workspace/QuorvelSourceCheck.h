#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class SWindow;
struct FQuorvelDiagnostic;

// The SDK compatibility issues of the open Mod: the report the tool's "source-check" leaves in the
// Mod workspace, and the one window that lists its issues with "Check again".
namespace QuorvelSDKCompatibility
{
	inline constexpr const TCHAR* ReportFile = TEXT("Saved/Quorvel/SDKCompatibility.json");
	inline constexpr int64 MaxReportBytes = 16 * 1024 * 1024;

	// The issues of the report beside the Mod project file, in report order; empty for a missing,
	// oversized or malformed report.
	TArray<FQuorvelDiagnostic> ReadIssues(const FString& ModProjectFile);
	// Closes the open issues window, then opens a new one when the report lists issues. A row's
	// button hands its diagnostic to OpenTarget; "Check again" calls CheckAgain and leaves the
	// window open.
	void ShowIssuesWindow(const FString& ModProjectFile, TFunction<void()> CheckAgain, TFunction<void(const FQuorvelDiagnostic&)> OpenTarget);
	// The open issues window, while there is one.
	TSharedPtr<SWindow> GetIssuesWindow();
}
