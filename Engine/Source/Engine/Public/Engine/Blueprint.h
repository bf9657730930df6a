#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/BlueprintGeneratedClass.h"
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

// Where the last compile left a Blueprint. The values are the engine's.
UENUM()
enum EBlueprintStatus
{
	BS_Unknown,
	BS_Dirty,
	BS_Error,
	BS_UpToDate,
	BS_BeingCreated,
	BS_UpToDateWithWarnings,
	BS_MAX,
};

USTRUCT()
struct ENGINE_API FBPVariableMetaDataEntry
{
	GENERATED_BODY()

	UPROPERTY()
	FName DataKey;
	UPROPERTY()
	FString DataValue;
};

// A variable the Blueprint declares; the compiler makes one property of the generated class from
// it, with PropertyFlags as they stand.
USTRUCT()
struct ENGINE_API FBPVariableDescription
{
	GENERATED_BODY()

	UPROPERTY()
	FName VarName;
	UPROPERTY()
	FGuid VarGuid;
	UPROPERTY()
	FEdGraphPinType VarType;
	UPROPERTY()
	FString FriendlyName;
	UPROPERTY()
	FText Category;
	UPROPERTY()
	uint64 PropertyFlags = 0;
	UPROPERTY()
	FName RepNotifyFunc;
	UPROPERTY()
	FString DefaultValue;
	UPROPERTY()
	TArray<FBPVariableMetaDataEntry> MetaDataArray;

	void SetMetaData(FName Key, const FString& Value);
	// Empty when the key is absent.
	FString GetMetaData(FName Key) const;
	bool HasMetaData(FName Key) const;
	void RemoveMetaData(FName Key);
};

// An interface the Blueprint implements, with the graphs of its functions.
USTRUCT()
struct ENGINE_API FBPInterfaceDescription
{
	GENERATED_BODY()

	UPROPERTY()
	TSubclassOf<UObject> Interface;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> Graphs;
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

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TEnumAsByte<EBlueprintStatus> Status = BS_Unknown;
	UPROPERTY()
	TArray<FBPVariableDescription> NewVariables;
	UPROPERTY()
	TArray<FBPInterfaceDescription> ImplementedInterfaces;
	// Event graphs, then function, macro and delegate-signature graphs.
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> UbergraphPages;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> FunctionGraphs;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> MacroGraphs;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> DelegateSignatureGraphs;
	UPROPERTY()
	TObjectPtr<USimpleConstructionScript> SimpleConstructionScript = nullptr;
	UPROPERTY()
	TArray<TObjectPtr<UTimelineTemplate>> Timelines;
	// The templates of the graphs' add-component nodes, which name them; the compiler gives the
	// generated class a copy of each.
	UPROPERTY()
	TArray<TObjectPtr<UActorComponent>> ComponentTemplates;
	// Set for the whole of a compile, and while a loaded Blueprint is regenerated.
	UPROPERTY(Transient)
	bool bBeingCompiled = false;
	UPROPERTY(Transient)
	bool bIsRegeneratingOnLoad = false;
#endif

	// Every graph of the Blueprint with the graphs nested in each, in a fixed order: function
	// graphs, macro graphs, event graphs, delegate-signature graphs, then interface graphs.
	void GetAllGraphs(TArray<UEdGraph*>& Graphs) const;
	// The variable named Name, or null.
	FBPVariableDescription* FindVariable(FName Name);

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
