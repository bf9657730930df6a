#include "Workspace/QuorvelSDKOffline.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"

namespace
{
	FString SdkDescriptorPath()
	{
		return FPaths::ProjectDir() / TEXT("sdk.json");
	}

	// The SDK's offline test profiles, read from "sdk.json" once per SDK: the cache lives until
	// the read-only policies are reset. Game thread only.
	struct FTestProfiles
	{
		TArray<TSharedPtr<FJsonObject>> Profiles;
		bool bLoaded = false;
		bool bOfflineRuntimeSupported = false;
		FString DefaultTestProfile;
		// A play-in-editor session runs with a test profile applied; survives a reset.
		bool bOfflinePlaySessionActive = false;
	};
	FTestProfiles GTestProfiles;

	const FTestProfiles& LoadTestProfiles()
	{
		if (GTestProfiles.bLoaded)
		{
			return GTestProfiles;
		}
		// A failed read is not retried until the next reset.
		GTestProfiles.bLoaded = true;
		TSharedPtr<FJsonObject> Descriptor;
		FString Error;
		if (!QuorvelFiles::ReadJson(SdkDescriptorPath(), QuorvelSDKOffline::MaxPlanBytes, Descriptor, Error))
		{
			return GTestProfiles;
		}
		const TArray<TSharedPtr<FJsonValue>>* Profiles = nullptr;
		if (Descriptor->TryGetArrayField(TEXT("testProfiles"), Profiles))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Profiles)
			{
				const TSharedPtr<FJsonObject>* Profile = nullptr;
				if (Value.IsValid() && Value->TryGetObject(Profile) && Profile->IsValid())
				{
					GTestProfiles.Profiles.Add(*Profile);
				}
			}
		}
		GTestProfiles.bOfflineRuntimeSupported = !GTestProfiles.Profiles.IsEmpty();
		bool bSupported = false;
		if (Descriptor->TryGetBoolField(TEXT("offlineRuntimeSupported"), bSupported))
		{
			GTestProfiles.bOfflineRuntimeSupported = bSupported;
		}
		Descriptor->TryGetStringField(TEXT("defaultTestProfile"), GTestProfiles.DefaultTestProfile);
		return GTestProfiles;
	}

	void ForgetTestProfiles()
	{
		GTestProfiles.Profiles.Reset();
		GTestProfiles.bLoaded = false;
		GTestProfiles.bOfflineRuntimeSupported = false;
		GTestProfiles.DefaultTestProfile.Reset();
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
	ForgetTestProfiles();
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
	const FTestProfiles& Profiles = LoadTestProfiles();
	return Profiles.bOfflineRuntimeSupported && !Profiles.Profiles.IsEmpty();
}

TArray<TSharedPtr<FJsonObject>> QuorvelSDKOffline::GetTestProfiles()
{
	return LoadTestProfiles().Profiles;
}

FString QuorvelSDKOffline::GetSelectedTestProfile()
{
	FString Chosen;
	if (GConfig->GetString(TestProfileSection, TestProfileKey, Chosen, GEditorPerProjectIni) && !Chosen.IsEmpty())
	{
		return Chosen;
	}
	return LoadTestProfiles().DefaultTestProfile;
}

void QuorvelSDKOffline::SetSelectedTestProfile(const FString& ProfileId)
{
	if (GTestProfiles.bOfflinePlaySessionActive)
	{
		return;
	}
	GConfig->SetString(TestProfileSection, TestProfileKey, *ProfileId, GEditorPerProjectIni);
	GConfig->Flush(false, GEditorPerProjectIni);
}

bool QuorvelSDKOffline::BeginPIESession(const FString&, FString& OutError)
{
	OutError = SessionNotAvailable;
	return false;
}

void QuorvelSDKOffline::EndPIESession()
{
}
