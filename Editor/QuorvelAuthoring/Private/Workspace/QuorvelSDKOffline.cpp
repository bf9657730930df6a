#include "Workspace/QuorvelSDKOffline.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"

namespace
{
	FString SdkDescriptorPath()
	{
		return FPaths::ProjectDir() / TEXT("sdk.json");
	}

	// A missing file reads as an empty object; an unreadable one fails.
	bool ReadOptionalJson(const FString& Path, TSharedPtr<FJsonObject>& OutObject, FString& OutError)
	{
		if (!IFileManager::Get().FileExists(*Path))
		{
			OutObject = MakeShared<FJsonObject>();
			return true;
		}
		return QuorvelFiles::ReadJson(Path, QuorvelSDKOffline::MaxPlanBytes, OutObject, OutError);
	}

	bool ListsAutomaticDependencies(const TSharedPtr<FJsonObject>& Plan, const TSharedPtr<FJsonObject>& Descriptor)
	{
		const TArray<TSharedPtr<FJsonValue>>* Packages = nullptr;
		const TSharedPtr<FJsonObject>* Baselines = nullptr;
		return (Plan->TryGetArrayField(TEXT("automaticReadOnlyPackages"), Packages) && !Packages->IsEmpty())
			|| (Descriptor->TryGetObjectField(TEXT("editorBaselines"), Baselines) && (*Baselines)->HasField(TEXT("automaticReadOnlyPolicies")));
	}
}

void QuorvelSDKOffline::ResetReadOnlyPolicies(bool bReplacing)
{
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(bReplacing);
}

FString QuorvelSDKOffline::NormalizeDirectory(const FString& Directory)
{
	FString Full = FPaths::ConvertRelativePathToFull(Directory);
	FPaths::NormalizeDirectoryName(Full);
	return Full;
}

bool QuorvelSDKOffline::FailBaseline(FString& OutError, const FString& Reason)
{
	OutError = FString(QuorvelAssetPolicy::BaselinePrefix) + Reason;
	return false;
}

bool QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(FString& OutError)
{
	ResetReadOnlyPolicies(true);
	FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	if (!IFileManager::Get().FileExists(*SdkDescriptorPath()))
	{
		Registry.bPolicyRegistryUnavailable = false;
		return true;
	}
	TSharedPtr<FJsonObject> Plan;
	TSharedPtr<FJsonObject> Descriptor;
	if (!ReadOptionalJson(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/sdk-plan.json"), Plan, OutError)
		|| !QuorvelFiles::ReadJson(SdkDescriptorPath(), MaxPlanBytes, Descriptor, OutError))
	{
		return false;
	}
	UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		OutError = ContractCannotLoad;
		return false;
	}
	if (ListsAutomaticDependencies(Plan, Descriptor))
	{
		OutError = PoliciesNotAvailable;
		return false;
	}
	Registry.ContractHolder.Reset(Contract);
	Registry.bPolicyRegistryUnavailable = false;
	return true;
}

bool QuorvelSDKOffline::IsOfflinePlaySession()
{
	// The session step never applies in this build.
	return false;
}

bool QuorvelSDKOffline::HasOfflineRuntime()
{
	TSharedPtr<FJsonObject> Descriptor;
	FString Error;
	bool bSupported = false;
	const TArray<TSharedPtr<FJsonValue>>* Profiles = nullptr;
	return IFileManager::Get().FileExists(*SdkDescriptorPath()) && QuorvelFiles::ReadJson(SdkDescriptorPath(), MaxPlanBytes, Descriptor, Error)
		&& Descriptor->TryGetBoolField(TEXT("offlineRuntimeSupported"), bSupported) && bSupported
		&& Descriptor->TryGetArrayField(TEXT("testProfiles"), Profiles) && !Profiles->IsEmpty();
}

bool QuorvelSDKOffline::BeginPIESession(const FString&, FString& OutError)
{
	OutError = SessionNotAvailable;
	return false;
}

void QuorvelSDKOffline::EndPIESession()
{
}
