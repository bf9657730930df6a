#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

class ULevel;
class UWorld;

// Keeps a map's sub-levels in its world while its scene is captured or validated, so that the
// actors of its streaming levels take part whether or not the map was opened with them: the
// constructor has the world load its streaming levels into its level list; the destructor takes
// out exactly the levels the constructor added. Levels in the list before the scope stay after it.
class FQuorvelStreamingLevelLoadScope
{
public:
	explicit FQuorvelStreamingLevelLoadScope(UWorld* World);
	~FQuorvelStreamingLevelLoadScope();
	FQuorvelStreamingLevelLoadScope(const FQuorvelStreamingLevelLoadScope&) = delete;
	FQuorvelStreamingLevelLoadScope& operator=(const FQuorvelStreamingLevelLoadScope&) = delete;

private:
	TWeakObjectPtr<UWorld> World;
	TArray<TWeakObjectPtr<ULevel>> Added;
};
