// The bytes as the one source asset "Content/A.uasset" of a Mod whose sources are checked against
// the SDK: the header pass reads its package file tag, versions and summary, and a header it takes
// lets the asset pass scan and load the package.
//
// The check always writes its report. Its status is "compatible" exactly when it lists no issue;
// every issue has a six-character QV code; a file shorter than a header is reported as incomplete;
// a source from a newer engine sets the downgrade flag and then nothing is loaded, so no issue is
// about loading.
#include "Workspace/QuorvelSourceCompatibility.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	constexpr const TCHAR* Plugin = TEXT("QV_0B4E0001000000020000000300000005");
	constexpr int64 HeaderBytes = 24;

	struct FModWorkspace
	{
		FModWorkspace()
		{
			const FString Sdk = Scratch.Path("SDK");
			FPaths::SetProjectDir(Sdk + TEXT("/"));
			FPaths::SetProjectContentDir(Sdk / TEXT("Content/"));
			FPaths::SetProjectSavedDir(Sdk / TEXT("Saved/"));
			UQuorvelContract* Contract = NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_Contract")), TEXT("DA_Contract"), RF_Public | RF_Standalone);
			Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
			Contract->AddToRoot();
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_Contract.DA_Contract"));
			FuzzRequire(FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"pluginName\": \"%s\"}"), Plugin), *ProjectFile()));
			FPackageName::RegisterMountPoint(FString::Printf(TEXT("/%s/"), Plugin), Scratch.Path("Mod/Content") + TEXT("/"));
		}

		FString ProjectFile() const { return Scratch.Path("Mod/Mod.qvelproject"); }
		FString Source() const { return Scratch.Path("Mod/Content/A.uasset"); }
		FString Report() const { return Scratch.Path("Mod") / QuorvelSDKCompatibility::NativeReportFile; }

		FFuzzScratch Scratch{"QuorvelSourceHeadersFuzz"};
	};

	// What the asset pass loaded leaves the Mod, so that the next input's package is read anew.
	void Unload()
	{
		if (UPackage* Package = FindPackage(nullptr, *FString::Printf(TEXT("/%s/A"), Plugin)))
		{
			TArray<UObject*> Inside;
			GetObjectsWithOuter(Package, Inside, true);
			for (UObject* Object : Inside)
			{
				Object->ClearFlags(RF_Standalone);
				Object->MarkAsGarbage();
			}
			Package->MarkAsGarbage();
		}
		CollectGarbage();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FModWorkspace Workspace;
	FuzzRequire(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Data, static_cast<int32>(Size)), *Workspace.Source()));

	FString Error;
	FuzzRequire(QuorvelSDKCompatibility::CheckModSource(Workspace.ProjectFile(), false, Error));
	TSharedPtr<FJsonObject> Report;
	FuzzRequire(QuorvelFiles::ReadJson(Workspace.Report(), 16 * 1024 * 1024, Report, Error));
	const TArray<TSharedPtr<FJsonValue>>& Issues = Report->GetArrayField(TEXT("issues"));
	FuzzRequire(Report->GetStringField(TEXT("status")) == (Issues.IsEmpty() ? TEXT("compatible") : TEXT("needsRepair")));
	FuzzRequire(!Report->GetBoolField(TEXT("assetConversionCompleted")));
	bool bNewerEngine = false;
	bool bLoadIssue = false;
	for (const TSharedPtr<FJsonValue>& Value : Issues)
	{
		const TSharedPtr<FJsonObject>& Issue = Value->AsObject();
		const FString Code = Issue->GetStringField(TEXT("code"));
		const FString Message = Issue->GetStringField(TEXT("message"));
		FuzzRequire(Code.Len() == 6 && Code.StartsWith(TEXT("QV")) && !Message.IsEmpty());
		bNewerEngine = bNewerEngine || Message == QuorvelSDKCompatibility::NewerEngine;
		bLoadIssue = bLoadIssue || Code == TEXT("QV4524");
	}
	if (int64(Size) < HeaderBytes)
	{
		FuzzRequire(Issues.Num() == 1 && Issues[0]->AsObject()->GetStringField(TEXT("message")) == QuorvelSDKCompatibility::HeaderIncomplete);
	}
	FuzzRequire(Report->GetBoolField(TEXT("engineDowngradeDetected")) == bNewerEngine);
	FuzzRequire(!bNewerEngine || !bLoadIssue);
	Unload();
	return 0;
}
