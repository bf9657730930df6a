#pragma once

#include "CoreMinimal.h"

class UObject;
class USkeletalMesh;
class USkeletalMeshSocket;
class USkeleton;
class UStaticMesh;
class UStaticMeshSocket;

// The edits the mesh and skeleton editors make to sockets and animation slots. Each asks its
// editor slot first and changes nothing when refused: adding a socket asks SocketAddition with
// the asset; renaming or removing one asks SocketChange; a slot or slot-group edit asks
// SlotChange with the name it changes and whether that is a group (the last argument is always
// false). Each edit is one transaction.
struct UNREALED_API FSocketAndSlotEditor
{
	// A new socket, outer the asset; null when the name is none or already a socket of the asset
	// (a skeletal mesh's own sockets), or when refused.
	static USkeletalMeshSocket* AddSocket(USkeleton* Skeleton, FName SocketName, FName BoneName);
	static USkeletalMeshSocket* AddSocket(USkeletalMesh* Mesh, FName SocketName, FName BoneName);
	static UStaticMeshSocket* AddSocket(UStaticMesh* Mesh, FName SocketName);
	// Socket must be one of the asset's own sockets (a skeleton's, a skeletal mesh's own or a
	// static mesh's); false otherwise, for a name none or taken, or when refused.
	static bool RenameSocket(UObject* Asset, UObject* Socket, FName NewName);
	static bool RemoveSocket(UObject* Asset, UObject* Socket);

	// False for a group that exists, or when refused.
	static bool AddSlotGroup(USkeleton* Skeleton, FName GroupName);
	// Puts the slot in the group, moving it out of any other and making the group when new (the
	// group is asked for too then). False when it is there already, or when refused.
	static bool SetSlotGroup(USkeleton* Skeleton, FName SlotName, FName GroupName);
	// False for a slot or group the skeleton does not have, or when refused.
	static bool RemoveSlot(USkeleton* Skeleton, FName SlotName);
	static bool RemoveSlotGroup(USkeleton* Skeleton, FName GroupName);
};
