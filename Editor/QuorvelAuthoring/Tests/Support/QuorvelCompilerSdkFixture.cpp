/*
 * Builds a small SDK on disk out of placeholder text files and seals it with digests that tests
 * can then break on purpose. The constructor fills the public lists, writes the files and mounts
 * the plugin content; Build then derives both JSON descriptions from the lists, and Seal hashes
 * the files into the inventory and the inventory into the receipt. Each layer digests the one
 * before it, so the writing order matters. UseAsProject changes process-wide paths and settings,
 * which the destructor resets.
 */
#include "QuorvelCompilerSdkFixture.h"

#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// A file that cannot be read is a non-fatal test failure, so the JSON around it is still
	// written.
	FString Digest(const FString& Path)
	{
		FString Sha256;
		FString Error;
		EXPECT_TRUE(QuorvelFiles::Sha256File(Path, Sha256, Error)) << ToDisplay(Error);
		return Sha256;
	}

	FString ListObject(const FQuorvelCompilerSdkFixture& Sdk, const TArray<FString>& Paths)
	{
		TArray<FString> Members;
		for (const FString& Relative : Paths)
		{
			// An entry in ListedDigests wins before the disk is touched, so its path need not
			// exist as a file.
			const FString* Listed = Sdk.ListedDigests.Find(Relative);
			Members.Add(FString::Printf(TEXT("\"%s\": \"%s\""), *Relative, *(Listed ? *Listed : Digest(Sdk.Path(Relative)))));
		}
		return TEXT("{") + FString::Join(Members, TEXT(", ")) + TEXT("}");
	}
}

FQuorvelCompilerSdkFixture::FQuorvelCompilerSdkFixture()
{
	Files = {TEXT("sdk.json"), TEXT("Saved/Quorvel/Contract/api.json"), TEXT("Config/DefaultGame.ini"), TEXT("Content/Quorvel/DA_Contract.uasset"),
		TEXT("Content/Blueprints/BP_Host.uasset"), TEXT("Content/Blueprints/BP_Host.uexp"), TEXT("Saved/Quorvel/Dependencies/Quorvel/Props/BP_Crate.uasset")};
	RestartFiles = {TEXT("QuorvelSDK.uproject"), TEXT("Plugins/HostKit/HostKit.uplugin")};
	Payloads = {TEXT("Plugins/HostKit/Content/BP_Kit.uasset")};
	ApiPackages = {TEXT("/Game/Blueprints/BP_Host"), TEXT("/Quorvel/Props/BP_Crate"), TEXT("/HostKit/BP_Kit")};
	// Each text contains its own path, so no two of these files share a digest. The two JSON files
	// are absent here because Build writes them.
	for (const TCHAR* Relative : {TEXT("Config/DefaultGame.ini"), TEXT("Content/Quorvel/DA_Contract.uasset"), TEXT("Content/Blueprints/BP_Host.uasset"),
			 TEXT("Content/Blueprints/BP_Host.uexp"), TEXT("Saved/Quorvel/Dependencies/Quorvel/Props/BP_Crate.uasset"), TEXT("QuorvelSDK.uproject"),
			 TEXT("Plugins/HostKit/HostKit.uplugin"), TEXT("Plugins/HostKit/Content/BP_Kit.uasset")})
	{
		WriteFile(Relative, TEXT("bytes of ") + FString(Relative));
	}
	// Taken before a test can mount anything, so the destructor removes only a mount made later.
	bQuorvelMounted = FPackageName::MountPointExists(TEXT("/Quorvel/"));
	FPackageName::RegisterMountPoint(TEXT("/HostKit/"), Path(TEXT("Plugins/HostKit/Content/")));
	Build();
}

FQuorvelCompilerSdkFixture::~FQuorvelCompilerSdkFixture()
{
	FPackageName::UnRegisterMountPoint(TEXT("/HostKit/"), Path(TEXT("Plugins/HostKit/Content/")));
	if (!bQuorvelMounted)
	{
		FPackageName::UnRegisterMountPoint(TEXT("/Quorvel/"), FString());
	}
	if (bProject)
	{
		FPaths::ResetDirectories();
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath();
	}
}

void FQuorvelCompilerSdkFixture::WriteFile(const FString& Relative, const FString& Text) const
{
	// A failed assertion leaves only this function; the caller carries on with the next file.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path(Relative))) << ToDisplay(Relative);
}

void FQuorvelCompilerSdkFixture::Build() const
{
	TArray<FString> Entries;
	for (const FString& Payload : Payloads)
	{
		const FString* Bytes = PayloadBytes.Find(Payload);
		const FString Size = Bytes ? *Bytes : FString::Printf(TEXT("%lld"), IFileManager::Get().FileSize(*Path(Payload)));
		// The entry's name hashes the payload's path text, while "sha256" hashes its contents. The
		// size goes in unquoted, so an override can be any JSON value, even a string.
		Entries.Add(FString::Printf(TEXT("\"modules/%s.%s\": {\"sha256\": \"%s\", \"bytes\": %s}"), *QuorvelFiles::Sha256Text(Payload),
			*FPaths::GetExtension(Payload), *Digest(Path(Payload)), *Size));
	}
	WriteFile(TEXT("sdk.json"),
		FString::Printf(TEXT("{\"formatVersion\": 1, \"plugins\": [{\"Name\": \"HostKit\", \"Enabled\": true}], \"files\": {%s}, \"offlineValidation\": {\"passed\": %s}%s}"),
			*FString::Join(Entries, TEXT(", ")), *OfflineValidationPassed, *(DescriptorExtra.IsEmpty() ? FString() : TEXT(", ") + DescriptorExtra)));
	TArray<FString> Policies;
	for (const FString& Package : ApiPackages)
	{
		Policies.Add(FString::Printf(TEXT("{\"packagePath\": \"%s\"}"), *Package));
	}
	WriteFile(TEXT("Saved/Quorvel/Contract/api.json"), TEXT("{\"assetPolicies\": [") + FString::Join(Policies, TEXT(", ")) + TEXT("]}"));
	// Comes last because "sdk.json" and "api.json" are themselves listed in Files and must be
	// hashed with their new text.
	Seal();
}

void FQuorvelCompilerSdkFixture::Seal() const
{
	WriteFile(TEXT("Doc/SDK_Files.json"),
		FString::Printf(TEXT("{\"formatVersion\": 1, \"files\": %s, \"restartFiles\": %s}"), *ListObject(*this, Files), *ListObject(*this, RestartFiles)));
	// The inventory has to be on disk by now, since the receipt's digest is read back from that
	// file.
	WriteFile(TEXT("Doc/SDK_Receipt.json"), FString::Printf(TEXT("{\"filesSha256\": \"%s\"}"), *Digest(Path(TEXT("Doc/SDK_Files.json")))));
}

void FQuorvelCompilerSdkFixture::UseAsProject()
{
	bProject = true;
	FPaths::SetProjectDir(Root() + TEXT("/"));
	FPaths::SetProjectContentDir(Path(TEXT("Content/")));
	FPaths::SetProjectSavedDir(Path(TEXT("Saved/")));
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(ContractObjectPath);
}
