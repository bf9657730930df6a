#pragma once

#include "CoreMinimal.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectPtr.h"

class UQuorvelContract;
struct FSoftObjectPath;

// What a Mod subsystem as a whole stands on: the Contract it checks Mods against, the coded text of
// its last failure and whether its teardown began. Owned by the subsystem and read and written by
// its collaborators; it holds the Contract for the collector. Game thread only.
class FQuorvelSubsystemStatus : public FGCObject
{
public:
	// Takes the Contract that Asset names: none when the path is null, names nothing or names
	// something else, and then the last error says so; otherwise the last error is left alone.
	void LoadContract(const FSoftObjectPath& Asset);

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("Quorvel subsystem status"); }

	// Null without a Contract, and once teardown let it go.
	TObjectPtr<UQuorvelContract> Contract = nullptr;
	// The coded text of the last failure; a retry of the start-up empties it.
	FString LastError;
	// Teardown began: nothing is broadcast or published any more, and nothing new starts.
	bool bDeinitializing = false;
	// A player's enable or disable request runs, from its acceptance until its completion:
	// discovery, the Mod order, imports and session profiles refuse to change the Mod set meanwhile.
	bool bModChoiceRunning = false;
};
