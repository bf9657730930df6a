#pragma once

#include "CoreMinimal.h"
#include "Math/Vector.h"

// The imported geometry of one skeletal mesh LOD as the importer left it: points, wedges, faces,
// bone influences, morph targets and alternate influence profiles. The editor keeps it so a LOD
// can be rebuilt; it is source, not render data.
struct ENGINE_API FSkeletalMeshImportData
{
	struct FVertex
	{
		uint32 VertexIndex = 0;
		float U = 0.0f;
		float V = 0.0f;
		uint8 MatIndex = 0;
	};
	struct FTriangle
	{
		uint32 WedgeIndex[3] = {0, 0, 0};
		uint8 MatIndex = 0;
		uint8 SmoothingGroups = 0;
	};
	struct FRawBoneInfluence
	{
		float Weight = 0.0f;
		int32 VertexIndex = 0;
		int32 BoneIndex = 0;
	};
	struct FMaterial
	{
		FString MaterialImportName;
	};
	struct FBone
	{
		FString Name;
		int32 ParentIndex = INDEX_NONE;
	};

	TArray<FVector> Points;
	TArray<FVertex> Wedges;
	TArray<FTriangle> Faces;
	TArray<FRawBoneInfluence> Influences;
	TArray<int32> PointToRawMap;
	uint32 NumTexCoords = 0;
	uint32 MaxMaterialIndex = 0;
	bool bHasVertexColors = false;
	bool bHasNormals = false;
	bool bHasTangents = false;
	TArray<FString> MorphTargetNames;
	TArray<FString> AlternateInfluenceProfileNames;
	TArray<FSkeletalMeshImportData> MorphTargets;
	TArray<TSet<uint32>> MorphTargetModifiedPoints;
	TArray<FSkeletalMeshImportData> AlternateInfluences;
	// Kept with the data but owned by other parts of the mesh: its material slots and skeleton.
	TArray<FMaterial> Materials;
	TArray<FBone> RefBonesBinary;
	bool bDiffPose = false;
	bool bUseT0AsRefPose = false;
};
