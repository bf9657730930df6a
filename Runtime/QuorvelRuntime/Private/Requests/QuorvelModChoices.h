#pragma once

#include "CoreMinimal.h"

class UQuorvelSubsystem;
struct FQuorvelPreparationItem;
struct FQuorvelPreparedPackage;

// What the player chose for a Mod.
enum class EQuorvelModChoice : uint8
{
	Enable,
	Disable,
};

// The player's enable and disable requests of one Mod subsystem: a request is accepted or refused
// at once, the packages it enables are verified on a pool thread and the change is applied on the
// game thread, with the Mods it affects (dependencies when enabling, dependents when disabling).
// One request runs at a time; a request whose subsystem is gone by then is dropped.
class FQuorvelModChoices
{
public:
	explicit FQuorvelModChoices(UQuorvelSubsystem& InOwner)
		: Owner(InOwner)
	{
	}

	// Accepts the request (true) when the subsystem is Ready in the safe menu, the Mod is
	// installed and not pending removal and no request runs; otherwise false with the text in the
	// subsystem's last error. The change completes later (Complete).
	bool Request(const FString& ModId, EQuorvelModChoice Choice);
	// The end of an accepted request on the game thread: the verified packages are checked against
	// the Contract and taken, the change is made, and the completion is broadcast.
	void Complete(const FString& ModId, EQuorvelModChoice Choice, const TMap<FString, FQuorvelPreparedPackage>& Results, FString Message);

	// The packages an enable request verifies: the Mod and the dependencies it needs, dependencies
	// first, leaving out the loaded ones and the workspace Mod. Visited holds the ids already walked.
	void CollectEnableWork(const FString& ModId, TSet<FString>& Visited, TArray<FQuorvelPreparationItem>& OutWork) const;
	// The Mods a change affects, in the order they change: dependencies first when enabling
	// (false with the text when one is missing or its version does not match), dependents first
	// when disabling. Visited holds the ids already walked.
	bool CollectAffectedMods(const FString& ModId, EQuorvelModChoice Choice, TSet<FString>& Visited, TArray<FString>& OutAffected, FString& OutMessage) const;
	// Makes the change at once in the safe menu: the affected Mods' choices are saved, disabled
	// ones stop, enabled ones load and start. False with the text when any of it fails; on success
	// OutMessage lists the affected Mods, or the stop texts of those that need a restart.
	bool SetModEnabledNow(const FString& ModId, EQuorvelModChoice Choice, FString& OutMessage);

	// True from a request's acceptance until its completion; while it is, discovery, the Mod order
	// and session profiles refuse to change the Mod set.
	bool bRequestRunning = false;

private:
	// A Mod that failed after it was mounted still holds its content. Before it is enabled again it
	// is stopped, so that it is mounted, listed and started once. Returns the ids whose content
	// could not be released: they stay Failed with the stop's text and need a restart.
	TSet<FString> StopFailedMounts(const TArray<FString>& Affected);

	UQuorvelSubsystem& Owner;
};
