// Two readers of outside text in the authoring module.
//
// Tool arguments: any text without NUL, quoted by QuorvelModTool::QuoteArgument and followed by a
// second quoted argument, must split by the Windows rules into exactly those two arguments again;
// a mismatch means a path could shift or swallow the arguments after it. QuotePath gives back the
// text without its double quotes, in the same way.
//
// Command lines: the GUI export's key scanner takes any command line. Each key is the text after a
// token's "-" up to "=", in lower case, never longer than the line; a bare key has no "=" and the
// GUI export test agrees with the keys.
//
// Mod project files: the bytes as the project a play session reads, through the offline play
// source and the runtime names step. A refusal always carries a text and leaves no name state; an
// accepted source is a format 11 manifest.
//
// Contract descriptions: the bytes as "api.json" behind a GUI export receipt. A run that was going
// well stays ok only with a readable identity, and the receipt is written either way.
#include "Editor/QuorvelGuiExport.h"
#include "Editor/QuorvelPIENames.h"
#include "HAL/PlatformProcessCommandLine.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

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

	FString Decode(const uint8_t* Data, size_t Size)
	{
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
		FString Text(Converted.Length(), Converted.Get());
		Text.ReplaceCharInline(TEXT('\0'), TEXT(' '));
		return Text;
	}

	void CheckQuoting(const FString& Value)
	{
		const FString Second = TEXT("D:\\Game\\Mods\\");
		const FString Line = QuorvelModTool::QuoteArgument(Value) + TEXT(" ") + QuorvelModTool::QuotePath(Second);
		const TArray<FString> Split = UE::Core::Private::SplitWindowsArguments(*Line);
		Require(Split.Num() == 2);
		Require(Split[0].Equals(Value, ESearchCase::CaseSensitive));
		Require(Split[1].Equals(Second, ESearchCase::CaseSensitive));

		const TArray<FString> PathSplit = UE::Core::Private::SplitWindowsArguments(*(QuorvelModTool::QuotePath(Value) + TEXT(" ") + QuorvelModTool::QuotePath(Second)));
		Require(PathSplit.Num() == 2);
		Require(PathSplit[0].Equals(Value.Replace(TEXT("\""), TEXT("")), ESearchCase::CaseSensitive));
		Require(PathSplit[1].Equals(Second, ESearchCase::CaseSensitive));
	}

	void CheckKeys(const FString& CommandLine)
	{
		const TArray<FQuorvelCommandLineKey> Keys = QuorvelGuiExport::ScanKeys(CommandLine);
		bool bGuiExport = false;
		for (const FQuorvelCommandLineKey& Key : Keys)
		{
			Require(Key.Key.Len() < CommandLine.Len());
			Require(Key.Key.Equals(Key.Key.ToLower(), ESearchCase::CaseSensitive));
			Require(Key.bBare || !Key.Key.Contains(TEXT("=")));
			bGuiExport |= Key.Key == TEXT("quorvelguicontractexport") || Key.Key == TEXT("quorvelguisdkbaselineexport");
		}
		Require(bGuiExport == QuorvelGuiExport::IsGuiExportCommandLine(CommandLine));
		Require(Keys.Num() <= QuorvelGuiExport::Tokenize(CommandLine).Num());
	}
}

namespace
{
	// An SDK project with a Contract in memory, a Mod project named on the command line and a
	// receipt folder, made once per process.
	struct FPlayProject
	{
		FPlayProject()
		{
			FPaths::SetProjectDir(Scratch.Dir() + TEXT("/SDK/"));
			FPaths::SetProjectSavedDir(Scratch.Dir() + TEXT("/SDK/Saved/"));
			IFileManager::Get().MakeDirectory(*(Scratch.Dir() + TEXT("/SDK/Saved/Quorvel/Contract")), true);
			UQuorvelContract* Contract = NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_Contract")), FName(TEXT("DA_Contract")),
				EObjectFlags(RF_Public | RF_Standalone));
			Contract->AddToRoot();
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_Contract.DA_Contract"));
			FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
			ProjectFile = Scratch.Path("Mod.qvelproject");
			FCommandLine::Set(*(TEXT("-QuorvelProject=\"") + ProjectFile + TEXT("\"")));
		}

		FFuzzScratch Scratch{"QuorvelAuthoringFuzz"};
		FString ProjectFile;
	};

	void CheckModProject(const FPlayProject& Project, const uint8_t* Data, size_t Size)
	{
		Require(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Data, static_cast<int32>(Size)), *Project.ProjectFile));
		FQuorvelManifest Manifest;
		Manifest.PluginName = TEXT("QV_0123456789abcdef0123456789abcdef");
		FString Error;
		if (QuorvelSDKOffline::PrepareOfflinePlaySource(Manifest, Error))
		{
			Require(Manifest.FormatVersion == QuorvelSDKOffline::OfflineManifestFormat);
		}
		else
		{
			Require(!Error.IsEmpty());
		}
		QuorvelSDKOffline::EndPIESession();

		Error.Reset();
		if (!QuorvelPIENames::Begin(Manifest.PluginName, Error))
		{
			Require(!Error.IsEmpty());
			Require(QuorvelPIENames::GetNameMap() == nullptr);
		}
		QuorvelPIENames::End();
		Require(QuorvelPIENames::GetNameMap() == nullptr);
	}

	void CheckContractIdentity(const FPlayProject& Project, const uint8_t* Data, size_t Size)
	{
		Require(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Data, static_cast<int32>(Size)), *(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"))));
		FQuorvelGuiExportRequest Request;
		Request.Mode = QuorvelGuiExport::Mode;
		Request.Nonce = TEXT("0123456789abcdef0123456789abcdef");
		Request.ReceiptPath = Project.Scratch.Path("receipt.json");
		IFileManager::Get().Delete(*Request.ReceiptPath);
		bool bOk = true;
		FString Message;
		FString Error;
		Require(QuorvelGuiExport::WriteReceipt(Request, bOk, Message, QuorvelGuiExport::StagePostEngineInit, {}, Error));
		Require(bOk == Message.IsEmpty());
		Require(IFileManager::Get().FileExists(*Request.ReceiptPath));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FPlayProject Project;
	const FString Text = Decode(Data, Size);
	CheckQuoting(Text);
	CheckKeys(Text);
	CheckModProject(Project, Data, Size);
	CheckContractIdentity(Project, Data, Size);
	return 0;
}
