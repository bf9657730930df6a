// The first byte chooses the input (its value modulo 3); the rest is its text.
//  - 0: a Mod project descriptor through the override record of a package save (an external actor
//    of a published World Partition map). A text that is no JSON object is refused by the reader
//    before the update; otherwise every key but the three the record owns stays as it was, the
//    saved package is listed, never twice more than before, and the SDK project is set.
//  - 1: both catalog files of a bake stage through name baking's reading. Baking either succeeds
//    and names the name map in the host usage, or fails with one coded text.
//  - 2: an SDK descriptor ("sdk.json", sealed as the SDK tooling seals it) through the baseline
//    export's plan loop. The export either writes the index and the description, or fails with
//    one QV43xx text and writes neither.
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "Compiler/QuorvelOverrideRecording.h"
#include "Common/QuorvelEngineJson.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "FuzzScratch.h"

namespace
{
	const FString Arena = TEXT("/Game/Maps/Arena");
	const FString Actors = TEXT("/Game/__ExternalActors__/Maps/Arena");
	const FString Saved = Actors + TEXT("/A1");
	constexpr const TCHAR* ModName = TEXT("QV_0B4E0001000000020000000300000004");

	struct FFuzzState
	{
		FFuzzState()
		{
			FQuorvelAssetInfo& Map = Policies.AddDefaulted_GetRef();
			Map.ObjectPath = Arena + TEXT(".Arena");
			Map.PackagePath = Arena;
			Map.ClassPath = TEXT("/Script/Engine.World");
			Map.bPublic = true;
			Map.bEditable = true;
			Map.MapPackages = {Arena, Arena + TEXT("_BuiltData")};
			Map.MapSourcePackages = {Saved, Actors + TEXT("/A2")};
			Map.MapSourceRoots = {Actors};
			FPackageName::RegisterMountPoint(TEXT("/QV_0B4E0001000000020000000300000004/"), Scratch.Path("Content") + TEXT("/"));
			FFileHelper::SaveStringToFile(TEXT(R"({"overridePackages": []})"), *Scratch.Path("Mod.qvelproject"));
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelBakeStage -QuorvelProject=\"%s\""), *Scratch.Path("Mod.qvelproject")));
		}

		// The SDK project of the export: its Contract in memory, an editor build id, and a
		// dependency that loads, so that plans can reach the snapshot and the policy files.
		void UseSdkProject()
		{
			if (bSdkReady)
			{
				return;
			}
			bSdkReady = true;
			const FString Sdk = Scratch.Path("Sdk");
			FPaths::SetProjectDir(Sdk + TEXT("/"));
			FPaths::SetProjectContentDir(Sdk / TEXT("Content/"));
			FPaths::SetProjectSavedDir(Sdk / TEXT("Saved/"));
			FPaths::SetEngineDir(Scratch.Path("Engine") + TEXT("/"));
			for (const FString& Folder : {Scratch.Path("Engine/Binaries/Win64"), Sdk / TEXT("Saved/Quorvel/Contract"), Sdk / TEXT("Doc"), Sdk / TEXT("Content/Deps")})
			{
				IFileManager::Get().MakeDirectory(*Folder, true);
			}
			FFileHelper::SaveStringToFile(TEXT(R"({"BuildId": "FuzzEditor-1"})"), *Scratch.Path("Engine/Binaries/Win64/UnrealEditor.modules"));
			FFileHelper::SaveStringToFile(TEXT(R"({"assetPolicies": []})"), *(Sdk / TEXT("Saved/Quorvel/Contract/api.json")));
			UQuorvelContract* Contract = NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_Contract")), TEXT("DA_Contract"), RF_Public | RF_Standalone);
			Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_Contract.DA_Contract"));
			UPackage* Package = CreatePackage(TEXT("/Game/Deps/DA_Rock"));
			UQuorvelContract* Rock = NewObject<UQuorvelContract>(Package, TEXT("DA_Rock"), RF_Public | RF_Standalone);
			FuzzRequire(UPackage::SavePackage(Package, Rock, RF_Public | RF_Standalone, *(Sdk / TEXT("Content/Deps/DA_Rock.uasset"))));
		}

		bool bSdkReady = false;

		FFuzzScratch Scratch{"QuorvelCommandletsFuzz"};
		TArray<FQuorvelAssetInfo> Policies;
	};

	FFuzzState& State()
	{
		static FFuzzState Instance;
		return Instance;
	}

	int32 CountOf(const FJsonObject& Descriptor, const FString& Name)
	{
		int32 Count = 0;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Descriptor.TryGetArrayField(QuorvelOverrideRecording::OverridePackagesField, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				FString Text;
				Count += Value.IsValid() && Value->TryGetString(Text) && Text.Equals(Name, ESearchCase::IgnoreCase) ? 1 : 0;
			}
		}
		return Count;
	}

	FString ValueText(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedRef<FJsonObject> Holder = MakeShared<FJsonObject>();
		Holder->SetField(TEXT("v"), Value);
		FString Text;
		FuzzRequire(QuorvelEngineJson::Write(Holder, Text));
		return Text;
	}

	void RecordOverride(const FString& Text)
	{
		FFuzzState& S = State();
		TSharedPtr<FJsonObject> Descriptor;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Descriptor) || !Descriptor.IsValid())
		{
			return;
		}
		TMap<FString, FString> Before;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Descriptor->Values)
		{
			Before.Add(Field.Key, ValueText(Field.Value));
		}
		const int32 Listed = CountOf(*Descriptor, Saved);
		QuorvelOverrideRecording::FOverrideSave Save;
		Save.PackageName = Saved;
		Save.SourceRootMap = &S.Policies[0];
		Save.EditorWorldPackage = Arena;
		Save.SavedWorldPackage = Arena;
		Save.SdkProjectFile = TEXT("/sdk/QuorvelSDK.uproject");
		QuorvelOverrideRecording::UpdateDescriptor(*Descriptor, S.Policies, Save,
			[](const FString&, TArray<FString>& Out) { Out.Append({Saved, Actors + TEXT("/A3")}); });
		FuzzRequire(CountOf(*Descriptor, Saved) == FMath::Max(Listed, 1));
		FuzzRequire(Descriptor->GetStringField(QuorvelOverrideRecording::SdkProjectField) == Save.SdkProjectFile);
		for (const TPair<FString, FString>& Field : Before)
		{
			if (Field.Key != QuorvelOverrideRecording::OverridePackagesField && Field.Key != QuorvelOverrideRecording::DeletedOverridePackagesField
				&& Field.Key != QuorvelOverrideRecording::SdkProjectField)
			{
				FuzzRequire(Descriptor->HasField(Field.Key) && ValueText(Descriptor->Values.FindChecked(Field.Key)) == Field.Value);
			}
		}
	}

	FString Digest(const FString& Path)
	{
		FString Sha256;
		FString Error;
		FuzzRequire(QuorvelFiles::Sha256File(Path, Sha256, Error));
		return Sha256;
	}

	void ExportPlan(const FString& Text)
	{
		FFuzzState& S = State();
		S.UseSdkProject();
		const FString Sdk = S.Scratch.Path("Sdk");
		FuzzRequire(FFileHelper::SaveStringToFile(Text, *(Sdk / TEXT("sdk.json")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		FuzzRequire(FFileHelper::SaveStringToFile(FString::Printf(TEXT(R"({"formatVersion": 1, "files": {"sdk.json": "%s", "Saved/Quorvel/Contract/api.json": "%s"}, "restartFiles": {}})"),
												  *Digest(Sdk / TEXT("sdk.json")), *Digest(Sdk / TEXT("Saved/Quorvel/Contract/api.json"))),
			*(Sdk / TEXT("Doc/SDK_Files.json"))));
		FuzzRequire(FFileHelper::SaveStringToFile(FString::Printf(TEXT(R"({"filesSha256": "%s"})"), *Digest(Sdk / TEXT("Doc/SDK_Files.json"))),
			*(Sdk / TEXT("Doc/SDK_Receipt.json"))));
		const FString Index = Sdk / TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json");
		const FString Out = S.Scratch.Path("baselines.json");
		IFileManager::Get().Delete(*Index);
		IFileManager::Get().Delete(*Out);
		FString Error;
		if (QuorvelCommandletWork::ExportAuthorBaselines(Out, Error))
		{
			TSharedPtr<FJsonObject> Written;
			FuzzRequire(QuorvelFiles::ReadJson(Index, QuorvelCommandletWork::MaxPolicyFileBytes, Written, Error));
			FuzzRequire(QuorvelFiles::ReadJson(Out, QuorvelCommandletWork::MaxPolicyFileBytes, Written, Error));
			return;
		}
		FuzzRequire(Error.StartsWith(TEXT("QV43")) && !IFileManager::Get().FileExists(*Index) && !IFileManager::Get().FileExists(*Out));
	}

	void BakeCatalogFiles(const FString& Text)
	{
		FFuzzState& S = State();
		const FString Out = S.Scratch.Path("Out");
		FuzzRequire(FFileHelper::SaveStringToFile(Text, *(Out / TEXT("host-usage.json")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		FuzzRequire(FFileHelper::SaveStringToFile(Text, *(Out / TEXT("selected-packages.json")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		FString Error;
		if (QuorvelCommandletWork::BakeModNames(ModName, Out, Error))
		{
			TSharedPtr<FJsonObject> Usage;
			FuzzRequire(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), QuorvelCommandletWork::MaxCatalogFileBytes, Usage, Error));
			FuzzRequire(Usage->HasField(TEXT("nameMapAsset")));
			return;
		}
		FuzzRequire(Error.StartsWith(TEXT("QV")));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	switch (Data[0] % 3)
	{
	case 0:
		RecordOverride(Text);
		break;
	case 1:
		BakeCatalogFiles(Text);
		break;
	default:
		ExportPlan(Text);
		break;
	}
	return 0;
}
