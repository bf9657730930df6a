#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "Blueprint.generated.h"

// What kind of Blueprint an asset is. The values are the engine's.
UENUM(BlueprintType)
enum EBlueprintType
{
	BPTYPE_Normal,
	BPTYPE_Const,
	BPTYPE_MacroLibrary,
	BPTYPE_Interface,
	BPTYPE_LevelScript,
	BPTYPE_FunctionLibrary,
	BPTYPE_MAX,
};

// The part of a Blueprint asset that the runtime needs: the class it was compiled into.
UCLASS()
class ENGINE_API UBlueprintCore : public UObject
{
	GENERATED_BODY()

public:
	// The class with signatures only, named "SKEL_<Asset>_C" in the asset's package.
	UPROPERTY()
	TSubclassOf<UObject> SkeletonGeneratedClass;

	// The class instances are made of, named "<Asset>_C" in the asset's package.
	UPROPERTY()
	TSubclassOf<UObject> GeneratedClass;
};

// A Blueprint asset: its parent class and the classes generated from it. The graphs and the
// compiler live in the editor; at run time the asset only ties its classes together.
UCLASS()
class ENGINE_API UBlueprint : public UBlueprintCore
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TSubclassOf<UObject> ParentClass;

	UPROPERTY()
	TEnumAsByte<EBlueprintType> BlueprintType = BPTYPE_Normal;

	// "<Asset>_C" and "SKEL_<Asset>_C".
	static FString GetGeneratedClassName(const FString& AssetName);
	static FString GetSkeletonClassName(const FString& AssetName);

	// Points the generated classes back at this asset (their ClassGeneratedBy is not stored in
	// package files; the asset's references are).
	void PostLoad() override;
	// Its classes keep the asset alive; an asset deleted on purpose leaves no dangling generator
	// behind in classes that outlive it.
	void BeginDestroy() override;
	// "GeneratedClass" and "NativeParentClass" as export text of the class
	// ("/Script/CoreUObject.Class'/Script/Engine.Actor'"): scans tell what a Blueprint makes
	// without loading it.
	void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override;
};
