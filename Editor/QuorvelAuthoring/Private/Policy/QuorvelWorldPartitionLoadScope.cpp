/*
 * Pins unloaded actors by raising hard reference counts on their descriptors, and records each
 * handle so that the destructor can undo it.
 */
#include "Policy/QuorvelWorldPartitionLoadScope.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "WorldPartition/WorldPartition.h"

FQuorvelWorldPartitionLoadScope::FQuorvelWorldPartitionLoadScope(UWorld* World)
{
	UWorldPartition* Partition = World ? World->GetWorldPartition() : nullptr;
	if (Partition == nullptr)
	{
		return;
	}
	if (!Partition->IsInitialized())
	{
		Partition->Initialize(World, FTransform::Identity);
		InitializedPartition = Partition;
	}
	for (UWorldPartition::TIterator<AActor> It(Partition); It; ++It)
	{
		if (It->IsLoaded(true))
		{
			continue;
		}
		FReference& Reference = References.Add_GetRef(FReference{Partition, FWorldPartitionHandle(Partition, It->GetGuid())});
		if (Reference.Partition.IsValid() && Reference.Handle.IsValid())
		{
			Reference.Handle->IncHardRefCount();
		}
	}
}

FQuorvelWorldPartitionLoadScope::~FQuorvelWorldPartitionLoadScope()
{
	for (FReference& Reference : References)
	{
		// The partition or a descriptor may have gone away during the scope, so both are tested
		// again; the count test keeps it from dropping below zero.
		if (Reference.Partition.IsValid() && Reference.Handle.IsValid() && Reference.Handle->GetHardRefCount() > 0)
		{
			Reference.Handle->DecHardRefCount();
		}
	}
	// Drops the handles while the partition they point into is still initialised.
	References.Empty();
	if (UWorldPartition* Partition = InitializedPartition.Get())
	{
		Partition->Uninitialize();
	}
}
