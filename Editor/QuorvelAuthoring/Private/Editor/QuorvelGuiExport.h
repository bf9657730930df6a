#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

// The GUI baseline export run: the request on the command line, its validation, the path rules for
// the receipt and the output, the authentication of output files and the receipt.
//
// The request is outside input. Every refusal is one "QV4312: " text; validation stops at the
// first. The receipt is written atomically (temporary file, replace, read back).

// The request a GUI export run carries.
struct FQuorvelGuiExportRequest
{
	FString Mode;
	FString Nonce;
	// Normalised absolute paths, set once they pass the path rules.
	FString ReceiptPath;
	FString OutputPath;
	// Publisher-only; always false here. The receipt records it.
	bool bApproveChanges = false;
};

// One "-key" token of a command line: the token without its first "-", cut before its first "=",
// in lower case. Bare when the token holds no "=".
struct FQuorvelCommandLineKey
{
	FString Key;
	bool bBare = true;
};

namespace QuorvelGuiExport
{
	inline constexpr const TCHAR* Mode = TEXT("authorPristineBaselines");
	inline constexpr const TCHAR* ReceiptSchema = TEXT("Quorvel.GUIExport.v1");
	inline constexpr const TCHAR* StagePreflight = TEXT("preflight");
	inline constexpr const TCHAR* StagePostEngineInit = TEXT("OnPostEngineInit");

	// Refusal texts.
	inline constexpr const TCHAR* MixedArguments = TEXT("QV4312: GUI export rejects mixed editor/workspace/commandlet arguments: ");
	inline constexpr const TCHAR* DedicatedRequest = TEXT("QV4312: GUI export requires one dedicated flag, unique nonce and fresh receipt");
	inline constexpr const TCHAR* NonceFormat = TEXT("QV4312: GUI export nonce must be 32 lowercase hexadecimal digits");
	inline constexpr const TCHAR* ApproveChanges = TEXT("QV4312: ApproveChanges is an explicit bare publisher-only flag");
	inline constexpr const TCHAR* NativeEditor = TEXT("QV4312: GUI export requires the native editor game thread outside commandlet mode");
	inline constexpr const TCHAR* UnsafeProject = TEXT("QV4312: GUI export refuses an unsafe project or Mod workspace");
	inline constexpr const TCHAR* WrongProject = TEXT("QV4312: GUI export flag is not valid for this project");
	// "Out=" missing or repeated; the request names no output file to check.
	inline constexpr const TCHAR* OutputMissing = TEXT("QV4312: GUI export requires exactly one Out= output");
	inline constexpr const TCHAR* OutputNotIndependent = TEXT("QV4312: GUI baseline output must be independent from SDK source/policy inputs and receipt");
	inline constexpr const TCHAR* FreshOutput = TEXT("QV4312: GUI export requires a fresh absolute regular JSON output with an existing parent: ");
	inline constexpr const TCHAR* ReplacesInputs = TEXT("QV4312: GUI output/receipt may not replace SDK or project source inputs: ");
	inline constexpr const TCHAR* CannotAuthenticate = TEXT("QV4312: GUI export cannot authenticate output: ");
	inline constexpr const TCHAR* ContractIdentity = TEXT("QV4312: GUI export cannot read actual Contract identity ");
	inline constexpr const TCHAR* ReceiptSerialization = TEXT("QV4312: GUI export receipt serialization failed");
	inline constexpr const TCHAR* MissingOutput = TEXT("QV4312: missing GUI baseline output");
	inline constexpr const TCHAR* IncompleteTree = TEXT("QV4312: GUI baseline policy output tree is incomplete or unsafe");

	// Splits at blanks and tabs, keeping double-quoted runs (quotes included) inside their token.
	TArray<FString> Tokenize(const FString& CommandLine);
	// The key of every token that begins with "-", in order.
	TArray<FQuorvelCommandLineKey> ScanKeys(const FString& CommandLine);
	// True when a key is "quorvelguicontractexport" or "quorvelguisdkbaselineexport".
	bool IsGuiExportCommandLine(const FString& CommandLine);

	// Absolute against the working directory, "\" turned into "/", "." and ".." collapsed.
	FString NormalizePath(const FString& Path);
	// A fresh absolute regular ".json" path with an existing parent, outside the project's inputs.
	[[nodiscard]] bool ValidateOutputPath(const FString& Path, FString& OutError);

	// Fills Request from CommandLine; false with the reason. Also checks the process (no commandlet,
	// the editor, the game thread) and the project (the SDK project, not a Mod workspace).
	[[nodiscard]] bool ValidateRequest(const FString& CommandLine, FQuorvelGuiExportRequest& Request, FString& OutError);

	// Appends {"path", "bytes", "sha256"} for a non-empty regular file.
	[[nodiscard]] bool AuthenticateOutput(const FString& Path, TArray<TSharedPtr<FJsonValue>>& Outputs, FString& OutError);

	// Authenticates the output file and the baseline folder's JSON files after the export;
	// clears bOk and adds a line to Message for each failure.
	void CollectOutputs(const FQuorvelGuiExportRequest& Request, bool& bOk, FString& Message, TArray<TSharedPtr<FJsonValue>>& Outputs);

	// Builds and writes the receipt. May clear bOk and add the Contract identity line to Message.
	[[nodiscard]] bool WriteReceipt(const FQuorvelGuiExportRequest& Request, bool& bOk, FString& Message, const FString& Stage,
		const TArray<TSharedPtr<FJsonValue>>& Outputs, FString& OutError);
}
