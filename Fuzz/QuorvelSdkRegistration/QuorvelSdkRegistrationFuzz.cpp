// The first byte chooses the file (its value modulo 2); the rest is its text, and the other file
// keeps the SDK's own content.
//  - 0: the SDK descriptor "sdk.json" (editor baselines, the SDK's plan, the policy binding).
//  - 1: the prepared plan "Saved/Quorvel/Contract/sdk-plan.json".
// The SDK project holds a Contract with one policy whose field, event and shared node the editor
// baselines can name, and two saved dependencies that a plan can load.
//
// A registration either succeeds with the registry available, every policy it appended to the
// Contract public and not editable, or fails with a coded text and the registry unavailable. Either
// way the reset that follows leaves the Contract with exactly its own policies.
// The content browser badges read the same plan and take only package names from it.
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	constexpr const TCHAR* Descriptor = TEXT(R"JSON({"editorBuildId": "FuzzEditor-1", "plan": {"automaticReadOnlyPackages": ["/Game/Deps/DA_Rock", "/Game/Deps/DA_Pebble"]},
"editorBaselines": [{"objectPath": "/Game/Props/Crate.Crate", "fields": [{"path": "$Graph.Speed", "signature": "float", "baseline": "2"}],
"events": [{"eventId": "OnHit", "signature": "()", "baseline": "b", "sharedNodes": [{"nodeGuid": "0000000A0000000B0000000C0000000D", "baseline": "n"}]}]}]})JSON");
	constexpr const TCHAR* Plan = TEXT(R"JSON({"automaticReadOnlyPackages": ["/Game/Deps/DA_Rock", "/Game/Deps/DA_Pebble"]})JSON");

	struct FSdkProject
	{
		FSdkProject()
		{
			const FString Sdk = Scratch.Path("SDK");
			FPaths::SetProjectDir(Sdk + TEXT("/"));
			FPaths::SetProjectContentDir(Sdk / TEXT("Content/"));
			FPaths::SetProjectSavedDir(Sdk / TEXT("Saved/"));
			FPaths::SetEngineDir(Scratch.Path("Engine") + TEXT("/"));
			FFileHelper::SaveStringToFile(TEXT(R"({"BuildId": "FuzzEditor-1"})"), *Scratch.Path("Engine/Binaries/Win64/UnrealEditor.modules"));

			Contract = NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_Contract")), TEXT("DA_Contract"), RF_Public | RF_Standalone);
			Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
			Contract->AddToRoot();
			FQuorvelAssetInfo& Crate = Contract->AssetPolicies.AddDefaulted_GetRef();
			Crate.ObjectPath = TEXT("/Game/Props/Crate.Crate");
			Crate.PackagePath = TEXT("/Game/Props/Crate");
			Crate.ClassPath = TEXT("/Script/Engine.StaticMesh");
			FQuorvelAssetFieldInfo& Speed = Crate.Fields.AddDefaulted_GetRef();
			Speed.Path = TEXT("$Graph.Speed");
			Speed.Signature = TEXT("float");
			FQuorvelAssetFieldInfo& Mesh = Crate.Fields.AddDefaulted_GetRef();
			Mesh.Path = TEXT("Mesh");
			Mesh.Signature = TEXT("object");
			FQuorvelEventInfo& Hit = Crate.Events.AddDefaulted_GetRef();
			Hit.EventId = TEXT("OnHit");
			Hit.Signature = TEXT("()");
			Hit.SharedNodes.AddDefaulted_GetRef().NodeGuid = FGuid(10, 11, 12, 13);
			OwnPolicies = Contract->AssetPolicies.Num();
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_Contract.DA_Contract"));

			for (const TCHAR* Name : {TEXT("DA_Rock"), TEXT("DA_Pebble")})
			{
				UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Deps/")) + Name));
				UQuorvelContract* Asset = NewObject<UQuorvelContract>(Package, Name, RF_Public | RF_Standalone);
				FuzzRequire(UPackage::SavePackage(Package, Asset, RF_Public | RF_Standalone, *(Sdk / TEXT("Content/Deps") / Name + TEXT(".uasset"))));
			}
		}

		FFuzzScratch Scratch{"QuorvelSdkRegistrationFuzz"};
		UQuorvelContract* Contract = nullptr;
		int32 OwnPolicies = 0;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FSdkProject Project;
	if (Size == 0)
	{
		return 0;
	}
	const FString DescriptorFile = FPaths::ProjectDir() / TEXT("sdk.json");
	const FString PlanFile = FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/sdk-plan.json");
	const bool bDescriptor = Data[0] % 2 == 0;
	const TArrayView<const uint8> Bytes(Data + 1, static_cast<int32>(Size - 1));
	FuzzRequire(FFileHelper::SaveArrayToFile(Bytes, bDescriptor ? *DescriptorFile : *PlanFile));
	FuzzRequire(FFileHelper::SaveStringToFile(bDescriptor ? Plan : Descriptor, bDescriptor ? *PlanFile : *DescriptorFile,
		FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));

	// The content browser badges read the same plan: every name they take is a package name.
	for (const FName Package : QuorvelContentBrowserBadges::ReadAutomaticReadOnlyPackages(PlanFile))
	{
		FuzzRequire(FPackageName::IsValidLongPackageName(Package.ToString(), true));
	}

	FString Error;
	const bool bRegistered = QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error);
	FuzzRequire(bRegistered == QuorvelAssetPolicy::IsDependencyPolicyAvailable());
	if (bRegistered)
	{
		for (int32 Index = Project.OwnPolicies; Index < Project.Contract->AssetPolicies.Num(); ++Index)
		{
			const FQuorvelAssetInfo& Added = Project.Contract->AssetPolicies[Index];
			FuzzRequire(Added.bPublic && !Added.bEditable && !Added.bAllowSocketAdditions);
		}
	}
	else
	{
		FuzzRequire(Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && Error.Len() > 6 && Error[6] == TEXT(':'));
	}
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	FuzzRequire(Project.Contract->AssetPolicies.Num() == Project.OwnPolicies);
	return 0;
}
