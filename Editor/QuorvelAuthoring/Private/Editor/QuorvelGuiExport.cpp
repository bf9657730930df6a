/*
 * Turns the editor's command line into a checked export request and, after the export, hashes the
 * produced files and writes a JSON receipt about them. ValidateRequest reads the same text in two
 * ways: ScanKeys yields keys to count and refuse, ReadValue yields the values. Paths get one form
 * from NormalizePath before folders are compared. CollectOutputs has to come before WriteReceipt,
 * since both may clear bOk and extend the message, and the receipt records the result. Nothing is
 * kept between calls; the request and the out parameters carry all of it.
 */
#include "Editor/QuorvelGuiExport.h"
#include "Common/QuorvelEngineJson.h"

#include "QuorvelFiles.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"

namespace
{
	// Compared with whole keys, with or without a value: "-map=X" is refused, while "-mapcheck"
	// does not match "map".
	const TCHAR* const ForbiddenKeys[] = {TEXT("run"), TEXT("game"), TEXT("server"), TEXT("execcmds"), TEXT("quorvelproject"),
		TEXT("quorvelselectedmod"), TEXT("sdkoffline"), TEXT("describesdkbaselines"), TEXT("map"), TEXT("loadmap"), TEXT("diff")};
	// Folders of the project that a receipt or output may not lie in.
	const TCHAR* const ProjectInputFolders[] = {TEXT("Content"), TEXT("Plugins"), TEXT("Source"), TEXT("Binaries"), TEXT("Config"),
		TEXT("Resources"), TEXT("Doc"), TEXT("Saved/Quorvel/Dependencies"), TEXT("Saved/Quorvel/Contract")};
	// Folders the baseline output must stay out of, beside the receipt itself.
	const TCHAR* const BaselineInputFolders[] = {TEXT("Content"), TEXT("Plugins"), TEXT("Saved/Quorvel/Dependencies"),
		TEXT("Resources/Quorvel/SDKPolicyBaselines")};
	const TCHAR* const BaselineFolder = TEXT("Resources/Quorvel/SDKPolicyBaselines");
	constexpr int32 MaxBaselineFiles = 65536;
	// 32 MiB (32 * 1024 * 1024), the size limit handed to ReadJson for the Contract description.
	constexpr int64 ContractDescriptionMaxBytes = 33554432;

	// Returns false so that a refusal can set its text and leave the caller in one statement.
	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	// Counts exact matches of one key. The bare flag starts as true and stays so when the key is
	// absent, so it means something only together with the count: "-x -x=1" gives 2 and false, no
	// "-x" gives 0 and true.
	int32 CountKey(const TArray<FQuorvelCommandLineKey>& Keys, const TCHAR* Key, bool* bOutAllBare = nullptr)
	{
		int32 Count = 0;
		bool bAllBare = true;
		for (const FQuorvelCommandLineKey& Entry : Keys)
		{
			if (Entry.Key == Key)
			{
				++Count;
				bAllBare = bAllBare && Entry.bBare;
			}
		}
		if (bOutAllBare)
		{
			*bOutAllBare = bAllBare;
		}
		return Count;
	}

	// Path must already be normalised; the folders are normalised here so that both sides of the
	// comparison have the same form.
	bool IsUnderAny(const FString& Path, const FString& ProjectDir, TArrayView<const TCHAR* const> Folders)
	{
		for (const TCHAR* Folder : Folders)
		{
			if (FPaths::IsUnderDirectory(Path, QuorvelGuiExport::NormalizePath(ProjectDir / Folder)))
			{
				return true;
			}
		}
		return false;
	}

	// An empty text passes, so callers check the length separately (32 for the nonce, 64 for the
	// Contract id).
	bool IsLowerHex(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			if (!((Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('f'))))
			{
				return false;
			}
		}
		return true;
	}

	void AddLine(FString& Message, const FString& Line)
	{
		Message += (Message.IsEmpty() ? TEXT("") : TEXT("\n")) + Line;
	}

	// Takes the value from the raw text, not from the tokens, and yields one match. A repeated
	// switch would go unnoticed here, which is why ValidateRequest also counts each key it reads.
	// The reset leaves an empty value when the switch is missing.
	bool ReadValue(const FString& CommandLine, const TCHAR* Switch, FString& OutValue)
	{
		OutValue.Reset();
		return FParse::Value(*CommandLine, Switch, OutValue);
	}
}

// A quote toggles the state and is kept in the token, so blanks inside quotes do not split:
// -Out="C:/My Dir/a.json" -x gives two tokens, the first with its quotes. An unclosed quote runs
// to the end of the text.
TArray<FString> QuorvelGuiExport::Tokenize(const FString& CommandLine)
{
	TArray<FString> Tokens;
	FString Current;
	bool bInQuotes = false;
	bool bHasToken = false;
	for (const TCHAR Char : CommandLine)
	{
		if (!bInQuotes && (Char == TEXT(' ') || Char == TEXT('\t')))
		{
			if (bHasToken)
			{
				Tokens.Add(MoveTemp(Current));
				// The string was moved from, so it is put back into a known empty state before the
				// next token.
				Current.Reset();
				bHasToken = false;
			}
			continue;
		}
		if (Char == TEXT('"'))
		{
			bInQuotes = !bInQuotes;
		}
		Current += Char;
		bHasToken = true;
	}
	// The last token has no blank after it to end it, so it is added here.
	if (bHasToken)
	{
		Tokens.Add(MoveTemp(Current));
	}
	return Tokens;
}

TArray<FQuorvelCommandLineKey> QuorvelGuiExport::ScanKeys(const FString& CommandLine)
{
	TArray<FQuorvelCommandLineKey> Keys;
	for (const FString& Token : Tokenize(CommandLine))
	{
		if (!Token.StartsWith(TEXT("-")))
		{
			continue;
		}
		int32 Equals = INDEX_NONE;
		const bool bHasValue = Token.FindChar(TEXT('='), Equals);
		FQuorvelCommandLineKey Entry;
		// For "-Out=x" the "=" is at index 4, so Mid(1, 3) gives "Out" and the key becomes "out".
		// Later "=" signs stay in the value, because FindChar stops at the first.
		Entry.Key = (bHasValue ? Token.Mid(1, Equals - 1) : Token.Mid(1)).ToLower();
		Entry.bBare = !bHasValue;
		Keys.Add(MoveTemp(Entry));
	}
	return Keys;
}

// The contract export flag counts here as well, although ValidateRequest refuses it, so such a
// command line is still recognised as a GUI export. A flag with a value counts too.
bool QuorvelGuiExport::IsGuiExportCommandLine(const FString& CommandLine)
{
	for (const FQuorvelCommandLineKey& Entry : ScanKeys(CommandLine))
	{
		if (Entry.Key == TEXT("quorvelguicontractexport") || Entry.Key == TEXT("quorvelguisdkbaselineexport"))
		{
			return true;
		}
	}
	return false;
}

FString QuorvelGuiExport::NormalizePath(const FString& Path)
{
	// Slashes are unified first because the collapse of "." and ".." works on "/" separators.
	FString Result = Path.Replace(TEXT("\\"), TEXT("/"));
	if (FPaths::IsRelative(Result))
	{
		Result = FPaths::ConvertRelativePathToFull(Result);
	}
	FPaths::CollapseRelativeDirectories(Result);
	return Result;
}

bool QuorvelGuiExport::ValidateOutputPath(const FString& Path, FString& OutError)
{
	IFileManager& Files = IFileManager::Get();
	// The relative test needs the path as given, since NormalizePath would make it absolute. Fresh
	// means that neither a file nor a folder has this name yet, while the parent folder must
	// exist.
	if (Path.IsEmpty() || FPaths::IsRelative(Path) || !FPaths::GetExtension(Path).Equals(TEXT("json"), ESearchCase::IgnoreCase)
		|| !QuorvelFiles::IsRegularPath(Path) || Files.FileExists(*Path) || Files.DirectoryExists(*Path)
		|| !Files.DirectoryExists(*FPaths::GetPath(NormalizePath(Path))))
	{
		return Fail(OutError, FreshOutput + Path);
	}
	// The folder test uses the collapsed path: with the project in C:/P,
	// "C:/P/x/../Content/a.json" becomes "C:/P/Content/a.json" and is seen to lie in Content.
	const FString Normalized = NormalizePath(Path);
	if (IsUnderAny(Normalized, FPaths::ProjectDir(), ProjectInputFolders))
	{
		return Fail(OutError, ReplacesInputs + Normalized);
	}
	return true;
}

// Fills in the receipt path and nonce before the first refusal, so that a refused request can
// still get a receipt. The checks then run from the command line's keys to the process, the
// project and last the output path; OutputPath is set only when all earlier checks passed.
bool QuorvelGuiExport::ValidateRequest(const FString& CommandLine, FQuorvelGuiExportRequest& Request, FString& OutError)
{
	Request.Mode = Mode;
	Request.bApproveChanges = false;

	FString Receipt;
	FString PathError;
	Request.ReceiptPath.Reset();
	// PathError is dropped on purpose: an unusable receipt path stays empty and is refused below
	// with the DedicatedRequest text.
	if (ReadValue(CommandLine, TEXT("QuorvelExportReceipt="), Receipt) && ValidateOutputPath(Receipt, PathError))
	{
		Request.ReceiptPath = NormalizePath(Receipt);
	}
	ReadValue(CommandLine, TEXT("QuorvelExportNonce="), Request.Nonce);

	const TArray<FQuorvelCommandLineKey> Keys = ScanKeys(CommandLine);
	for (const FQuorvelCommandLineKey& Entry : Keys)
	{
		for (const TCHAR* Forbidden : ForbiddenKeys)
		{
			if (Entry.Key == Forbidden)
			{
				return Fail(OutError, MixedArguments + Entry.Key);
			}
		}
	}

	bool bDedicatedBare = false;
	// The flag must occur once and without a value; "-flag=1" or a second "-flag" is refused.
	const bool bDedicated = CountKey(Keys, TEXT("quorvelguisdkbaselineexport"), &bDedicatedBare) == 1 && bDedicatedBare;
	if (!bDedicated || CountKey(Keys, TEXT("quorvelguicontractexport")) != 0 || CountKey(Keys, TEXT("quorvelexportnonce")) != 1
		|| CountKey(Keys, TEXT("quorvelexportreceipt")) != 1 || Request.Nonce.Len() != 32
		|| Request.Nonce.Equals(FString::ChrN(32, TEXT('0')), ESearchCase::IgnoreCase) || Request.ReceiptPath.IsEmpty())
	{
		return Fail(OutError, DedicatedRequest);
	}
	// The length was checked above, so this has to look at the characters alone.
	if (!IsLowerHex(Request.Nonce))
	{
		return Fail(OutError, NonceFormat);
	}
	// Refused in every form, with or without a value, so bApproveChanges keeps the false set at
	// the top.
	if (CountKey(Keys, TEXT("approvechanges")) != 0)
	{
		return Fail(OutError, ApproveChanges);
	}
	if (IsRunningCommandlet() || !GIsEditor || !IsInGameThread())
	{
		return Fail(OutError, NativeEditor);
	}

	const FString ProjectFile = NormalizePath(FPaths::GetProjectFilePath());
	const FString ProjectDir = NormalizePath(FPaths::ProjectDir());
	IFileManager& Files = IFileManager::Get();
	// Emptiness is tested on the raw project path, because normalising an empty path would yield a
	// folder. Either of the two marker files in the project folder is enough to refuse it.
	if (FPaths::GetProjectFilePath().IsEmpty() || !QuorvelFiles::IsRegularPath(ProjectFile) || !Files.FileExists(*ProjectFile)
		|| Files.FileExists(*(ProjectDir / TEXT(".quorvel-sdk-workspace.json"))) || Files.FileExists(*(ProjectDir / TEXT("Mod.qvelproject"))))
	{
		return Fail(OutError, UnsafeProject);
	}
	if (!FPaths::GetBaseFilename(ProjectFile).Equals(TEXT("QuorvelSDK"), ESearchCase::IgnoreCase))
	{
		return Fail(OutError, WrongProject);
	}

	FString Output;
	// Both tests are needed: "-Out" without a value counts once but yields nothing to read, and
	// two "-Out=" switches would yield one of the two values.
	if (CountKey(Keys, TEXT("out")) != 1 || !ReadValue(CommandLine, TEXT("Out="), Output))
	{
		return Fail(OutError, OutputMissing);
	}
	if (!ValidateOutputPath(Output, OutError))
	{
		return false;
	}
	Request.OutputPath = NormalizePath(Output);
	// Compared without case, so paths that differ only in case count as one file. A shared path
	// would also stop the receipt, since WriteReceipt refuses a file that already exists.
	if (Request.OutputPath.Equals(Request.ReceiptPath, ESearchCase::IgnoreCase) || IsUnderAny(Request.OutputPath, ProjectDir, BaselineInputFolders))
	{
		return Fail(OutError, OutputNotIndependent);
	}
	return true;
}

bool QuorvelGuiExport::AuthenticateOutput(const FString& Path, TArray<TSharedPtr<FJsonValue>>& Outputs, FString& OutError)
{
	const FString Normalized = NormalizePath(Path);
	const int64 Size = IFileManager::Get().FileSize(*Normalized);
	FString Digest;
	// FileSize gives -1 for a missing file, so missing and empty files both fail before any
	// hashing. The digest's own error, if there is one, ends up at the tail of the text below;
	// callers pass an empty OutError to keep old text out of it.
	if (Size > 0 && QuorvelFiles::IsRegularPath(Normalized) && QuorvelFiles::Sha256File(Normalized, Digest, OutError))
	{
		const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("path"), Normalized);
		Record->SetNumberField(TEXT("bytes"), static_cast<double>(Size));
		Record->SetStringField(TEXT("sha256"), Digest);
		Outputs.Add(MakeShared<FJsonValueObject>(Record));
		return true;
	}
	OutError = CannotAuthenticate + Normalized + TEXT(" ") + OutError;
	return false;
}

// Also runs after a failed export and records whatever files exist, so the receipt shows what was
// left behind. Absent files add a line only while bOk is still true, which keeps the export's own
// error from being followed by its consequences.
void QuorvelGuiExport::CollectOutputs(const FQuorvelGuiExportRequest& Request, bool& bOk, FString& Message, TArray<TSharedPtr<FJsonValue>>& Outputs)
{
	IFileManager& Files = IFileManager::Get();
	if (Files.FileExists(*Request.OutputPath))
	{
		FString Error;
		if (!AuthenticateOutput(Request.OutputPath, Outputs, Error))
		{
			bOk = false;
			AddLine(Message, Error);
		}
	}
	else if (bOk)
	{
		bOk = false;
		AddLine(Message, MissingOutput);
	}

	const FString Folder = NormalizePath(FPaths::ProjectDir() / BaselineFolder);
	TArray<FString> JsonFiles;
	TArray<FString> Subfolders;
	if (QuorvelFiles::IsRegularPath(Folder) && Files.DirectoryExists(*Folder))
	{
		// The search does not descend, so subfolders are listed separately and their presence is a
		// failure. Sorting makes the receipt's order independent of the file system.
		Files.FindFiles(JsonFiles, *(Folder / TEXT("*.json")), true, false);
		Files.FindFiles(Subfolders, *(Folder / TEXT("*")), false, true);
		JsonFiles.Sort();
	}
	const bool bHasIndex = JsonFiles.ContainsByPredicate([](const FString& Name) { return Name.Equals(TEXT("index.json"), ESearchCase::IgnoreCase); });
	// A folder that is missing or not regular leaves both lists empty and so fails here for lack
	// of index.json. Exactly 65536 files still pass.
	if (Subfolders.Num() > 0 || JsonFiles.Num() > MaxBaselineFiles || (bOk && !bHasIndex))
	{
		bOk = false;
		AddLine(Message, IncompleteTree);
	}
	for (const FString& Name : JsonFiles)
	{
		FString Error;
		if (!AuthenticateOutput(Folder / Name, Outputs, Error))
		{
			bOk = false;
			AddLine(Message, Error);
		}
	}
}

bool QuorvelGuiExport::WriteReceipt(const FQuorvelGuiExportRequest& Request, bool& bOk, FString& Message, const FString& Stage,
	const TArray<TSharedPtr<FJsonValue>>& Outputs, FString& OutError)
{
	// Checked again because the export ran since the request was validated and may have created
	// the file. This also stops a request whose receipt path was left empty.
	if (!ValidateOutputPath(Request.ReceiptPath, OutError))
	{
		return false;
	}

	TSharedPtr<FJsonObject> Description;
	FString ReadError;
	FString GameId;
	FString ContractId;
	const bool bRead = QuorvelFiles::ReadJson(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"), ContractDescriptionMaxBytes, Description, ReadError);
	// Evaluated left to right, so the Contract id is not read when the game id fails.
	const bool bIdentity = bRead && QuorvelEngineJson::GetString(*Description, TEXT("gameId"), GameId) && QuorvelFiles::IsId(GameId)
		&& QuorvelEngineJson::GetString(*Description, TEXT("contractId"), ContractId) && ContractId.Len() == 64 && IsLowerHex(ContractId);
	// Has to come before the receipt is built, which copies bOk and Message. A run that already
	// failed gets no second reason.
	if (bOk && !bIdentity)
	{
		bOk = false;
		AddLine(Message, ContractIdentity + ReadError);
	}

	const TSharedRef<FJsonObject> Receipt = MakeShared<FJsonObject>();
	Receipt->SetStringField(TEXT("schema"), ReceiptSchema);
	Receipt->SetNumberField(TEXT("schemaVersion"), 1);
	Receipt->SetStringField(TEXT("operation"), Request.Mode);
	Receipt->SetStringField(TEXT("requestNonce"), Request.Nonce);
	Receipt->SetBoolField(TEXT("ok"), bOk);
	Receipt->SetStringField(TEXT("report"), Message);
	Receipt->SetBoolField(TEXT("commandlet"), IsRunningCommandlet());
	Receipt->SetBoolField(TEXT("GIsEditor"), GIsEditor);
	Receipt->SetBoolField(TEXT("GameThread"), IsInGameThread());
	Receipt->SetStringField(TEXT("initStage"), Stage);
	Receipt->SetNumberField(TEXT("processId"), static_cast<double>(FPlatformProcess::GetCurrentProcessId()));
	Receipt->SetStringField(TEXT("executable"), NormalizePath(FPlatformProcess::ExecutablePath()));
	Receipt->SetStringField(TEXT("project"), NormalizePath(FPaths::GetProjectFilePath()));
	// Once the file was read, ids are recorded even if they failed the checks above; "ok" is then
	// false.
	Receipt->SetStringField(TEXT("gameId"), bRead ? GameId : FString());
	Receipt->SetStringField(TEXT("contractId"), bRead ? ContractId : FString());
	Receipt->SetArrayField(TEXT("outputs"), Outputs);
	Receipt->SetBoolField(TEXT("approveChanges"), Request.bApproveChanges);
	Receipt->SetStringField(TEXT("exitMode"), TEXT("self-requested-sdk-export-batch"));
	// Mirrors the status that Finish requests once the receipt is written.
	Receipt->SetNumberField(TEXT("intendedExitCode"), bOk ? 0 : 1);

	FString Text;
	if (!QuorvelEngineJson::Write(Receipt, Text))
	{
		return Fail(OutError, ReceiptSerialization);
	}
	return QuorvelFiles::WriteUtf8Atomic(Request.ReceiptPath, Text, OutError);
}
