#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/WeakObjectPtr.h"
#include "WorldPartition/WorldPartition.h"
#include "WorldPartition/WorldPartitionActorDesc.h"

// A reference to an actor descriptor by its partition and GUID. It resolves only while the
// partition lives and still describes that actor; it changes no reference count by itself.
class FWorldPartitionHandle
{
public:
	FWorldPartitionHandle() = default;
	FWorldPartitionHandle(UWorldPartition* InContainer, const FGuid& InGuid)
		: Container(InContainer), Guid(InGuid)
	{
	}

	bool IsValid() const { return Get() != nullptr; }
	FWorldPartitionActorDesc* Get() const
	{
		UWorldPartition* Partition = Container.Get();
		return Partition ? Partition->GetActorDesc(Guid) : nullptr;
	}
	FWorldPartitionActorDesc* operator->() const { return Get(); }
	FWorldPartitionActorDesc& operator*() const { return *Get(); }
	const FGuid& GetGuid() const { return Guid; }

private:
	TWeakObjectPtr<UWorldPartition> Container;
	FGuid Guid;
};
