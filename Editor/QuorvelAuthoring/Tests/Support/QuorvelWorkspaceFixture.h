#pragma once

#include "CoreMinimal.h"
#include "QuorvelTestSupport.h"

class FScopedConfigSystem;
class FScopedPathOverrides;
class UQuorvelContract;

// A Mod workspace as the launcher prepares it, on disk under a temporary folder:
//
//   the staged Mod editor distribution (engine folder, receipt, tool), shared and read only
//   <Root>/Workspace/QuorvelSDK/   the SDK project: QuorvelSDK.uproject, sdk.json, its configuration
//                                  naming the Contract, the saved Contract and its description,
//                                  the game's own assets under "Content/Host/" (the map's placed
//                                  actors under "Content/__ExternalActors__/Host/") once
//                                  WriteHostAssets ran
//                                  "Saved/Quorvel/Contract/api.json", the prepared plan
//                                  "Saved/Quorvel/Contract/sdk-plan.json", ".quorvel-sdk-workspace.json"
//   <Root>/My Mods/QV_Hello/       the Mod: Mod.qvelproject, project.json, manifest.template.json,
//                                  Content/ (a folder with a blank, as authors' folders have)
//   <Root>/Game/                   the installed game: its Mods folder, its settings naming its
//                                  Contract, saved in its content
//   <Root>/Packages/hello.umod     a signed Mod package that the game accepts (the runtime's
//                                  Mod folder fixture makes both)
//
// UseInProcess points the engine's folders at it for tests that start the module in this process.
// Each value can be changed before Write* so a test breaks one thing.
class FQuorvelWorkspaceFixture
{
public:
	static constexpr const TCHAR* ModId = TEXT("hello-arena");
	static constexpr const TCHAR* PluginName = TEXT("QV_Hello");
	static constexpr const TCHAR* GameId = TEXT("arena");
	static constexpr const TCHAR* ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
	static constexpr const TCHAR* ContractObjectPath = TEXT("/Game/Quorvel/DA_Contract.DA_Contract");

	FQuorvelWorkspaceFixture();
	~FQuorvelWorkspaceFixture();

	FString Root() const { return Temp.Path(); }
	// The build stages the distribution once and every fixture shares it read only, unless a test
	// asks for a private copy to break.
	FString DistributionDir() const { return PrivateDistribution.IsEmpty() ? FString(TEXT(QUORVEL_AUTHORING_DISTRIBUTION)) : PrivateDistribution; }
	FString EditorExecutable() const { return DistributionDir() / TEXT("Engine/Binaries/Win64/UnrealEditor"); }
	void UsePrivateDistribution();
	FString SdkDir() const { return Root() / TEXT("Workspace/QuorvelSDK"); }
	FString SdkProjectFile() const { return SdkDir() / TEXT("QuorvelSDK.uproject"); }
	FString ModDir() const { return Root() / TEXT("My Mods") / PluginName; }
	FString ModProjectFile() const { return ModDir() / TEXT("Mod.qvelproject"); }
	FString GameDir() const { return Root() / TEXT("Game"); }
	FString PackageFile() const { return Root() / TEXT("Packages/hello.umod"); }

	// The launcher's command line for the editor (without the project), quoted as it passes it.
	FString LauncherArguments() const;

	// The Mod source's engine version ("project.json" "engineVersion").
	FString ModEngineVersion = TEXT("5.0.3");
	void WriteModProject(const FString& Text) const;
	void WriteWorkspaceFile(const FString& Text) const;
	void WriteText(const FString& Path, const FString& Text) const;

	// Turns the SDK into the pristine one its maker seals, before any baseline export: no workspace
	// file, a descriptor with an empty plan and offline validation pending, a Contract description
	// with ContractIdText and no asset policies, the inventory "Doc/SDK_Files.json" listing every
	// file of the SDK with its digest and the receipt "Doc/SDK_Receipt.json" over it.
	void SealPristineSdk(const FString& ContractIdText = ContractId) const;

	// Saves the game's own assets (FQuorvelHostAssets) in the SDK's content, as its maker does.
	void WriteHostAssets() const;

	// Makes the Contract in memory under ContractObjectPath (the in-process tests).
	UQuorvelContract* MakeContract() const;
	// Points the engine's folders, the project and its settings at the fixture; the fixture's end
	// restores them as they were before.
	void UseInProcess();

private:
	void WriteSdk() const;
	void WriteMod() const;
	void WriteGame() const;
	void SaveContract() const;

	FScopedTempDir Temp;
	FString PrivateDistribution;
	bool bInProcess = false;
	TUniquePtr<FScopedPathOverrides> PathsBefore;
	TUniquePtr<FScopedConfigSystem> ConfigBefore;
};
