#pragma once

#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelStartupDriver.h"
#include "Patches/QuorvelContentPatchOwner.h"

// Reaches the Mod subsystem's private state and operations from tests.
struct FQuorvelSubsystemTestAccess
{
	using S = UQuorvelSubsystem;

	// Collaborators.
	static FQuorvelModRegistry& Registry(S& Sub) { return Sub.Registry; }
	static FQuorvelStartupDriverState& Startup(S& Sub) { return Sub.Startup; }
	static FQuorvelStartupDriver& StartupDriver(S& Sub) { return *Sub.StartupDriver; }
	static FQuorvelContentPatches& ContentPatches(S& Sub) { return *Sub.ContentPatches; }
	static FQuorvelMountedMods& Mounted(S& Sub) { return Sub.Mounted; }
	static FQuorvelWorldScopes& WorldScopes(S& Sub) { return Sub.WorldScopes; }
	static FQuorvelSessionProfileState& SessionProfile(S& Sub) { return Sub.SessionProfile; }

	// The Contract the subsystem checks Mods against; tests may edit it.
	static UQuorvelContract* Contract(const S& Sub) { return Sub.Contract; }

	// Puts the subsystem in a state it otherwise reaches only through a whole start-up, request or
	// teardown.
	static void SetContract(S& Sub, UQuorvelContract* Contract) { Sub.Contract = Contract; }
	static void SetLastError(S& Sub, const FString& Text) { Sub.LastError = Text; }
	static void SetDeinitializing(S& Sub, bool bDeinitializing) { Sub.bDeinitializing = bDeinitializing; }
	static void SetEnableRequestRunning(S& Sub, bool bRunning) { Sub.bEnableRequestRunning = bRunning; }
	static bool IsEnableRequestRunning(const S& Sub) { return Sub.bEnableRequestRunning; }
	static bool IsDeinitializing(const S& Sub) { return Sub.bDeinitializing; }

	// Operations.
	static void Notify(S& Sub) { Sub.Notify(); }
	static void PublishStartupProgress(S& Sub) { Sub.PublishStartupProgress(); }
	static bool IsSafeMenuWorld(const S& Sub) { return Sub.IsSafeMenuWorld(); }
	static bool DiscoverModMetadata(S& Sub) { return Sub.DiscoverModMetadata(); }
	static bool ApplyMapOverrides(S& Sub, const TArray<FString>& LoadOrder) { return Sub.ApplyMapOverrides(LoadOrder); }
	static bool LoadUserSettings(S& Sub) { return Sub.LoadUserSettings(); }
	static bool SaveUserSettings(S& Sub) { return Sub.SaveUserSettings(); }
	static void ProcessPendingRemovals(S& Sub) { Sub.ProcessPendingRemovals(); }
	static bool StopMods(S& Sub, const TArray<FString>& ModIds, TMap<FString, FString>& OutErrors) { return Sub.StopMods(ModIds, OutErrors); }
	static bool SetModEnabledNow(S& Sub, const FString& ModId, bool bEnabled, FString& OutMessage) { return Sub.SetModEnabledNow(ModId, bEnabled, OutMessage); }
	static bool StopOneMod(S& Sub, const FString& ModId, FString& OutError) { return Sub.StopOneMod(ModId, OutError); }
};
