// Builds the engine's content from its sources:
//
//   EngineContentBuilder <content source> <content output>
//
// Every readable asset below the source becomes a package of "/Engine/" (see ReadableAssetCooker.h),
// and every "Localization/<target>/<culture>/<target>.po" is compiled into "<target>.locres" beside
// where it would be in the output. A text without a translation keeps its source string.

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "PortableObjectFormatDOM.h"
#include "ReadableAssetCooker.h"

#include <cstdio>

namespace
{
	// Returns the exit code, so main can report an error and leave in one statement.
	int Fail(const FString& Message)
	{
		std::fprintf(stderr, "EngineContentBuilder: %s\n", TCHAR_TO_UTF8(*Message));
		return 1;
	}

	// Saves only after every entry has been parsed, so a bad entry leaves no partly filled output
	// behind. OutError names the file concerned.
	bool CompilePortableObject(const FString& Source, const FString& Output, FString& OutError)
	{
		FString Text;
		FPortableObjectFormatDOM Document;
		FText ParseError;
		if (!FFileHelper::LoadFileToString(Text, *Source) || !Document.FromString(Text, &ParseError))
		{
			OutError = Source + TEXT(": not a translation file: ") + ParseError.ToString();
			return false;
		}
		FTextLocalizationResource Resource;
		for (const TSharedPtr<FPortableObjectEntry>& Entry : Document.GetEntries())
		{
			FString Namespace;
			FString Key;
			FString SourceString;
			FString Translation;
			if (!PortableObjectPipeline::ParseBasicPOFileEntry(*Entry, Namespace, Key, SourceString, Translation))
			{
				OutError = Source + TEXT(": an entry has no context (namespace and key): ") + Entry->MsgId;
				return false;
			}
			Resource.AddEntry(FTextKey(Namespace), FTextKey(Key), SourceString, Translation.IsEmpty() ? SourceString : Translation, 0);
		}
		if (!IFileManager::Get().MakeDirectory(*FPaths::GetPath(Output), true) || !Resource.SaveToFile(Output))
		{
			OutError = TEXT("cannot write ") + Output;
			return false;
		}
		return true;
	}
}

int main(int ArgC, char** ArgV)
{
	// ArgC includes the program name, so 3 means exactly two arguments.
	if (ArgC != 3)
	{
		return Fail(TEXT("usage: EngineContentBuilder <content source> <content output>"));
	}
	const FString Source = FPaths::ConvertRelativePathToFull(UTF8_TO_TCHAR(ArgV[1]));
	const FString Output = FPaths::ConvertRelativePathToFull(UTF8_TO_TCHAR(ArgV[2]));

	TArray<FString> Cooked;
	FString Error;
	if (!FReadableAssetCooker::CookFolder(Source, TEXT("/Engine/"), Output, FReadableAssetCooker::FFinish(), Cooked, Error))
	{
		return Fail(Error);
	}

	TArray<FString> Translations;
	IFileManager::Get().FindFilesRecursive(Translations, *(Source / TEXT("Localization")), TEXT("*.po"), true, false);
	// Sorted so that files are compiled in the same order on each run, and the same bad file is
	// reported first.
	Translations.Sort();
	for (const FString& File : Translations)
	{
		FString Relative = File;
		// The slash marks Source as a folder; without it the last part would be taken for a file
		// name and the result would start one level higher.
		FPaths::MakePathRelativeTo(Relative, *(Source + TEXT("/")));
		// The / operators bind before +, so the extension joins the finished path:
		// "Localization/Game/de/Game.po" becomes "Localization/Game/de/Game.locres" below Output.
		const FString Compiled = Output / FPaths::GetPath(Relative) / FPaths::GetBaseFilename(Relative) + TEXT(".locres");
		if (!CompilePortableObject(File, Compiled, Error))
		{
			// The first failure ends the run; assets and translations already written stay in the
			// output.
			return Fail(Error);
		}
	}
	std::printf("EngineContentBuilder: %d assets and %d translations built into %s\n", Cooked.Num(), Translations.Num(), TCHAR_TO_UTF8(*Output));
	return 0;
}
