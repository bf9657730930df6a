#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelMapFamilies.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "Engine/Blueprint.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/OutputDevice.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/Parse.h"
#include "UObject/Package.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// A package of a governed map's family (a sub-level, external actors, anything under its source
	// roots) holds nothing its map's record could be compared with: the map must still load and
	// validate, whether its record grants scene edits or not.
	bool CheckMapFamilyPackage(const UQuorvelContract& Contract, const FString& Package, FString& OutError)
	{
		const FQuorvelAssetInfo* Map = nullptr;
		if (!QuorvelAssetPolicy::FindFamilyMap(Contract, Package, Map, OutError))
		{
			return false;
		}
		if (Map == nullptr)
		{
			return true;
		}
		const UObject* World = FSoftObjectPath(Map->ObjectPath).TryLoad();
		if (World == nullptr)
		{
			OutError = QuorvelPackageChecks::MapCannotLoad + Map->ObjectPath;
			return false;
		}
		return QuorvelAssetPolicy::Validate(World, Contract, OutError);
	}

	// Every Blueprint the object carries, each once; a refusal lists all of its findings, one per line.
	bool ValidateBlueprintsOf(UObject* Object, const FString& PluginName, const UQuorvelContract& Contract, EQuorvelBlueprintRole Role, TSet<UBlueprint*>& Validated,
		FString& OutError)
	{
		TArray<UBlueprint*> Blueprints;
		QuorvelCompiler::GetAssetBlueprints(Object, Blueprints);
		for (UBlueprint* Blueprint : Blueprints)
		{
			if (Validated.Contains(Blueprint))
			{
				continue;
			}
			Validated.Add(Blueprint);
			TArray<FString> Errors;
			if (!QuorvelCompiler::ValidateModBlueprint(Blueprint, PluginName, Contract, Errors, Role))
			{
				OutError = FString::Join(Errors, TEXT("\n"));
				return false;
			}
		}
		return true;
	}

	// A package of that name is in memory with content of its own, was loaded from its file, or was
	// changed since: one merely named by a look-up is not.
	bool IsResident(const FString& PackageName)
	{
		const UPackage* Package = PackageName.IsEmpty() ? nullptr : FindPackage(nullptr, *PackageName);
		if (Package == nullptr)
		{
			return false;
		}
		TArray<UObject*> Direct;
		GetObjectsWithOuter(Package, Direct, false);
		return !Direct.IsEmpty() || Package->IsDirty() || !Package->GetLoadedPath().IsEmpty();
	}

	TArray<UObject*> AssetsOf(UPackage* Package)
	{
		TArray<UObject*> Objects;
		GetObjectsWithOuter(Package, Objects, false);
		Objects.RemoveAll([](const UObject* Object) { return Object == nullptr || !Object->IsAsset(); });
		return Objects;
	}

}

bool QuorvelPackageChecks::CheckPackageSave(UPackage* Package, bool bCapabilityOnly, FString& OutError, FString PluginName)
{
	// The author's own work always saves, even while protected editing is locked: its Blueprints
	// are judged where they are compiled and exported, never by the save that keeps them.
	if (!bCapabilityOnly && Package != nullptr && QuorvelAssetPolicy::IsUnderRoot(Package->GetName(), TEXT("/") + PluginName + TEXT("/")))
	{
		return true;
	}
	if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable(&OutError))
	{
		return false;
	}
	if (Package == nullptr)
	{
		OutError = QuorvelCompiler::MissingPackage;
		return false;
	}
	const FString Name = Package->GetName();
	const FDepthScope Depth(FDepthScope::ECounter::CapabilityCheck, !bCapabilityOnly);
	// A bake stage saves the patch content it generates; the catalog writer has validated its input.
	const bool bBakeStage = FParse::Param(FCommandLine::Get(), TEXT("QuorvelBakeStage"));
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	if (Contract == nullptr)
	{
		OutError = QuorvelProtectionHooks::NoCapabilityContract;
		return false;
	}
	if (!CheckMapFamilyPackage(*Contract, Name, OutError))
	{
		return false;
	}
	const TArray<FString>& AllowedOverrides = GetDefault<UQuorvelSettings>()->AllowedOverridePackages;
	TArray<FString> Overrides = AllowedOverrides;
	if (!bCapabilityOnly && (QuorvelAssetPolicy::FindContractRecord(*Contract, Name) != nullptr || QuorvelAssetPolicy::IsReadOnlyDependencyPackage(*Contract, Name))
		&& !QuorvelAssetPolicy::ContainsIgnoringCase(Overrides, Name))
	{
		Overrides.Add(Name);
	}
	TSet<FString> WorkingSet;
	if (!QuorvelCompiler::ValidatePackage(Package, PluginName, Overrides, *Contract, bCapabilityOnly, WorkingSet, OutError))
	{
		return false;
	}
	if (bCapabilityOnly)
	{
		return true;
	}
	const bool bOverridePackage = QuorvelAssetPolicy::ContainsIgnoringCase(AllowedOverrides, Name);
	if (bBakeStage)
	{
		return true;
	}
	TSet<UBlueprint*> Validated;
	for (UObject* Object : AssetsOf(Package))
	{
		if (!QuorvelAssetPolicy::Validate(Object, *Contract, OutError))
		{
			return false;
		}
		if (bOverridePackage && !ValidateBlueprintsOf(Object, PluginName, *Contract, EQuorvelBlueprintRole::HostOverride, Validated, OutError))
		{
			return false;
		}
	}
	// A host package whose asset was renamed away or moved out holds no asset that still answers
	// to its record.
	return QuorvelAssetPolicy::HoldsPublishedAsset(*Contract, Name, OutError);
}

bool QuorvelPackageChecks::CheckSavePermission(UPackage* Package, const FString& Filename, FOutputDevice* Error)
{
	const FString PackageName = Package != nullptr ? Package->GetName() : FString();
	FString OwnFile;
	const bool bMapped = Package != nullptr && FPackageName::TryConvertLongPackageNameToFilename(PackageName, OwnFile);
	FString File = Filename;
	const FString Extension = FPaths::GetExtension(File, true);
	const bool bPackageExtension = Extension.Equals(FPackageName::GetAssetPackageExtension(), ESearchCase::IgnoreCase)
		|| Extension.Equals(FPackageName::GetMapPackageExtension(), ESearchCase::IgnoreCase);
	if (bMapped && bPackageExtension)
	{
		File.LeftChopInline(Extension.Len());
		// Both full and collapsed, so a relative or a ".." spelling of the same file matches.
		if (FPaths::ConvertRelativePathToFull(File).Equals(FPaths::ConvertRelativePathToFull(OwnFile), ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	if (Error != nullptr)
	{
		Error->Log(bMapped
			? FString::Printf(TEXT("%s may be saved only to its own file %s%s or %s, not to %s"), *PackageName, *OwnFile, *FPackageName::GetAssetPackageExtension(),
				  *FPackageName::GetMapPackageExtension(), *Filename)
			: FString::Printf(TEXT("%s has no file of its own to be saved to, not to %s"), *PackageName, *Filename));
	}
	return false;
}

bool QuorvelPackageChecks::ValidateLoadedPackages(FString& OutError)
{
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	if (Contract == nullptr)
	{
		OutError = QuorvelProtectionHooks::NoContract;
		return false;
	}
	if (QuorvelSDKOffline::IsOfflinePlaySession())
	{
		return QuorvelAssetPolicy::IsDependencyPolicyAvailable(&OutError);
	}
	// Each validation looks its package's record up again: one index serves the whole pass.
	const QuorvelAssetPolicy::FRecordIndexScope RecordIndex(*Contract);
	for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
	{
		// Only what is already loaded: the look-up never loads an asset.
		const UObject* Object = QuorvelAssetPolicy::FindLoadedAsset(Policy);
		if (Object == nullptr)
		{
			// A resident package that lost its asset (renamed or moved away) is refused, not passed over.
			if (IsResident(Policy.PackagePath))
			{
				OutError = QuorvelAssetPolicy::AssetMissing + Policy.ObjectPath;
				return false;
			}
			continue;
		}
		if (Object != Contract && Object->GetOutermost() != GetTransientPackage() && !Object->HasAnyFlags(RF_Transient)
			&& !QuorvelAssetPolicy::Validate(Object, *Contract, OutError))
		{
			return false;
		}
	}
	if (GetCatalogCompileDepth() > 0)
	{
		return QuorvelAssetPolicy::IsDependencyPolicyAvailable(&OutError);
	}
	return QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(*Contract, OutError);
}
