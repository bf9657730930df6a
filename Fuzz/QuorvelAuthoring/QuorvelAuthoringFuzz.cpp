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
#include "Editor/QuorvelGuiExport.h"
#include "HAL/PlatformProcessCommandLine.h"
#include "Workspace/QuorvelModTool.h"

#include "Containers/StringConv.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = Decode(Data, Size);
	CheckQuoting(Text);
	CheckKeys(Text);
	return 0;
}
