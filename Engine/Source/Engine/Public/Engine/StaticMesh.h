#pragma once

#include "CoreMinimal.h"
#include "Engine/StaticMeshSocket.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "Templates/SharedPointer.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "StaticMesh.generated.h"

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

private:
	TArray<TSharedPtr<FMeshDescription>> SourceModels;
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
