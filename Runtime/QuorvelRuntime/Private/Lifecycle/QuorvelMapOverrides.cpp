/*
 * Mounts map Paks Mod by Mod along the load order and records in MapOverrideOwners which Mod holds
 * each game package. Claims are made while the loop runs, so the earlier Mod wins a package family
 * and a later one skips that group without failing. The first error of a Mod ends its groups and
 * starts the removal of its override Paks, then the loop goes on. A Mod that fails here also fails
 * its dependents further down the list, so dependencies must come first in LoadOrder.
 */
#include "Lifecycle/QuorvelMapOverrides.h"

#include "QuorvelLog.h"
#include "Lifecycle/QuorvelLifecycleMessages.h"
#include "Lifecycle/QuorvelPakBackend.h"
#include "QuorvelSubsystem.h"

#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"

namespace
{
	// Map override groups exist from this manifest format on.
	constexpr int32 FirstMapOverrideFormat = 8;
	// A Mod's override and map Paks mount with this order minus its position in the load order.
	constexpr int32 OverridePakOrderBase = 1512;

	int32 IndexIgnoringCase(const TArray<FString>& Ids, const FString& Id)
	{
		for (int32 Index = 0; Index < Ids.Num(); ++Index)
		{
			if (Ids[Index].Equals(Id, ESearchCase::IgnoreCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
}

bool ApplyMapOverrides(FQuorvelModRegistry& Registry, FQuorvelMountedMods& Mounted, const TArray<FString>& LoadOrder)
{
	check(IsInGameThread());
	bool bAllOk = true;
	for (const FString& ModId : LoadOrder)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(ModId);
		if (!Record || !Record->Info.bEnabled || Record->Info.State == EQuorvelState::Failed || Record->Manifest.FormatVersion < FirstMapOverrideFormat)
		{
			continue;
		}
		const FQuorvelManifest& Manifest = Record->Manifest;

		FString Error;
		// A dependency with no record is passed over here. If several have failed, the text names
		// the last one visited. The error is set before any group is mounted, so the group loop
		// stops at once.
		for (const TPair<FString, FString>& Dependency : Manifest.Dependencies)
		{
			const FQuorvelModRecord* Required = Registry.Records.Find(Dependency.Key);
			if (Required && Required->Info.State == EQuorvelState::Failed)
			{
				Error = QuorvelLifecycleMessages::MapDependencyFailed + Dependency.Key;
			}
		}

		for (const FQuorvelMapOverrideGroup& Group : Manifest.MapOverrideGroups)
		{
			if (!Error.IsEmpty())
			{
				break;
			}
			if (Mounted.IsMapOwnedByAnother(Group.Packages, ModId))
			{
				UE_LOG(LogQuorvel, Display, TEXT("Map group skipped for %s: %s (an earlier valid Mod owns this family)"), *ModId, *Group.MapPath);
				continue;
			}
			const FQuorvelPayload* Payload = Manifest.Files.FindByPredicate(
				[&Group](const FQuorvelPayload& File) { return File.Path.Equals(Group.PayloadPath, ESearchCase::IgnoreCase); });
			if (!Payload)
			{
				Error = QuorvelLifecycleMessages::MapPakUnavailable + Group.PayloadPath;
				break;
			}
			// The Pak layer prefers the higher order, so earlier Mods win: position 0 gives 1512,
			// position 3 gives 1509.
			const int32 PakOrder = OverridePakOrderBase - IndexIgnoringCase(LoadOrder, ModId);
			FString MountError;
			if (!MountOverridePak(Record->ContentDir / Group.PayloadPath, Manifest.PluginName, Payload->Sha256, Group.Packages, PakOrder, MountError, Group.MapPath))
			{
				Error = MountError.IsEmpty() ? QuorvelLifecycleMessages::MapPakUnavailable + Group.PayloadPath : MountError;
				break;
			}
			for (const FString& Package : Group.Packages)
			{
				// Claimed only after the mount succeeded, so a failed group reserves nothing.
				Mounted.MapOverrideOwners.Add(Package, ModId);
			}
		}

		if (Error.IsEmpty())
		{
			continue;
		}
		FString UnmountError;
		const bool bUnmounted = UnmountOverridePaks(Manifest.PluginName, Manifest.OverridePackages, UnmountError);
		if (bUnmounted)
		{
			// Every override Pak of the Mod is gone now, so none of the families it owns (claimed in
			// this call or in an earlier load) stays reserved for it.
			Mounted.ReleaseMaps(ModId);
		}
		Record->Info.State = EQuorvelState::Failed;
		Record->Info.Error = Error;
		if (!bUnmounted)
		{
			// The Paks are still mounted, so the Mod also keeps its claims and later Mods go on
			// skipping those families.
			Record->Info.bRestartRequired = true;
		}
		bAllOk = false;
		UE_LOG(LogQuorvel, Error, TEXT("Map group rejected for %s: %s"), *ModId, *Error);
	}
	return bAllOk;
}
