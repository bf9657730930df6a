// The first byte chooses the reader; the rest is its input.
//  - Even: the bytes as the authoring capability catalogue. Every capability check either passes
//    or refuses with one of its coded texts (or the JSON reader's); a malformed catalogue never
//    reaches a check.
//  - Odd: the bytes as the rules of a name-usage asset, each rule a line "owner|function|member|
//    kind|target" (owner "class" or "struct", anything else sets both or neither). Validation
//    either accepts every rule or refuses one with a QV2340 text.
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/QuorvelNameUsageRules.h"

#include "QuorvelContract.h"
#include "QuorvelNameUsage.h"

#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	struct FEngineFolder
	{
		FEngineFolder()
		{
			FPaths::SetEngineDir(Scratch.Dir() + TEXT("/"));
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			for (const TCHAR* Id : {TEXT("blueprint"), TEXT("data"), TEXT("map")})
			{
				FQuorvelCapabilityInfo& Capability = Contract->AuthoringCapabilities.AddDefaulted_GetRef();
				Capability.Id = Id;
				Capability.RuntimeModules.Add(TEXT("Engine"));
			}
			Usage = NewObject<UQuorvelNameUsage>();
			Usage->AddToRoot();
		}

		FFuzzScratch Scratch{"compiler"};
		UQuorvelContract* Contract = nullptr;
		UQuorvelNameUsage* Usage = nullptr;
		int32 Writes = 0;
	};

	bool IsCoded(const FString& Error, std::initializer_list<const TCHAR*> Codes)
	{
		for (const TCHAR* Code : Codes)
		{
			if (Error.StartsWith(Code, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}

	void CheckCatalogue(FEngineFolder& Folder, const FString& Text)
	{
		const FString Path = QuorvelCompiler::GetCapabilityCataloguePath();
		FuzzRequire(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		// A time stamp of its own, so the catalogue cache reads this input.
		IFileManager::Get().SetTimeStamp(*Path, FDateTime(2030, 1, 1) + FTimespan::FromSeconds(++Folder.Writes));
		for (UClass* Class : {UDataTable::StaticClass(), UBlueprint::StaticClass(), AActor::StaticClass()})
		{
			TSet<FString> Required;
			FString Error;
			if (QuorvelCompiler::ValidateAssetCapability(Class, *Folder.Contract, Required, Error))
			{
				FuzzRequire(Error.IsEmpty() && Required.Num() <= 1);
			}
			else
			{
				FuzzRequire(IsCoded(Error, {TEXT("QV2400: "), TEXT("QV2401: "), TEXT("QV2403: "), TEXT("QV1002: "), TEXT("QV1003: ")}) && Required.IsEmpty());
			}
		}
		TSet<FString> Required;
		FString Error;
		if (!QuorvelCompiler::ValidateScriptPackageCapability(TEXT("/Script/Engine"), *Folder.Contract, Required, Error))
		{
			FuzzRequire(IsCoded(Error, {TEXT("QV2400: "), TEXT("QV2401: "), TEXT("QV1002: "), TEXT("QV1003: ")}));
		}
	}

	void CheckNameUsage(FEngineFolder& Folder, const FString& Text)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		Folder.Usage->Rules.Reset();
		for (const FString& Line : Lines)
		{
			TArray<FString> Fields;
			Line.ParseIntoArray(Fields, TEXT("|"), false);
			Fields.SetNum(5);
			FQuorvelNameUsageRule& Rule = Folder.Usage->Rules.AddDefaulted_GetRef();
			const bool bClass = Fields[0] != TEXT("struct");
			const bool bStruct = Fields[0] != TEXT("class");
			if (bClass)
			{
				Rule.OwnerClass = FSoftClassPath(AActor::StaticClass()->GetPathName());
			}
			if (bStruct)
			{
				Rule.OwnerStruct = TSoftObjectPtr<UScriptStruct>(FSoftObjectPath(TEXT("/Script/CoreUObject.Vector")));
			}
			Rule.Function = FName(*Fields[1].Left(NAME_SIZE - 1));
			Rule.Member = FName(*Fields[2].Left(NAME_SIZE - 1));
			Rule.Kind = static_cast<EQuorvelNameKind>(Fields[3].IsEmpty() ? 0 : Fields[3][0] % 4);
			Rule.Target = Fields[4];
		}
		FString Error;
		if (QuorvelCompiler::ValidateNameUsage(Folder.Usage, Error))
		{
			FuzzRequire(Error.IsEmpty() && Folder.Usage->Rules.Num() <= QuorvelCompiler::MaxNameUsageRules);
		}
		else
		{
			FuzzRequire(Error.StartsWith(TEXT("QV2340: "), ESearchCase::CaseSensitive));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FEngineFolder Folder;
	if (Size == 0)
	{
		return 0;
	}
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	if (Data[0] % 2 == 0)
	{
		CheckCatalogue(Folder, Text);
	}
	else
	{
		CheckNameUsage(Folder, Text);
	}
	return 0;
}
