#pragma once

#include "CoreMinimal.h"
#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Rendering/SkeletalMeshImportData.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "UObject/WeakObjectPtr.h"
#include "SkeletalMesh.generated.h"

class UAssetImportData;

// A skinned mesh asset; its skeleton, reference skeleton and sockets are modelled, and whether
// render data was built.
//
// Sockets: the mesh's own (mesh-only) sockets come first and hide skeleton sockets of the same
// name. FindSocket reads the socket map once RebuildSocketMap has built it, so sockets added to
// the mesh or its skeleton later are found after the next rebuild; before the first rebuild it
// searches the lists directly.
UCLASS(BlueprintType)
class ENGINE_API USkeletalMesh : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	USkeleton* Skeleton = nullptr;

	UPROPERTY()
	TArray<USkeletalMeshSocket*> Sockets;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FPreviewAssetAttachContainer PreviewAttachedAssetContainer;

	// The file the mesh was imported from and the options used, kept for reimport.
	UPROPERTY(EditAnywhere, Instanced, Category = "ImportSettings")
	TObjectPtr<UAssetImportData> AssetImportData = nullptr;
#endif

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* InSkeleton) { Skeleton = InSkeleton; }

	const FReferenceSkeleton& GetRefSkeleton() const { return RefSkeleton; }
	FReferenceSkeleton& GetRefSkeleton() { return RefSkeleton; }
	void SetRefSkeleton(const FReferenceSkeleton& InRefSkeleton) { RefSkeleton = InRefSkeleton; }

	// Whether render data exists (a mesh that was built); tests set it.
	bool HasRenderData() const { return bHasRenderData; }
	void SetHasRenderData(bool bInHasRenderData) { bHasRenderData = bInHasRenderData; }

	// Nothing builds or streams asynchronously here.
	void WaitForPendingInitOrStreaming(bool bWaitForLodStreaming = false, bool bWaitForCompilation = true) const
	{
		(void)bWaitForLodStreaming;
		(void)bWaitForCompilation;
	}

	TArray<USkeletalMeshSocket*>& GetMeshOnlySocketList() { return Sockets; }
	const TArray<USkeletalMeshSocket*>& GetMeshOnlySocketList() const { return Sockets; }
	// Appends a mesh-only socket (null is ignored); the socket map is not rebuilt.
	void AddSocket(USkeletalMeshSocket* InSocket);
	// Mesh-only sockets, then the skeleton's sockets whose names no mesh socket uses.
	TArray<USkeletalMeshSocket*> GetActiveSocketList() const;
	int32 NumSockets() const { return GetActiveSocketList().Num(); }

	void RebuildSocketMap();
	USkeletalMeshSocket* FindSocket(FName InSocketName) const;

	// A reference skeleton read from a file that breaks the bone rules is dropped with a warning.
	virtual void PostLoad() override;

	// LODs with their imported source data (editor only).
	int32 GetLODNum() const { return LODImportData.Num(); }
	void SetLODImportedData(int32 LodIndex, const FSkeletalMeshImportData& Data);
	// Copies the LOD's imported data into a fresh structure; a LOD without data gives an empty one.
	void LoadLODImportedData(int32 LodIndex, FSkeletalMeshImportData& OutData) const;

private:
	// Saved with the package, so a mesh loaded from disk has its bones.
	UPROPERTY()
	FReferenceSkeleton RefSkeleton;
	TArray<FSkeletalMeshImportData> LODImportData;
	bool bHasRenderData = false;
	bool bSocketMapBuilt = false;
	// Weak, so a socket that is collected drops out of the map instead of dangling.
	TMap<FName, TWeakObjectPtr<USkeletalMeshSocket>> SocketMap;
};

// Complete types for the reflected references above.
#include "EditorFramework/AssetImportData.h"
