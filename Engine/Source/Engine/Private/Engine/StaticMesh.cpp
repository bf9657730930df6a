#include "Engine/StaticMesh.h"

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
