#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;

// The SDK workspace the editor has open: the Contract it is bound to, the editor build it belongs
// to, and where the game is installed.
namespace QuorvelSDKWorkspace
{
	inline constexpr const TCHAR* WorkspaceFileName = TEXT(".quorvel-sdk-workspace.json");
	inline constexpr const TCHAR* AuthoringSection = TEXT("Quorvel.Authoring");
	inline constexpr const TCHAR* GameDirectoryKey = TEXT("GameDirectory");

	// "-QuorvelGameDir=", else the per-project "GameDirectory", else the workspace file's
	// "gameRoot"; absolute, or empty when none names one.
	FString GetGameDirectory();
	// The Contract the project settings name, loaded; null when it does not load as a Contract.
	UQuorvelContract* LoadContract();
}

namespace QuorvelSDKCompatibility
{
	inline constexpr const TCHAR* MetadataMissing = TEXT("QV3920: Quorvel Editor receipt, SDK metadata or API is missing");
	inline constexpr const TCHAR* ContractMismatch = TEXT("QV3921: Editor/SDK UE series or SDK game Contract mismatch");
	inline constexpr const TCHAR* SeriesUnsupported = TEXT("QV3921: this Editor does not support the SDK's UE series");

	// The editor receipt, "sdk.json" and "Saved/Quorvel/Contract/api.json" belong to this editor
	// build and to the configured Contract; false with one QV-coded text.
	[[nodiscard]] bool CheckEditorBinding(FString& OutError);
}
