#pragma once

#include "CoreMinimal.h"
#include "QuorvelTestSupport.h"

// A pristine SDK as it was sealed, on disk under a temporary folder: its compiler files, the
// descriptor "sdk.json" with the digest entry of every plugin payload, the Contract description
// "Saved/Quorvel/Contract/api.json", the file inventory "Doc/SDK_Files.json" listing every file with
// its digest and the receipt "Doc/SDK_Receipt.json" holding the inventory's digest.
//
//   Content/Quorvel/DA_Contract.uasset                  the Contract       /Game/Quorvel/DA_Contract
//   Content/Blueprints/BP_Host.uasset + .uexp           a game Blueprint   /Game/Blueprints/BP_Host
//   Saved/Quorvel/Dependencies/Quorvel/Props/BP_Crate.uasset  a dependency /Quorvel/Props/BP_Crate
//   Plugins/HostKit/Content/BP_Kit.uasset               a plugin payload   /HostKit/BP_Kit
//
// Tests change the lists or the files, then Build() (everything again) or Seal() (only the
// inventory and receipt) to make the SDK they need; a change after sealing is a tampered SDK.
class FQuorvelCompilerSdkFixture
{
public:
	static constexpr const TCHAR* ContractObjectPath = TEXT("/Game/Quorvel/DA_Contract.DA_Contract");

	FQuorvelCompilerSdkFixture();
	~FQuorvelCompilerSdkFixture();

	const FString& Root() const { return Temp.Path(); }
	FString Path(const FString& Relative) const { return Root() / Relative; }

	// Listed in "files" (or "restartFiles"), in this order; each is written by WriteFile.
	TArray<FString> Files;
	TArray<FString> RestartFiles;
	// Plugin payloads that "sdk.json" "files" describes; Bytes overrides the recorded size's JSON text.
	TArray<FString> Payloads;
	TMap<FString, FString> PayloadBytes;
	// "assetPolicies" of the Contract description.
	TArray<FString> ApiPackages;
	// Members added to "sdk.json" as JSON text (a leading comma is added).
	FString DescriptorExtra;
	FString OfflineValidationPassed = TEXT("false");
	// Digests to list instead of the file's own, by listed path (a spelling no file has on disk).
	TMap<FString, FString> ListedDigests;

	void WriteFile(const FString& Relative, const FString& Text) const;
	// Writes "sdk.json" and the Contract description, then seals.
	void Build() const;
	// Writes the inventory from the files on disk and the receipt over it.
	void Seal() const;
	// The project folder and the Contract setting point at this SDK until the fixture ends.
	void UseAsProject();

private:
	FScopedTempDir Temp;
	bool bProject = false;
	// "/Quorvel/" was mounted before the fixture; otherwise the fixture removes a mount a test made.
	bool bQuorvelMounted = false;
};
