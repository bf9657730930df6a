#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

class AActor;
class UClass;
class UWorldPartition;

// What World Partition knows of one actor saved in a package of its own, read from the package's
// tags without loading it: the actor's identity, native class, path and package, and how many
// hard references keep it loaded.
//
// Choice of the stand-in: the hard reference count loads the actor when it rises from 0 to 1 and
// the actor is not loaded, and unloads it when it falls back to 0 (it leaves its level, it and its
// package are marked as garbage and renamed out of the way, so a later load reads the file
// again). An actor loaded by other means with no hard reference stays loaded.
class ENGINE_API FWorldPartitionActorDesc
{
public:
	FWorldPartitionActorDesc(UWorldPartition* InContainer, const FGuid& InGuid, UClass* InNativeClass, FName InActorPath, FName InActorPackage)
		: Container(InContainer), Guid(InGuid), NativeClass(InNativeClass), ActorPath(InActorPath), ActorPackage(InActorPackage)
	{
	}

	const FGuid& GetGuid() const { return Guid; }
	// The actor's first native class; null when the tag names no known class.
	UClass* GetActorNativeClass() const { return NativeClass; }
	FName GetActorPath() const { return ActorPath; }
	FName GetActorPackage() const { return ActorPackage; }
	UWorldPartition* GetContainer() const { return Container; }

	// The actor when it is in memory; a pending-kill one only when asked for.
	AActor* GetActor(bool bEvenIfPendingKill = true) const;
	bool IsLoaded(bool bEvenIfPendingKill = false) const { return GetActor(bEvenIfPendingKill) != nullptr; }

	uint32 GetHardRefCount() const { return HardRefCount; }
	// Returns the new count.
	uint32 IncHardRefCount();
	uint32 DecHardRefCount();

	// Loads the actor's package (the map's package first); the actor joins its level.
	AActor* Load() const;
	// Takes the loaded actor out of memory as described above.
	void Unload();

private:
	UWorldPartition* Container;
	FGuid Guid;
	UClass* NativeClass;
	FName ActorPath;
	FName ActorPackage;
	uint32 HardRefCount = 0;
};
