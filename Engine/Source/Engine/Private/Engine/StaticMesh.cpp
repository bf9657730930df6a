/*
 * Manages a static mesh's sockets, its per-LOD source models and its place in the list of meshes
 * being compiled, and saves the source models with the package. A source model must exist before a
 * mesh description can be created in it, so SetNumSourceModels comes first. BeginCompilation puts
 * the mesh on the shared list, and the manager's FinishCompilation takes it off once it is no
 * longer compiling.
 */
#include "Engine/StaticMesh.h"
#include "UObject/ObjectSourceData.h"
#include "UObject/UObjectGlobals.h"

UStaticMeshSocket* UStaticMesh::FindSocket(FName InSocketName) const
{
	if (InSocketName.IsNone())
	{
		return nullptr;
	}
	for (UStaticMeshSocket* Socket : Sockets)
	{
		if (Socket && Socket->SocketName == InSocketName)
		{
			return Socket;
		}
	}
	return nullptr;
}

void UStaticMesh::AddSocket(UStaticMeshSocket* Socket)
{
	if (Socket)
	{
		Sockets.Add(Socket);
	}
}

void UStaticMesh::RemoveSocket(UStaticMeshSocket* Socket)
{
	if (Socket)
	{
		Sockets.Remove(Socket);
	}
}

void UStaticMesh::SetNumSourceModels(int32 Num)
{
	checkf(Num >= 0, TEXT("UStaticMesh::SetNumSourceModels may only be called with a count of at least 0"));
	SourceModels.SetNum(Num);
}

// Null means either that the LOD does not exist or that it has no description.
FMeshDescription* UStaticMesh::GetMeshDescription(int32 LodIndex) const
{
	return SourceModels.IsValidIndex(LodIndex) ? SourceModels[LodIndex].MeshDescription.Get() : nullptr;
}

// Replaces any description the LOD had, so pointers from earlier calls must not be used
// afterwards.
FMeshDescription* UStaticMesh::CreateMeshDescription(int32 LodIndex)
{
	checkf(SourceModels.IsValidIndex(LodIndex), TEXT("UStaticMesh::CreateMeshDescription may only be called for an existing LOD"));
	SourceModels[LodIndex].MeshDescription = MakeShared<FMeshDescription>();
	return SourceModels[LodIndex].MeshDescription.Get();
}

void UStaticMesh::SwapSourceModels(int32 A, int32 B)
{
	SourceModels.Swap(A, B);
}

void UStaticMesh::BeginCompilation()
{
	// The flag keeps a mesh from being listed twice.
	if (!bCompiling)
	{
		bCompiling = true;
		FStaticMeshCompilingManager::Get().Compiling.Add(this);
	}
}

FStaticMeshCompilingManager& FStaticMeshCompilingManager::Get()
{
	static FStaticMeshCompilingManager Manager;
	return Manager;
}

void FStaticMeshCompilingManager::FinishCompilation(TArrayView<UStaticMesh* const> Meshes)
{
	for (UStaticMesh* Mesh : Meshes)
	{
		if (Mesh)
		{
			Mesh->FinishCompilation();
		}
	}
	// Prunes the whole list, not just Meshes: destroyed meshes and those no longer compiling go.
	Compiling.RemoveAll([](const TWeakObjectPtr<UStaticMesh>& Mesh) { return !Mesh.IsValid() || !Mesh->IsCompiling(); });
}

void UStaticMesh::CreateBodySetup()
{
	if (BodySetup == nullptr)
	{
		BodySetup = NewObject<UBodySetup>(this, TEXT("BodySetup"));
	}
}

namespace
{
	// The source models are the mesh's imported source: the package keeps each LOD's mesh
	// description (a flag per LOD, as a LOD may have none).
	void SerializeSourceModels(UObject& Object, FArchive& Ar)
	{
		UStaticMesh& Mesh = static_cast<UStaticMesh&>(Object);
		int32 Count = Mesh.GetNumSourceModels();
		if (Ar.IsSaving() && Count == 0)
		{
			return;
		}
		// With three LODs and a description on the first alone, the data is 3, 1, the description,
		// 0, 0.
		Ar << Count;
		if (Ar.IsLoading())
		{
			// Each LOD takes at least its one-byte flag.
			if (!FObjectSourceData::HasRoomFor(Ar, Count, 1))
			{
				return;
			}
			Mesh.SetNumSourceModels(Count);
		}
		for (int32 Lod = 0; Lod < Count && !Ar.IsError(); ++Lod)
		{
			uint8 bHasDescription = Mesh.GetMeshDescription(Lod) ? 1 : 0;
			Ar << bHasDescription;
			if (Ar.IsLoading() && bHasDescription > 1)
			{
				Ar.SetError();
				return;
			}
			if (bHasDescription)
			{
				FMeshDescription* Description = Ar.IsLoading() ? Mesh.CreateMeshDescription(Lod) : Mesh.GetMeshDescription(Lod);
				Description->Serialize(Ar);
			}
		}
	}

	const bool bSourceModelsRegistered = (FObjectSourceData::Register(TEXT("/Script/Engine.StaticMesh"), &SerializeSourceModels), true);
}
