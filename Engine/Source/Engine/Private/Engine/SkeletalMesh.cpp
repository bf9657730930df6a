#include "Engine/SkeletalMesh.h"


#include "UObject/UnrealType.h"

void USkeletalMesh::PostLoad()
{
	Super::PostLoad();
	RefSkeleton.EmptyIfMalformed(GetPathName());
}

void USkeletalMesh::AddSocket(USkeletalMeshSocket* InSocket)
{
	if (InSocket)
	{
		Sockets.Add(InSocket);
	}
}

TArray<USkeletalMeshSocket*> USkeletalMesh::GetActiveSocketList() const
{
	TArray<USkeletalMeshSocket*> Active;
	for (USkeletalMeshSocket* Socket : Sockets)
	{
		if (Socket)
		{
			Active.Add(Socket);
		}
	}
	if (!Skeleton)
	{
		return Active;
	}
	const int32 MeshOnly = Active.Num();
	for (USkeletalMeshSocket* Socket : Skeleton->Sockets)
	{
		bool bHidden = false;
		for (int32 Index = 0; Socket && Index < MeshOnly; ++Index)
		{
			bHidden |= Active[Index]->SocketName == Socket->SocketName;
		}
		if (Socket && !bHidden)
		{
			Active.Add(Socket);
		}
	}
	return Active;
}

void USkeletalMesh::RebuildSocketMap()
{
	SocketMap.Empty();
	for (USkeletalMeshSocket* Socket : GetActiveSocketList())
	{
		if (!Socket->SocketName.IsNone() && !SocketMap.Contains(Socket->SocketName))
		{
			SocketMap.Add(Socket->SocketName, Socket);
		}
	}
	bSocketMapBuilt = true;
}

USkeletalMeshSocket* USkeletalMesh::FindSocket(FName InSocketName) const
{
	if (InSocketName.IsNone())
	{
		return nullptr;
	}
	if (bSocketMapBuilt)
	{
		const TWeakObjectPtr<USkeletalMeshSocket>* Found = SocketMap.Find(InSocketName);
		return Found ? Found->Get() : nullptr;
	}
	for (USkeletalMeshSocket* Socket : GetActiveSocketList())
	{
		if (Socket->SocketName == InSocketName)
		{
			return Socket;
		}
	}
	return nullptr;
}

void USkeletalMesh::SetLODImportedData(int32 LodIndex, const FSkeletalMeshImportData& Data)
{
	checkf(LodIndex >= 0, TEXT("USkeletalMesh::SetLODImportedData may only be called with a LOD index of at least 0"));
	if (LodIndex >= LODImportData.Num())
	{
		LODImportData.SetNum(LodIndex + 1);
	}
	LODImportData[LodIndex] = Data;
}

void USkeletalMesh::LoadLODImportedData(int32 LodIndex, FSkeletalMeshImportData& OutData) const
{
	OutData = LODImportData.IsValidIndex(LodIndex) ? LODImportData[LodIndex] : FSkeletalMeshImportData();
}
