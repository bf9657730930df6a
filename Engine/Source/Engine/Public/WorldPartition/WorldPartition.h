#pragma once

#include "CoreMinimal.h"
#include "Math/Transform.h"
#include "Templates/UniquePtr.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "WorldPartition/WorldPartitionActorDesc.h"
#include "WorldPartition.generated.h"

class AActor;
class AWorldSettings;
class UWorld;

// The partition of a World Partition map: it lives in the map's world settings, and once
// initialised it holds a descriptor for every actor saved in the map's external actors folder
// (read from the packages' tags; nothing is loaded). Actors are loaded and unloaded through the
// descriptors' hard reference counts. Streaming cells and runtime generation are not modelled.
UCLASS()
class ENGINE_API UWorldPartition : public UObject
{
	GENERATED_BODY()

public:
	// The partition of the settings' world: the existing one, or a new one (outer: the settings)
	// with the persistent level switched to external actors.
	static UWorldPartition* CreateOrRepairWorldPartition(AWorldSettings* WorldSettings);

	// Reads the descriptors of the world's persistent level from disk. A second call does nothing.
	void Initialize(UWorld* InWorld, const FTransform& InTransform);
	bool IsInitialized() const { return bInitialized; }
	// Drops the descriptors; loaded actors stay loaded.
	void Uninitialize();

	UWorld* GetWorld() const override;
	FWorldPartitionActorDesc* GetActorDesc(const FGuid& Guid) const;
	int32 GetActorDescCount() const { return ActorDescs.Num(); }

	// The descriptors whose native class is ActorType or a subclass, in the order the files were
	// found (sorted by package name).
	template <typename ActorType = AActor>
	class TIterator
	{
	public:
		explicit TIterator(UWorldPartition* Partition)
		{
			for (const TUniquePtr<FWorldPartitionActorDesc>& Desc : Partition->ActorDescs)
			{
				if (Desc->GetActorNativeClass() && Desc->GetActorNativeClass()->IsChildOf(ActorType::StaticClass()))
				{
					Descs.Add(Desc.Get());
				}
			}
		}
		explicit operator bool() const { return Index < Descs.Num(); }
		TIterator& operator++()
		{
			++Index;
			return *this;
		}
		FWorldPartitionActorDesc* operator*() const { return Descs[Index]; }
		FWorldPartitionActorDesc* operator->() const { return Descs[Index]; }

	private:
		TArray<FWorldPartitionActorDesc*> Descs;
		int32 Index = 0;
	};

private:
	UWorld* World = nullptr;
	bool bInitialized = false;
	TArray<TUniquePtr<FWorldPartitionActorDesc>> ActorDescs;
};

#include "GameFramework/Actor.h"
