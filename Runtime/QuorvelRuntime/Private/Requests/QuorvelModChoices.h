#pragma once

#include "CoreMinimal.h"

class FQuorvelStartupDriver;
class FQuorvelStopping;
class FQuorvelSubsystemStatus;
class FQuorvelUserSettings;
class UQuorvelSubsystem;
struct FQuorvelModRegistry;
struct FQuorvelMountedMods;
struct FQuorvelPreparationItem;
struct FQuorvelPreparedPackage;
struct FQuorvelStartupDriverState;

// What the player chose for a Mod.
enum class EQuorvelModChoice : uint8
{
	Enable,
	Disable,
};

// What the player's requests ask of the subsystem that owns them.
struct FQuorvelModChoiceCalls
{
	// Tells the subsystem's listeners that the Mods changed.
	TFunction<void()> Notify;
	// True while the current world is one where Mods may change at once.
	TFunction<bool()> IsSafeMenuWorld;
};

// The player's enable and disable requests of one Mod subsystem: a request is accepted or refused
// at once, the packages it enables are verified on a pool thread and the change is applied on the
// game thread, with the Mods it affects (dependencies when enabling, dependents when disabling).
// One request runs at a time; a request whose subsystem is gone by then is dropped. Works on the
// subsystem's status, registry, start-up state, mounted Mods and settings file, stops and loads
// through its stopping and start-up driver, and broadcasts on the owner's public events.
class FQuorvelModChoices
{
public:
	FQuorvelModChoices(UQuorvelSubsystem& InOwner, FQuorvelSubsystemStatus& InStatus, FQuorvelModRegistry& InRegistry, FQuorvelStartupDriverState& InStartup,
		FQuorvelMountedMods& InMounted, FQuorvelUserSettings& InUserSettings, FQuorvelStopping& InStopping, FQuorvelStartupDriver& InStartupDriver,
		FQuorvelModChoiceCalls InCalls)
		: Owner(InOwner)
		, Status(InStatus)
		, Registry(InRegistry)
		, Startup(InStartup)
		, Mounted(InMounted)
		, UserSettings(InUserSettings)
		, Stopping(InStopping)
		, StartupDriver(InStartupDriver)
		, Calls(MoveTemp(InCalls))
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

private:
	// A Mod that failed after it was mounted still holds its content. Before it is enabled again it
	// is stopped, so that it is mounted, listed and started once. Returns the ids whose content
	// could not be released: they stay Failed with the stop's text and need a restart.
	TSet<FString> StopFailedMounts(const TArray<FString>& Affected);

	UQuorvelSubsystem& Owner;
	FQuorvelSubsystemStatus& Status;
	FQuorvelModRegistry& Registry;
	FQuorvelStartupDriverState& Startup;
	FQuorvelMountedMods& Mounted;
	FQuorvelUserSettings& UserSettings;
	FQuorvelStopping& Stopping;
	FQuorvelStartupDriver& StartupDriver;
	FQuorvelModChoiceCalls Calls;
};
