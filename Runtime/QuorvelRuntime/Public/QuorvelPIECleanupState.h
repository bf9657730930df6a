#pragma once

#include "CoreMinimal.h"
#include "QuorvelManifest.h"
#include "QuorvelSubsystem.h"
#include "UObject/GarbageCollection.h"

// The named contributions (sockets, slots and slot groups, name maps) of one play-in-editor run's
// Mods, taken from its Mod subsystem so that the editor can release them after the run, once
// nothing in the editor uses them any more. It holds the changed assets and name maps for the
// collector until they are released, and holds no mounts.
class QUORVELRUNTIME_API FQuorvelPIECleanupState : public FGCObject
{
public:
	FQuorvelPIECleanupState() = default;
	FQuorvelPIECleanupState(const FQuorvelPIECleanupState&) = default;
	FQuorvelPIECleanupState(FQuorvelPIECleanupState&&) = default;
	~FQuorvelPIECleanupState() override = default;

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override;

	// Removes what no longer is in use, Mod by Mod; appends the namespace of each Mod whose
	// contributions remain to OutRemaining (never cleared here). True when nothing remains. Game
	// thread only.
	bool Cleanup(TArray<FString>& OutRemaining);

	// The manifest of every Mod the subsystem had a record for; a Mod leaves once its
	// contributions are removed.
	TMap<FString, FQuorvelManifest> Records;
	// Copies of the subsystem's bookkeeping.
	FQuorvelNamedContributions Named;
};
