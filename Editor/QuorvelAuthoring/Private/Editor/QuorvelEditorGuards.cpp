/*
 * Decides what a Mod author may reference, place and edit in the editor. The asset picker filter
 * and the placement filter both accept the Mod's own content plus what the Contract publishes, but
 * they read the Contract differently. The picker resolves it anew on each query, while placement
 * loads it once and keeps a snapshot inside the registered callback. Whether selected objects can
 * be edited is asked of the protection hooks, actor by actor. A separate step adjusts one piece of
 * Enhanced Input property metadata.
 */
#include "Editor/QuorvelEditorGuards.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"

#include "Editor.h"
#include "Components/ActorComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Engine/StaticMeshActor.h"
#include "IPlacementModeModule.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// A plugin named MyMod gives "/MyMod/"; a name that fails the plugin name test gives an empty
	// string.
	FString ModRootPrefix()
	{
		const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
		return QuorvelFiles::IsPluginName(Plugin) ? TEXT("/") + Plugin + TEXT("/") : FString();
	}
}

bool FQuorvelAssetReferenceFilter::PassesFilter(const FAssetData& AssetData, FText* OutReason) const
{
	if (Inner.IsValid() && !Inner->PassesFilter(AssetData, OutReason))
	{
		return false;
	}
	// Asset data without an object path names no asset, so there is nothing to refuse.
	if (AssetData.ObjectPath.IsNone())
	{
		return true;
	}
	// Resolved without loading: a Contract that is not in memory counts as none.
	const FSoftObjectPath& ContractPath = GetDefault<UQuorvelSettings>()->ContractAsset;
	const UQuorvelContract* Contract = ContractPath.IsNull() ? nullptr : Cast<UQuorvelContract>(ContractPath.ResolveObject());
	const bool bPasses = Contract != nullptr && QuorvelCompiler::CanReferenceAsset(*Contract, AssetData.PackageName.ToString(), ModRootPrefix());
	if (!bPasses && OutReason != nullptr)
	{
		*OutReason = QuorvelEditorTexts::Make(QuorvelEditorTexts::AssetReferenceNotPublished);
	}
	return bPasses;
}

FQuorvelPlacementFilter QuorvelScenePlacement::MakePlacementFilter()
{
	FQuorvelPlacementFilter Filter;
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	// Without a Contract the filter stays empty, which leaves only the Mod's own assets placeable.
	if (Contract == nullptr)
	{
		return Filter;
	}
	Filter.bBasicShapesAllowed = Contract->AllowedAssetRoots.ContainsByPredicate(
		[](const FString& Root) { return Root.Equals(TEXT("/Engine/BasicShapes/"), ESearchCase::IgnoreCase); });
	for (const FQuorvelTypeInfo& Type : Contract->Types)
	{
		if (Type.bAllowInstantiation && !Type.bAbstract)
		{
			Filter.PlaceableClasses.Add(Type.ClassPath.ToString());
		}
	}
	return Filter;
}

void QuorvelScenePlacement::RegisterPlacementPolicy(bool& bRegistered)
{
	// A call before GEditor exists leaves bRegistered false, so a later call can still register.
	if (bRegistered || GEditor == nullptr)
	{
		return;
	}
	const FQuorvelPlacementFilter Filter = MakePlacementFilter();
	IPlacementModeModule& Placement = IPlacementModeModule::Get();
	// The callback holds its own copy of Filter, so later Contract changes do not reach it until
	// the policy is registered again.
	bRegistered = Placement.RegisterPlaceableItemFilter(
		[Filter](const TSharedPtr<const FPlaceableItem>& Item) { return IsPlaceableItem(Filter, Item); }, Owner);
	UE_LOG(LogQuorvel, Display, TEXT("Mod authoring policy active: %d placeable public classes"), Filter.PlaceableClasses.Num());
}

bool QuorvelScenePlacement::IsPlaceableItem(const FQuorvelPlacementFilter& Filter, const TSharedPtr<const FPlaceableItem>& Item)
{
	if (!Item.IsValid())
	{
		return false;
	}
	const FString ObjectPath = Item->AssetData.ObjectPath.ToString();
	// The closing slash matters: "/MyMod/" does not match "/MyModExtra/Cube.Cube".
	if (ObjectPath.StartsWith(TEXT("/") + UQuorvelExportSettings::GetActiveModPlugin() + TEXT("/"), ESearchCase::IgnoreCase))
	{
		return true;
	}
	// Finds only classes already in memory; the tests below treat null as no match.
	const UClass* AssetClass = FindObject<UClass>(nullptr, *Item->AssetData.AssetClassPath);
	// A basic shape is placed as a static mesh actor, so that class must be placeable too.
	// "/Engine/BasicShapes/Cube.Cube" passes as a mesh, while a material in the same folder does
	// not.
	if (Filter.bBasicShapesAllowed && Filter.PlaceableClasses.Contains(AStaticMeshActor::StaticClass()->GetPathName())
		&& ObjectPath.StartsWith(TEXT("/Engine/BasicShapes/"), ESearchCase::IgnoreCase) && AssetClass && AssetClass->IsChildOf(UStaticMesh::StaticClass()))
	{
		return true;
	}
	// Here the item is itself a class. Its exact path must be listed, so a subclass of a listed
	// class is refused.
	if (AssetClass == UClass::StaticClass())
	{
		const UClass* ItemClass = Cast<UClass>(Item->AssetData.GetAsset());
		return ItemClass != nullptr && Filter.PlaceableClasses.Contains(ItemClass->GetPathName());
	}
	return false;
}

void QuorvelEditorGuards::FixEnhancedInputMetadata()
{
	UScriptStruct* Mapping = FindObject<UScriptStruct>(nullptr, TEXT("/Script/EnhancedInput.EnhancedActionKeyMapping"));
	FProperty* Options = Mapping ? Mapping->FindPropertyByName(TEXT("PlayerMappableOptions")) : nullptr;
	if (Options == nullptr)
	{
		return;
	}
	// Once the condition is rewritten it no longer matches, so repeated calls change nothing.
	if (Options->GetMetaData(TEXT("EditCondition")).Equals(TEXT("bIsPlayerBindable"), ESearchCase::IgnoreCase)
		&& Mapping->FindPropertyByName(TEXT("bIsPlayerMappable")) != nullptr)
	{
		Options->SetMetaData(TEXT("EditCondition"), TEXT("bIsPlayerMappable"));
	}
}

bool QuorvelLevelEditor::AreObjectsEditable(const TArray<TWeakObjectPtr<UObject>>& Objects)
{
	for (const TWeakObjectPtr<UObject>& Weak : Objects)
	{
		const UObject* Object = Weak.Get();
		const AActor* Actor = Cast<AActor>(Object);
		if (Actor == nullptr)
		{
			// A component is judged by its owner; one without an owner does not block editing.
			const UActorComponent* Component = Cast<UActorComponent>(Object);
			Actor = Component != nullptr ? Component->GetOwner() : nullptr;
		}
		if (Actor != nullptr && QuorvelProtectionHooks::IsAutomaticReadOnlyActor(Actor))
		{
			return false;
		}
	}
	return true;
}
