/*
 * Locates the game folder, loads the configured Contract and checks that editor, SDK and Contract
 * fit together. The check reads three JSON files, then has the receipt validated against the SDK
 * file, then compares versions and ids, and last the engine series. It stops at the first failing
 * stage, and OutError carries that stage's text.
 */
#include "Common/QuorvelSDKWorkspace.h"
#include "Common/QuorvelEngineJson.h"

#include "QuorvelContract.h"
#include "QuorvelSdkBinding.h"
#include "QuorvelSettings.h"

#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/EngineVersion.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	FString BuildText(const FEngineVersion& Version)
	{
		// Major 5, minor 3, patch 2 and changelist 1000 give "5.3.2-1000"; the branch name takes
		// no part.
		return FString::Printf(TEXT("%d.%d.%d-%u"), int32(Version.GetMajor()), int32(Version.GetMinor()), int32(Version.GetPatch()), Version.GetChangelist());
	}

	bool Fail(FString& OutError, const TCHAR* Text)
	{
		OutError = Text;
		return false;
	}
}

FString QuorvelSDKWorkspace::GetGameDirectory()
{
	FString Directory;
	// An empty switch counts as no switch, so the lookup goes on to the config and then the
	// workspace file.
	if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelGameDir="), Directory) || Directory.IsEmpty())
	{
		Directory.Reset();
		if (GConfig != nullptr)
		{
			GConfig->GetString(AuthoringSection, GameDirectoryKey, Directory, GEditorPerProjectIni);
		}
	}
	if (Directory.IsEmpty())
	{
		const TSharedPtr<FJsonObject> Workspace = QuorvelEngineJson::ReadObjectFile(FPaths::ProjectDir() / WorkspaceFileName);
		if (Workspace.IsValid())
		{
			QuorvelEngineJson::GetString(*Workspace, TEXT("gameRoot"), Directory);
		}
	}
	// A relative folder is resolved as the engine resolves relative paths, not against the folder
	// of the workspace file it may come from.
	return Directory.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(Directory);
}

UQuorvelContract* QuorvelSDKWorkspace::LoadContract()
{
	const FSoftObjectPath& Path = GetDefault<UQuorvelSettings>()->ContractAsset;
	return Path.IsNull() ? nullptr : Cast<UQuorvelContract>(Path.TryLoad());
}

bool QuorvelSDKCompatibility::CheckEditorBinding(FString& OutError)
{
	const TSharedPtr<FJsonObject> Receipt = QuorvelEngineJson::ReadObjectFile(FPaths::RootDir() / TEXT("QuorvelEditor.receipt.json"));
	const TSharedPtr<FJsonObject> Api = QuorvelEngineJson::ReadObjectFile(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"));
	const TSharedPtr<FJsonObject> Sdk = QuorvelEngineJson::ReadObjectFile(FPaths::ProjectDir() / TEXT("sdk.json"));
	if (!Receipt.IsValid() || !Api.IsValid() || !Sdk.IsValid())
	{
		return Fail(OutError, MetadataMissing);
	}
	FString BindingError;
	if (!QuorvelAuthoringPaths::ValidateSDKBinding(*Receipt, *Sdk, BindingError))
	{
		OutError = BindingError;
		return false;
	}

	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	FString EngineBuild;
	FString EngineVersionText;
	FString ContractId;
	FString GameId;
	FString GameVersion;
	FEngineVersion SdkVersion;
	const FEngineVersion& Running = FEngineVersion::Current();
	// The order of the chain matters: Contract is tested before it is read, and SdkVersion is
	// compared only after Parse has filled it. The receipt must name the running build exactly,
	// while the SDK version needs only the same major and minor number here.
	const bool bMatches = Contract != nullptr && QuorvelEngineJson::GetString(*Receipt, TEXT("engineBuild"), EngineBuild)
		&& QuorvelEngineJson::GetString(*Api, TEXT("engineVersion"), EngineVersionText) && QuorvelEngineJson::GetString(*Api, TEXT("contractId"), ContractId)
		&& QuorvelEngineJson::GetString(*Api, TEXT("gameId"), GameId) && QuorvelEngineJson::GetString(*Api, TEXT("gameVersion"), GameVersion)
		&& EngineBuild.Equals(BuildText(Running), ESearchCase::IgnoreCase) && FEngineVersion::Parse(EngineVersionText, SdkVersion)
		&& SdkVersion.GetMajor() == Running.GetMajor() && SdkVersion.GetMinor() == Running.GetMinor()
		&& EngineVersionText.Equals(Contract->EngineVersion, ESearchCase::IgnoreCase) && ContractId.Equals(Contract->ContractId, ESearchCase::IgnoreCase)
		&& GameId.Equals(Contract->GameId, ESearchCase::IgnoreCase) && GameVersion.Equals(GetDefault<UQuorvelSettings>()->GameVersion, ESearchCase::IgnoreCase);
	if (!bMatches)
	{
		return Fail(OutError, ContractMismatch);
	}

	FString Series;
	// A receipt with a series accepts any SDK build of it: with "5.3", SDK 5.3.1-100 passes on
	// editor 5.3.2-200. Without a series the full build texts must agree, so the same pair fails.
	const bool bSeries = QuorvelEngineJson::GetString(*Receipt, TEXT("gameEngineSeries"), Series)
		? Series.Equals(FString::Printf(TEXT("%d.%d"), int32(SdkVersion.GetMajor()), int32(SdkVersion.GetMinor())), ESearchCase::IgnoreCase)
		: BuildText(SdkVersion).Equals(BuildText(Running), ESearchCase::IgnoreCase);
	if (!bSeries)
	{
		return Fail(OutError, SeriesUnsupported);
	}
	return true;
}
