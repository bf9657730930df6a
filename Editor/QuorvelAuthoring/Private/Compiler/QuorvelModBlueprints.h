#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UFunction;
class UObject;
class UQuorvelContract;

// The checks of Mod Blueprints that the editor's hooks ask. This build lets a Mod Blueprint
// override only functions of the Mod's own classes, and refuses to validate Mod Blueprints against
// the Contract's type rules (NotAvailable), so that nothing passes unchecked.
namespace QuorvelCompiler
{
	inline constexpr const TCHAR* BlueprintValidationNotAvailable = TEXT("QV4399: Mod Blueprint validation is not available in this build");

	bool CanOverrideModFunction(const UBlueprint* Blueprint, const FString& PluginName, const UQuorvelContract& Contract, const UFunction* Function, bool bFlag);
	bool ValidateModBlueprint(UBlueprint* Blueprint, const FString& PluginName, const UQuorvelContract& Contract, TArray<FString>& OutErrors, bool bOverride);
	// The Blueprints an asset holds: the asset itself when it is one, and those directly inside it.
	void GetAssetBlueprints(UObject* Object, TArray<UBlueprint*>& OutBlueprints);
}

// The Mod lifecycle Blueprint rules.
namespace QuorvelLifecycle
{
	inline constexpr const TCHAR* ValidationNotAvailable = TEXT("QV4399: lifecycle Blueprint validation is not available in this build");

	bool ValidateLifecycleBlueprints(const FString& ModProjectFile, FString& OutError);
	// Always false: "QV3671: " and the localized text that the Mod already has its lifecycle Blueprint.
	bool RefuseSecondLifecycleBlueprint(const FString& PluginName, FString& OutError);
}
