#pragma once

#include "CoreMinimal.h"
#include "Engine/StaticMeshSocket.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "UObject/MathStructs.h"
#include "Templates/SharedPointer.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "StaticMesh.generated.h"

class UAssetImportData;

// How the render data of one LOD is built from its mesh description.
USTRUCT()
struct ENGINE_API FMeshBuildSettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	bool bUseMikkTSpace = true;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	bool bRecomputeNormals = true;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	bool bRecomputeTangents = true;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	bool bRemoveDegenerates = true;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	bool bGenerateLightmapUVs = true;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	int32 MinLightmapResolution = 64;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	int32 SrcLightmapIndex = 0;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	int32 DstLightmapIndex = 1;

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	FVector BuildScale3D = FVector(1.0);
};

// One LOD's source: how it is built and the file it came from. Its mesh description is bulk data
// outside reflection; the package keeps it in the mesh's data line.
USTRUCT()
struct ENGINE_API FStaticMeshSourceModel
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "BuildSettings")
	FMeshBuildSettings BuildSettings;

	UPROPERTY(EditAnywhere, Category = "Mesh")
	FString SourceImportFilename;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	bool bImportWithBaseMesh = false;
#endif

	// Shared by copies of the source model, as the mesh's own copies share it.
	TSharedPtr<FMeshDescription> MeshDescription;
};

// The material and the traits of one mesh section.
USTRUCT()
struct ENGINE_API FMeshSectionInfo
{
	GENERATED_BODY()

	UPROPERTY()
	int32 MaterialIndex = 0;

	UPROPERTY()
	bool bEnableCollision = true;

	UPROPERTY()
	bool bCastShadow = true;

	UPROPERTY()
	bool bForceOpaque = false;
};

// Section traits of every LOD, keyed by LOD index << 16 | section index. Named
// "StaticMeshSectionInfoMap" here: the authored-structure lists of editor tools name it so.
USTRUCT()
struct ENGINE_API FStaticMeshSectionInfoMap
{
	GENERATED_BODY()

	UPROPERTY()
	TMap<uint32, FMeshSectionInfo> Map;
};

// A static mesh asset: its sockets and, in the editor, the source model of each LOD with its mesh
// description. The socket list may hold null entries. Its render data can be built
// asynchronously: while IsCompiling() it is not final, and the static mesh compiling manager
// finishes it.
UCLASS(BlueprintType)
class ENGINE_API UStaticMesh : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "StaticMesh")
	TArray<UStaticMeshSocket*> Sockets;

	// The first socket of that name (names compare ignoring case); null entries are skipped.
	UStaticMeshSocket* FindSocket(FName InSocketName) const;
	// Appends Socket (null is ignored).
	void AddSocket(UStaticMeshSocket* Socket);
	// Removes every entry that is Socket.
	void RemoveSocket(UStaticMeshSocket* Socket);

	// Source models, one per LOD; a source model may have no mesh description.
	int32 GetNumSourceModels() const { return SourceModels.Num(); }
	// Adds source models up to Num, or removes them down to it.
	void SetNumSourceModels(int32 Num);
	// The LOD's mesh description, or null when it has none (or the LOD does not exist).
	FMeshDescription* GetMeshDescription(int32 LodIndex) const;
	// Gives the LOD a new, empty mesh description and returns it.
	FMeshDescription* CreateMeshDescription(int32 LodIndex);
	// Swaps the source models of two LODs.
	void SwapSourceModels(int32 A, int32 B);

	// The mesh's collision; CreateBodySetup makes it when missing.
	UPROPERTY()
	UBodySetup* BodySetup = nullptr;
	void CreateBodySetup();
	UBodySetup* GetBodySetup() const { return BodySetup; }

	bool IsCompiling() const { return bCompiling; }
	// Starts an asynchronous build that only FStaticMeshCompilingManager finishes (tests leave it
	// pending to see who waits for it).
	void BeginCompilation();
	void FinishCompilation() { bCompiling = false; }

#if WITH_EDITORONLY_DATA
	// The file the mesh was imported from and the options used, kept for reimport.
	UPROPERTY(EditAnywhere, Instanced, Category = "ImportSettings")
	TObjectPtr<UAssetImportData> AssetImportData = nullptr;

	// Changes whenever the mesh is imported again, so baked lighting made for the old one is found
	// stale.
	UPROPERTY()
	FGuid LightingGuid;

	UPROPERTY()
	FStaticMeshSectionInfoMap SectionInfoMap;
#endif

	const FStaticMeshSourceModel& GetSourceModel(int32 LodIndex) const { return SourceModels[LodIndex]; }
	FStaticMeshSourceModel& GetSourceModel(int32 LodIndex) { return SourceModels[LodIndex]; }

private:
#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TArray<FStaticMeshSourceModel> SourceModels;
#endif
	bool bCompiling = false;
};

// Finishes static meshes' asynchronous builds.
class ENGINE_API FStaticMeshCompilingManager
{
public:
	static FStaticMeshCompilingManager& Get();
	// Finishes the builds of the given meshes; returns once none of them is compiling.
	void FinishCompilation(TArrayView<UStaticMesh* const> Meshes);
	// Meshes being built.
	int32 GetNumRemainingMeshes() const { return Compiling.Num(); }

private:
	friend class UStaticMesh;
	TArray<TWeakObjectPtr<UStaticMesh>> Compiling;
};

// Complete types for the reflected references above.
#include "EditorFramework/AssetImportData.h"
