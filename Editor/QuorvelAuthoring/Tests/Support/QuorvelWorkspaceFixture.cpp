/*
 * Lays out an SDK project, a Mod and an installed game with a signed package under one root, with
 * ids that agree across their files. The constructor writes all three, and other methods then
 * change single files or turn the running process into the workspace's editor. UseInProcess
 * redirects process-wide paths, configuration and settings until the destructor ends it.
 * UsePrivateDistribution belongs before it, because the paths are taken from the distribution in
 * force at that time. SealPristineSdk belongs after other changes to the SDK, because it records
 * hashes of the files as they stand.
 */
#include "QuorvelWorkspaceFixture.h"
#include "QuorvelHostAssets.h"
#include "QuorvelModFolderFixture.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "ScopedConfigSystem.h"

#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	// WriteSdk and SealPristineSdk both put this into sdk.json, so sealing does not change the
	// editor build that the SDK names.
	const TCHAR* const BuildId = TEXT("QuorvelModEditor-5.0.3-0");
}

FQuorvelWorkspaceFixture::FQuorvelWorkspaceFixture()
{
	WriteSdk();
	WriteMod();
	WriteGame();
}

FQuorvelWorkspaceFixture::~FQuorvelWorkspaceFixture()
{
	// A fixture that only wrote files has not touched the settings object, so it leaves the values
	// there alone.
	if (bInProcess)
	{
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath();
		GetMutableDefault<UQuorvelSettings>()->GameVersion.Reset();
	}
	// The scopes end in the reverse of the order in which UseInProcess opened them, so the
	// configuration goes first, while the paths are still overridden.
	ConfigBefore.Reset();
	PathsBefore.Reset();
}

void FQuorvelWorkspaceFixture::UsePrivateDistribution()
{
	// A plain file-system copy keeps the programs executable.
	const FString Copy = Root() / TEXT("Distribution");
	std::error_code Error;
	// Existing files are not overwritten and count as an error, so a second call on the same
	// fixture fails. The error code turns a failed copy into a test failure instead of an
	// exception.
	std::filesystem::copy(TCHAR_TO_UTF8(*DistributionDir()), TCHAR_TO_UTF8(*Copy), std::filesystem::copy_options::recursive, Error);
	ASSERT_FALSE(Error) << Error.message();
	// Reached only after a full copy, since the assertion above returns; a failed copy leaves the
	// distribution in use unchanged.
	PrivateDistribution = Copy;
}

void FQuorvelWorkspaceFixture::WriteText(const FString& Path, const FString& Text) const
{
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	// The assertion ends only this method. The test is marked as failed, but the caller goes on to
	// its next file.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)) << ToDisplay(Path);
}

void FQuorvelWorkspaceFixture::WriteModProject(const FString& Text) const
{
	WriteText(ModProjectFile(), Text);
}

void FQuorvelWorkspaceFixture::WriteWorkspaceFile(const FString& Text) const
{
	WriteText(SdkDir() / TEXT(".quorvel-sdk-workspace.json"), Text);
}

FString FQuorvelWorkspaceFixture::LauncherArguments() const
{
	// The project path is quoted because it may contain spaces.
	return FString::Printf(TEXT("-QuorvelProject=\"%s\" -QuorvelSelectedMod=%s -QuorvelSDKOffline -QuorvelLauncherSession"), *ModProjectFile(), ModId);
}

void FQuorvelWorkspaceFixture::WriteSdk() const
{
	WriteText(SdkProjectFile(), TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"QuorvelRuntime\"}, {\"Name\": \"QuorvelAuthoring\"}]}"));
	WriteText(SdkDir() / TEXT("sdk.json"), FString::Printf(TEXT("{\"formatVersion\": 2, \"editorBuildId\": \"%s\"}"), BuildId));
	// Names the same Contract path that UseInProcess puts into the settings object, so reading the
	// file and setting the value directly agree.
	WriteText(SdkDir() / TEXT("Config/DefaultGame.ini"),
		FString::Printf(TEXT("[/Script/QuorvelRuntime.QuorvelSettings]\nContractAsset=%s\nGameVersion=1.0.0\n"), ContractObjectPath));
	WriteText(SdkDir() / TEXT("Saved/Quorvel/Contract/sdk-plan.json"), TEXT("{\"automaticReadOnlyPackages\": []}"));
	WriteText(SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"),
		FString::Printf(TEXT("{\"gameId\": \"%s\", \"contractId\": \"%s\", \"cookProfile\": \"Windows\", \"engineVersion\": \"5.0.3\", \"apiVersion\": 1, ")
						TEXT("\"gameVersion\": \"1.0.0\"}"),
			GameId, ContractId));
	// Ties the SDK to one Mod and one game folder; SealPristineSdk deletes this file again.
	WriteText(SdkDir() / TEXT(".quorvel-sdk-workspace.json"),
		FString::Printf(TEXT("{\"mod\": \"%s\", \"sdkFile\": \"%s\", \"gameRoot\": \"%s\"}"), ModId, *(Root() / TEXT("Arena.qvsdk")), *GameDir()));
	SaveContract();
}

void FQuorvelWorkspaceFixture::WriteMod() const
{
	WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"modType\": \"content\"}"), ModId,
		PluginName, GameId));
	// The engine version comes from a member, unlike the fixed "5.0.3" in the SDK's api.json, so
	// the two can be made to differ. The game and Contract ids are the SDK's own.
	WriteText(ModDir() / TEXT("project.json"),
		FString::Printf(TEXT("{\"id\": \"%s\", \"namespace\": \"%s\", \"gameId\": \"%s\", \"hostContract\": \"%s\", \"cookProfile\": \"Windows\", ")
						TEXT("\"engineVersion\": \"%s\", \"apiVersion\": 1}"),
			ModId, PluginName, GameId, ContractId, *ModEngineVersion));
	WriteText(ModDir() / TEXT("manifest.template.json"), FString::Printf(TEXT("{\"id\": \"%s\"}"), ModId));
	IFileManager::Get().MakeDirectory(*(ModDir() / TEXT("Content")), true);
}

void FQuorvelWorkspaceFixture::WriteGame() const
{
	// A game of the runtime's Mod folder fixture: a complete, signed package that fits its Contract.
	const FQuorvelModFolderFixture Game(GameDir());
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(PackageFile()), true);
	Game.Package(FQuorvelFixtureMod(1, "Hello")).Write(PackageFile());

	// The game's Contract as the installed game ships it, saved in its content and named by its
	// settings; the copy made here is set aside once saved.
	static int32 Saved = 0;
	UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_GameContract"));
	UQuorvelContract* Contract = DuplicateObject(Game.Contract(), Package, TEXT("DA_GameContract"));
	Contract->SetFlags(RF_Public | RF_Standalone);
	// An expectation and not an assertion, so the steps below still set the copy aside when the
	// save fails.
	EXPECT_TRUE(UPackage::SavePackage(Package, Contract, RF_Standalone, *(GameDir() / TEXT("Content/Quorvel/DA_GameContract.uasset"))));
	// Frees the package name. Otherwise the next fixture's CreatePackage would return this package
	// with the old copy still inside. The counter gives each one set aside a name of its own.
	Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelWorkspaceGameContract%d"), ++Saved));
	// The standalone flag would keep the copy through the editor's garbage collection, so it goes
	// before the object is given up.
	Contract->ClearFlags(RF_Standalone);
	Contract->MarkAsGarbage();
	WriteText(GameDir() / TEXT("Config/DefaultGame.ini"),
		TEXT("[/Script/QuorvelRuntime.QuorvelSettings]\nContractAsset=/Game/Quorvel/DA_GameContract.DA_GameContract\nbAllowUnsignedMods=False\n"));
	WriteText(GameDir() / TEXT("Arena.uproject"), TEXT("{}"));
}

void FQuorvelWorkspaceFixture::WriteHostAssets() const
{
	FQuorvelHostAssets::Write(SdkDir() / TEXT("Content"));
}

UQuorvelContract* FQuorvelWorkspaceFixture::MakeContract() const
{
	UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_Contract"));
	// One Contract object serves the whole process: SaveContract, UseInProcess and later fixtures
	// get the same pointer while it lives. Only the three fields below are set again; everything
	// else stays as the last user left it.
	UQuorvelContract* Contract = FindObject<UQuorvelContract>(Package, TEXT("DA_Contract"));
	if (Contract == nullptr)
	{
		Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_Contract"), RF_Public | RF_Standalone);
	}
	Contract->GameId = GameId;
	Contract->ContractId = ContractId;
	Contract->EngineVersion = TEXT("5.0.3");
	return Contract;
}

void FQuorvelWorkspaceFixture::SaveContract() const
{
	UQuorvelContract* Contract = MakeContract();
	// Saves the object as it stands in memory, so policies or types a test has added go to disk
	// with it. The explicit file name puts it in this SDK's content folder wherever "/Game" is
	// mounted.
	ASSERT_TRUE(UPackage::SavePackage(Contract->GetOutermost(), Contract, RF_Standalone, *(SdkDir() / TEXT("Content/Quorvel/DA_Contract.uasset"))));
}

void FQuorvelWorkspaceFixture::SealPristineSdk(const FString& ContractIdText) const
{
	IFileManager::Get().Delete(*(SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
	// This file and api.json are rewritten before the search below, because the inventory must
	// hold the hashes of their final text.
	WriteText(SdkDir() / TEXT("sdk.json"),
		FString::Printf(TEXT("{\"formatVersion\": 2, \"editorBuildId\": \"%s\", \"plan\": {\"automaticReadOnlyPackages\": []}, \"offlineValidation\": {\"passed\": false}}"),
			BuildId));
	// The Contract id comes from the caller and is not compared with the saved Contract asset, so
	// api.json can name a different one.
	WriteText(SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"),
		FString::Printf(TEXT("{\"gameId\": \"%s\", \"contractId\": \"%s\", \"cookProfile\": \"Windows\", \"engineVersion\": \"5.0.3\", \"apiVersion\": 1, ")
						TEXT("\"gameVersion\": \"1.0.0\", \"assetPolicies\": []}"),
			GameId, *ContractIdText));
	// The SDK's own files (not what an editor run writes); what only a restart picks up is listed apart.
	TArray<FString> Found;
	IFileManager::Get().FindFilesRecursive(Found, *SdkDir(), TEXT("*"), true, false);
	// Sorted so that the inventory does not depend on the order in which the file system lists
	// files.
	Found.Sort();
	TArray<FString> Files;
	TArray<FString> RestartFiles;
	for (const FString& File : Found)
	{
		FString Relative = File;
		// The closing slash marks the SDK folder as a directory. Without it, its own name would
		// stay in the result, as in "Work/sdk.json" for a folder "Work", and none of the
		// comparisons below would match.
		ASSERT_TRUE(FPaths::MakePathRelativeTo(Relative, *(SdkDir() + TEXT("/")))) << ToDisplay(File);
		FString Sha256;
		FString Error;
		ASSERT_TRUE(QuorvelFiles::Sha256File(File, Sha256, Error)) << ToDisplay(Error);
		const FString Member = FString::Printf(TEXT("\"%s\": \"%s\""), *Relative, *Sha256);
		if (Relative == TEXT("QuorvelSDK.uproject"))
		{
			RestartFiles.Add(Member);
		}
		else if (Relative == TEXT("sdk.json") || Relative == TEXT("Config/DefaultGame.ini") || Relative.StartsWith(TEXT("Content/"))
			|| Relative.StartsWith(TEXT("Saved/Quorvel/")))
		{
			// Other files are left out: "Saved/Quorvel/Contract/api.json" is listed but
			// "Saved/Config" is not. The "Doc" folder is skipped too, so sealing again does not
			// list the earlier inventory.
			Files.Add(Member);
		}
	}
	const FString Inventory = SdkDir() / TEXT("Doc/SDK_Files.json");
	WriteText(Inventory, FString::Printf(TEXT("{\"formatVersion\": 1, \"files\": {%s}, \"restartFiles\": {%s}}"), *FString::Join(Files, TEXT(", ")),
							 *FString::Join(RestartFiles, TEXT(", "))));
	FString InventorySha256;
	FString Error;
	// Hashed only once the inventory is on disk. The receipt vouches for the inventory and the
	// inventory for each listed file, so a later change to a listed file no longer fits its entry,
	// and a corrected entry no longer fits the receipt.
	ASSERT_TRUE(QuorvelFiles::Sha256File(Inventory, InventorySha256, Error)) << ToDisplay(Error);
	WriteText(SdkDir() / TEXT("Doc/SDK_Receipt.json"), FString::Printf(TEXT("{\"filesSha256\": \"%s\"}"), *InventorySha256));
}

void FQuorvelWorkspaceFixture::UseInProcess()
{
	bInProcess = true;
	// A second call keeps the first scopes, so the destructor goes back to the state before the
	// fixture and not to that of the first call. The paths below are still set anew.
	if (!PathsBefore)
	{
		PathsBefore = MakeUnique<FScopedPathOverrides>();
		ConfigBefore = MakeUnique<FScopedConfigSystem>();
	}
	FPaths::SetRootDir(DistributionDir() + TEXT("/"));
	FPaths::SetEngineDir(DistributionDir() / TEXT("Engine/"));
	// The project paths are set before the configuration starts, since it finds the project's own
	// Config folder through them.
	FPaths::SetProjectFilePath(SdkProjectFile());
	FPaths::SetProjectDir(SdkDir() + TEXT("/"));
	FPaths::SetProjectSavedDir(SdkDir() / TEXT("Saved/"));
	FPaths::SetProjectContentDir(SdkDir() / TEXT("Content/"));
	// The editor's configuration of the project, as the engine loop starts it.
	FConfigCacheIni::InitializeConfigSystem(SdkDir() / TEXT("Saved/Config"));
	// The settings object already exists and does not follow the new configuration by itself, so
	// the values from DefaultGame.ini are set on it by hand.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	Settings->ContractAsset = FSoftObjectPath(ContractObjectPath);
	Settings->GameVersion = TEXT("1.0.0");
	MakeContract();
}
