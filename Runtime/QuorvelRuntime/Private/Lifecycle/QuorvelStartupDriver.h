#pragma once

#include "CoreMinimal.h"
#include "Lifecycle/QuorvelStartup.h"

class FQuorvelContentPatches;
class FQuorvelSubsystemStatus;
class UQuorvelSubsystem;
struct FQuorvelModRecord;
struct FQuorvelModRegistry;
struct FQuorvelMountedMods;
struct FQuorvelPreparationState;
struct FQuorvelStartupDriverState;
struct FQuorvelTypeInfo;

// What the start-up driver asks of the subsystem that owns it.
struct FQuorvelStartupCalls
{
	// Publishes the start-up progress to the subsystem's listeners.
	TFunction<void()> PublishProgress;
	// Takes back what the patch passes installed for a Mod that failed.
	TFunction<void(const FString& ModId)> RollbackFailedContributions;
	// Claims the Mod set of the process for the load order; false with the text when another game
	// instance runs a different one.
	TFunction<bool(const TArray<FString>& LoadOrder, FString& OutError)> ClaimProcessProfile;
};

// The start-up driver of one Mod subsystem: the ticks of a start-up (taking what the preparation
// task verified, mounting one Mod per tick, then the content patches and Ready) and the loader that
// mounts the Mods of the load order, with one function per kind of Mod. Its state is the
// subsystem's start-up state (preparation, ticker, progress, held world); it works on the
// subsystem's status, registry, mounted Mods and content patches, and broadcasts on the owner's
// public events. Game thread only.
class FQuorvelStartupDriver
{
public:
	FQuorvelStartupDriver(UQuorvelSubsystem& InOwner, FQuorvelStartupDriverState& InStartup, FQuorvelSubsystemStatus& InStatus,
		FQuorvelModRegistry& InRegistry, FQuorvelMountedMods& InMounted, FQuorvelContentPatches& InContentPatches, FQuorvelStartupCalls InCalls)
		: Owner(InOwner)
		, Startup(InStartup)
		, Status(InStatus)
		, Registry(InRegistry)
		, Mounted(InMounted)
		, ContentPatches(InContentPatches)
		, Calls(MoveTemp(InCalls))
	{
	}

	// One tick of the start-up in flight: true while it goes on, false when there is none or it
	// ended (cancelled, or Ready), which removes the ticker.
	bool Tick(float DeltaTime);

	// Mounts the Mods of the load order that are not loaded yet, at most MaxMounts of them. With
	// MountAndApplyPatches, once every Mod was attempted, the content patches are validated and
	// applied and the Mods that failed are rolled back. bOutFinished (when given) becomes true once
	// every Mod was attempted. False when a Mod failed or nothing could start: the subsystem is
	// shutting down, has no Contract, or its Mod set differs from another game instance's.
	bool LoadSelectedMods(int32 MaxMounts, bool* bOutFinished, EQuorvelLoadStep Step);
	// Readiness becomes Ready, listing every failed Mod and refused package, and the held world
	// begins play (or the current one is activated).
	void BecomeReady();

private:
	// The prepared packages go into the registry once; each refused one becomes Failed with its reason.
	void TakePreparedPackages(FQuorvelPreparationState& State);
	// The mounting progress: of the enabled Mods, those loaded or failed.
	void CountMountedMods();
	// A Mod whose dependency failed to mount in an earlier call fails for that reason, and so does
	// the whole chain above it; false when any did.
	bool FailDependentsOfFailedMounts();

	// One Mod of the load order: its checks, then the mount its kind needs. On failure OutError
	// holds the reason and nothing of the Mod stays mounted.
	bool LoadMod(const FString& Id, FQuorvelModRecord& Record, const FQuorvelModLoadContext& Context, FString& OutError);
	bool LoadTranslationOnlyMod(const FQuorvelModRecord& Record, FString& OutError) const;
	bool LoadSourceMod(const FString& Id, FQuorvelModRecord& Record, const TArray<FString>& AuthoredNames, TArray<FQuorvelTypeInfo>& InOutTypes,
		FString& OutError);
	bool LoadRuntimeMod(const FString& Id, FQuorvelModRecord& Record, const FQuorvelModLoadContext& Context, FString& OutError);

	UQuorvelSubsystem& Owner;
	FQuorvelStartupDriverState& Startup;
	FQuorvelSubsystemStatus& Status;
	FQuorvelModRegistry& Registry;
	FQuorvelMountedMods& Mounted;
	FQuorvelContentPatches& ContentPatches;
	FQuorvelStartupCalls Calls;
};
