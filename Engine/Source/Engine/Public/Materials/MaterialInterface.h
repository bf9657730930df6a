#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPath.h"
#include "MaterialInterface.generated.h"

class UMaterial;
class UMaterialFunction;
class UMaterialFunctionInterface;
class UThumbnailInfo;

// One expression of a material's or material function's graph.
UCLASS(Abstract)
class ENGINE_API UMaterialExpression : public UObject
{
	GENERATED_BODY()
public:
	// The material or function that holds the expression, set when it is added.
	UPROPERTY()
	TObjectPtr<UMaterial> Material = nullptr;

	UPROPERTY()
	TObjectPtr<UMaterialFunction> Function = nullptr;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	int32 MaterialExpressionEditorX = 0;

	UPROPERTY()
	int32 MaterialExpressionEditorY = 0;

	UPROPERTY(EditAnywhere, Category = "MaterialExpression")
	FString Desc;
#endif
};

// A constant scalar.
UCLASS()
class ENGINE_API UMaterialExpressionConstant : public UMaterialExpression
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "MaterialExpressionConstant")
	float R = 0.0f;
};

// The sum of two inputs; an unconnected input uses its constant.
UCLASS()
class ENGINE_API UMaterialExpressionAdd : public UMaterialExpression
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UMaterialExpression> A = nullptr;

	UPROPERTY()
	TObjectPtr<UMaterialExpression> B = nullptr;

	UPROPERTY(EditAnywhere, Category = "MaterialExpressionAdd")
	float ConstA = 0.0f;

	UPROPERTY(EditAnywhere, Category = "MaterialExpressionAdd")
	float ConstB = 1.0f;
};

// Materials, their instances and functions, and the expressions of their graphs. One header, since
// expressions and the assets that hold them refer to each other.

// A material function a material's graph calls, with the state it was compiled against.
USTRUCT()
struct ENGINE_API FMaterialFunctionInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FGuid StateId;

	UPROPERTY()
	TObjectPtr<UMaterialFunctionInterface> Function = nullptr;
};

// What compiling a material's expressions found: the textures and functions it uses and some of
// its traits. Rebuilt from the graph on every compile. Choice of the stand-in: it is a reflected
// member of the material interface, so packages keep it like any other property.
USTRUCT()
struct ENGINE_API FMaterialCachedExpressionData
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<TObjectPtr<UObject>> ReferencedTextures;

	UPROPERTY()
	TArray<FMaterialFunctionInfo> FunctionInfos;

	UPROPERTY()
	bool bHasSceneColor = false;
};

// The base of materials and material instances.
UCLASS(Abstract, BlueprintType)
class ENGINE_API UMaterialInterface : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FGuid LightingGuid;

	UPROPERTY()
	FMaterialCachedExpressionData CachedExpressionData;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FSoftObjectPath PreviewMesh;

	// How the editor draws the material's thumbnail.
	UPROPERTY(VisibleAnywhere, Instanced, Category = "Thumbnail")
	TObjectPtr<UThumbnailInfo> ThumbnailInfo = nullptr;

	// Which groups of the material's layer and parameter panels the editor shows expanded, by
	// group name.
	UPROPERTY()
	TMap<FString, bool> LayerParameterExpansion;

	UPROPERTY()
	TMap<FString, bool> ParameterOverviewExpansion;
#endif
};

// A material: its expressions and the inputs they feed.
UCLASS()
class ENGINE_API UMaterial : public UMaterialInterface
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Material")
	bool TwoSided = false;

	UPROPERTY()
	TObjectPtr<UMaterialExpression> BaseColor = nullptr;

	UPROPERTY()
	TArray<FGuid> ReferencedTextureGuids;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TArray<TObjectPtr<UMaterialExpression>> Expressions;

	UPROPERTY()
	FGuid StateId;
#endif
};

// Overrides of the parent's base properties; a value counts only while its override flag is on.
USTRUCT()
struct ENGINE_API FMaterialInstanceBasePropertyOverrides
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Material")
	bool bOverride_OpacityMaskClipValue = false;

	UPROPERTY(EditAnywhere, Category = "Material", meta = (EditCondition = "bOverride_OpacityMaskClipValue"))
	float OpacityMaskClipValue = 0.3333f;

	UPROPERTY(EditAnywhere, Category = "Material")
	bool bOverride_TwoSided = false;

	UPROPERTY(EditAnywhere, Category = "Material", meta = (EditCondition = "bOverride_TwoSided"))
	bool TwoSided = false;
};

// A material that takes its graph from a parent and overrides some of its values.
UCLASS()
class ENGINE_API UMaterialInstance : public UMaterialInterface
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "MaterialInstance")
	TObjectPtr<UMaterialInterface> Parent = nullptr;

	UPROPERTY(EditAnywhere, Category = "MaterialInstance")
	FMaterialInstanceBasePropertyOverrides BasePropertyOverrides;

#if WITH_EDITORONLY_DATA
	// The textures the instance's parameters referenced at its last save, by their lighting GUIDs.
	UPROPERTY()
	TArray<FGuid> ReferencedTextureGuids;
#endif
};

UCLASS()
class ENGINE_API UMaterialInstanceConstant : public UMaterialInstance
{
	GENERATED_BODY()
};

// The base of reusable material graphs.
UCLASS(Abstract)
class ENGINE_API UMaterialFunctionInterface : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FGuid StateId;
};

UCLASS()
class ENGINE_API UMaterialFunction : public UMaterialFunctionInterface
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "MaterialFunction")
	FString Description;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TArray<TObjectPtr<UMaterialExpression>> FunctionExpressions;
#endif
};

// Named scalar parameters shared by many materials.
UCLASS()
class ENGINE_API UMaterialParameterCollection : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FGuid StateId;

	UPROPERTY(EditAnywhere, Category = "Material")
	TMap<FName, float> ScalarParameters;
};

// Complete types for the reflected references above.
#include "EditorFramework/ThumbnailInfo.h"
