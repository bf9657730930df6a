#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"
#include "WorldPartition/WorldPartitionHandle.h"

class UWorld;
class UWorldPartition;

// Keeps every actor of a World Partition map loaded while its scene is captured or validated: the
// constructor takes a hard reference on each actor descriptor whose actor is not loaded (pending
// kill counts as loaded), initialising the partition first when it is not; the destructor gives
// back exactly those references and uninitialises only a partition it initialised. Actors loaded
// before the scope stay loaded after it. A world without a partition makes an empty scope.
class FQuorvelWorldPartitionLoadScope
{
public:
	explicit FQuorvelWorldPartitionLoadScope(UWorld* World);
	~FQuorvelWorldPartitionLoadScope();
	FQuorvelWorldPartitionLoadScope(const FQuorvelWorldPartitionLoadScope&) = delete;
	FQuorvelWorldPartitionLoadScope& operator=(const FQuorvelWorldPartitionLoadScope&) = delete;

	// How many descriptors the scope holds a reference on.
	int32 NumLoadedByScope() const { return References.Num(); }

private:
	struct FReference
	{
		TWeakObjectPtr<UWorldPartition> Partition;
		FWorldPartitionHandle Handle;
	};
	TArray<FReference> References;
	TWeakObjectPtr<UWorldPartition> InitializedPartition;
};
