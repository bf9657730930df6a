#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "RigVMModel/RigVMGraph.h"
#include "Rigs/RigHierarchy.h"
#include "ControlRigBlueprint.generated.h"

// How the rig graph shows run counts.
USTRUCT()
struct CONTROLRIGDEVELOPER_API FRigGraphDisplaySettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Display")
	bool bShowNodeRunCounts = false;

	UPROPERTY(EditAnywhere, Category = "Display")
	int32 NodeRunLowerBound = 2;
};

// Whether the rig's scripting commands are echoed to a log.
USTRUCT()
struct CONTROLRIGDEVELOPER_API FControlRigPythonSettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Python")
	bool bSpawnPythonLog = false;
};

// A Blueprint that drives a rig hierarchy: the hierarchy, the RigVM model its editor keeps and
// the rig's own settings.
UCLASS(BlueprintType)
class CONTROLRIGDEVELOPER_API UControlRigBlueprint : public UBlueprint
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<URigHierarchy> Hierarchy;

	UPROPERTY()
	TObjectPtr<URigVMGraph> Model;

	UPROPERTY()
	TObjectPtr<URigVMGraph> FunctionLibrary;

	UPROPERTY(EditAnywhere, Category = "Rig")
	TArray<TSoftObjectPtr<UObject>> ShapeLibraries;

	UPROPERTY(EditAnywhere, Category = "Rig")
	FTransform PreviewRootTransform;

	UPROPERTY(EditAnywhere, Category = "Rig")
	bool bAllowMultipleInstances = false;

	UPROPERTY()
	TArray<FName> PublicFunctions;

	UPROPERTY()
	TArray<FString> FunctionReferenceNodeData;

	UPROPERTY()
	TArray<FString> SupportedEventNames;

	UPROPERTY()
	bool bSupportsInversion = false;

	UPROPERTY()
	bool bSupportsControls = true;

	UPROPERTY()
	bool bExposesAnimatableControls = false;

	UPROPERTY(EditAnywhere, Category = "Rig")
	FRigGraphDisplaySettings RigGraphDisplaySettings;

	UPROPERTY(EditAnywhere, Category = "Rig")
	FControlRigPythonSettings PythonLogSettings;

	UPROPERTY()
	TObjectPtr<UEdGraph> FunctionLibraryEdGraph;

	UPROPERTY()
	TObjectPtr<UObject> Validator;

	UPROPERTY(EditAnywhere, Category = "Rig")
	float DebugBoneRadius = 1.f;

	UPROPERTY(Transient)
	bool bVMRecompilationRequired = false;
};

// A graph of a Control Rig Blueprint.
UCLASS()
class CONTROLRIGDEVELOPER_API UControlRigGraph : public UEdGraph
{
	GENERATED_BODY()
};
