#include "Policy/QuorvelStreamingLevelLoadScope.h"

#include "Engine/Level.h"
#include "Engine/World.h"

FQuorvelStreamingLevelLoadScope::FQuorvelStreamingLevelLoadScope(UWorld* InWorld)
	: World(InWorld)
{
	if (InWorld == nullptr || InWorld->GetStreamingLevels().IsEmpty())
	{
		return;
	}
	const TArray<ULevel*> Before = InWorld->GetLevels();
	InWorld->FlushLevelStreaming();
	for (ULevel* Level : InWorld->GetLevels())
	{
		if (!Before.Contains(Level))
		{
			Added.Add(Level);
		}
	}
}

FQuorvelStreamingLevelLoadScope::~FQuorvelStreamingLevelLoadScope()
{
	UWorld* Current = World.Get();
	if (Current == nullptr)
	{
		return;
	}
	for (const TWeakObjectPtr<ULevel>& Level : Added)
	{
		if (ULevel* Resident = Level.Get())
		{
			Current->RemoveFromWorld(Resident);
		}
	}
}
