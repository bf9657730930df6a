#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UClass;
class UObject;
class UPackage;
class UQuorvelContract;

// The authoring capability catalogue of the editor distribution ("Config/AuthoringCapabilities.json"
// in the editor's data folder) and the checks that every asset a Mod saves or ships is covered by a
// capability the Contract grants. A Contract that lists no capabilities restricts nothing. Each
// check adds the capability ids it finds in use to the caller's required set.
//
// Catalogue entries name asset classes by their short class name, the MetaSound class as
// "MetaSoundPatch"; the first entry that matches decides. A malformed entry (not an object, or a
// list element that is not a string) makes the whole catalogue invalid.
namespace QuorvelCompiler
{
	inline constexpr const TCHAR* InvalidCatalogue = TEXT("QV2400: invalid capability catalogue");
	inline constexpr const TCHAR* MissingPackage = TEXT("QV2400: missing package");
	inline constexpr int32 MaxCatalogueBytes = 1048576;
	inline constexpr int32 MaxCapabilities = 64;

	// The absolute path of the catalogue.
	FString GetCapabilityCataloguePath();
	// Read once per change of the file (path and time stamp); a failed read keeps the last good one.
	TSharedPtr<FJsonObject> LoadCapabilityCatalogue(FString& OutError);
	bool RequireCapability(const FString& Id, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError);
	bool ValidateAssetCapability(const UClass* AssetClass, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError);
	bool ValidateScriptPackageCapability(const FString& ScriptPackage, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError);
	bool ValidateObjectCapability(const UObject* Object, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError);
	// With bModOnly, a package neither under "/" + PluginName + "/" nor in ModPackages passes
	// unchecked; otherwise every asset directly in the package must pass.
	bool ValidatePackage(const UPackage* Package, const FString& PluginName, const TArray<FString>& ModPackages, const UQuorvelContract& Contract,
		bool bModOnly, TSet<FString>& Required, FString& OutError);
}
