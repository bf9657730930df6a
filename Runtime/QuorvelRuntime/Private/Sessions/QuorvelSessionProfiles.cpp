/*
 * Swaps the registry between the player's Mods and a server's prepared set, and lists the running
 * Mods as sources for a session. ApplyPreparedSessionProfile makes its own refusals first, then
 * puts the player's registry aside and either keeps a matching running set or hands over to
 * MountSessionSet. A failed mount leaves the session profile active, so RestoreLocalProfile is the
 * way back after a failure as well as after a session. The mounted list decides in both directions
 * whether a swap in place is possible or a restart has to be asked for.
 */
#include "QuorvelSubsystem.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"
#include "Requests/QuorvelModChoices.h"

#include "QuorvelSessionTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelLocalization.h"
#include "Lifecycle/QuorvelDiscovery.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Sessions/QuorvelSessionProfileMessages.h"

#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"
#include "Misc/Paths.h"

// Session profiles: while a server's Mod set is in effect the player's own registry is put aside,
// and comes back when the player leaves the session. Sets switch in place only while nothing is
// mounted, or when the running set already is the server's.

namespace Messages = QuorvelSessionProfileMessages;

namespace
{
	// Position counts as well as content: {a, b} and {B, A} differ, while {a, b} and {A, B} are
	// the same. Two empty lists are equal.
	bool SameIds(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < A.Num(); ++Index)
		{
			if (!A[Index].Equals(B[Index], ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}

	bool IsLoaded(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	// The server's order of the set; a Mod repeated by id or GUID, of an older format or not
	// compatible with the Contract refuses the whole set.
	bool ReadServerOrder(const TArray<FQuorvelPreparedSessionMod>& Mods, const UQuorvelContract* Contract, TArray<FString>& OutServerOrder, FString& OutError)
	{
		TArray<FGuid> Guids;
		for (const FQuorvelPreparedSessionMod& Mod : Mods)
		{
			const FQuorvelManifest& Manifest = Mod.Manifest;
			const bool bRepeated = OutServerOrder.ContainsByPredicate([&Manifest](const FString& Id) { return Id.Equals(Manifest.Id, ESearchCase::IgnoreCase); })
				|| Guids.Contains(Manifest.Guid);
			// The compatibility check comes last and is skipped for a wrong format or a repeat.
			// OutError is then still empty and gets the general text below, while a failed
			// compatibility check can supply its own.
			if (!FQuorvelManifest::IsSessionFormat(Manifest.FormatVersion) || bRepeated || !Manifest.CheckCompatibility(Contract, OutError))
			{
				if (OutError.IsEmpty())
				{
					OutError = Messages::BadMod;
				}
				return false;
			}
			OutServerOrder.Add(Manifest.Id);
			Guids.Add(Manifest.Guid);
		}
		return true;
	}

	// True when the mounted Mods are the set's, in its order, from the same packages.
	bool IsSetRunning(const TArray<FString>& ServerOrder, const TArray<FQuorvelPreparedSessionMod>& Mods, const FQuorvelModRegistry& Registry,
		const TArray<FString>& MountedModIds)
	{
		bool bRunning = SameIds(ServerOrder, MountedModIds);
		for (int32 Index = 0; bRunning && Index < ServerOrder.Num(); ++Index)
		{
			const FQuorvelModRecord* Record = Registry.Records.Find(ServerOrder[Index]);
			// Mods[Index] belongs to ServerOrder[Index] because ReadServerOrder adds one id per
			// Mod in the same sequence. Comparing the package hash catches a Mod with the same id
			// but other contents.
			bRunning = Record != nullptr && Record->ArchiveSha256.Equals(Mods[Index].PackageSha256, ESearchCase::IgnoreCase);
		}
		return bRunning;
	}

	// The Mods that are not the set's stay installed but disabled while the set runs.
	void DisableModsOutside(const TArray<FString>& ServerOrder, FQuorvelModRegistry& Registry)
	{
		for (TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
		{
			if (!ServerOrder.ContainsByPredicate([&Entry](const FString& Id) { return Id.Equals(Entry.Key, ESearchCase::IgnoreCase); }))
			{
				Entry.Value.Info.State = EQuorvelState::Disabled;
				Entry.Value.Info.bEnabled = false;
			}
		}
	}

	// One enabled record per prepared Mod, its verified cache as the runtime folder.
	void AddPreparedRecords(const TArray<FQuorvelPreparedSessionMod>& Mods, FQuorvelModRegistry& Registry, TMap<FString, FString>& OutRuntimeDirs)
	{
		for (const FQuorvelPreparedSessionMod& Mod : Mods)
		{
			// ReadServerOrder has already refused repeated ids, so this Add does not replace the
			// record of an earlier Mod in the set.
			FQuorvelModRecord& Record = Registry.Records.Add(Mod.Manifest.Id);
			Record.Manifest = Mod.Manifest;
			Record.ArchivePath = Mod.PackagePath;
			Record.ArchiveSha256 = Mod.PackageSha256;
			Record.ContentDir = Mod.VerifiedCacheDir;
			Record.RuntimeArchivePath = Mod.RuntimeArchivePath;
			Record.SourceRevision = Mod.SourceRevision;
			Record.Info.Id = Mod.Manifest.Id;
			Record.Info.Guid = Mod.Manifest.Guid;
			Record.Info.Name = Mod.Manifest.Name;
			Record.Info.Version = Mod.Manifest.Version;
			Record.Info.PluginName = Mod.Manifest.PluginName;
			Record.Info.FileName = FPaths::GetCleanFilename(Mod.PackagePath);
			Record.Info.State = EQuorvelState::Discovered;
			Record.Info.bEnabled = true;
			Record.Info.bHasSourceProject = true;
			Record.Info.bUsingSourceProject = true;
			OutRuntimeDirs.Add(Mod.Manifest.Id, Mod.VerifiedCacheDir);
		}
	}
}

bool UQuorvelSubsystem::ApplyPreparedSessionProfile(const FString& SetId, const TArray<FQuorvelPreparedSessionMod>& Mods, bool& bOutRestartRequired, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("ApplyPreparedSessionProfile may only be called on the game thread"));
	bOutRestartRequired = false;
	OutError.Empty();
	const int32 MaxMods = FMath::Clamp(GetDefault<UQuorvelSettings>()->MaxMods, 1, 512);
	// A set id is a SHA-256 in hexadecimal, hence 64 characters. An empty Mods array passes: a
	// server without Mods is a valid set.
	if (!HasContract() || Status->bModChoiceRunning || Startup->Preparation || SetId.Len() != 64 || Mods.Num() > MaxMods)
	{
		OutError = Messages::Busy;
		return false;
	}
	TArray<FString> ServerOrder;
	if (!ReadServerOrder(Mods, GetContract(), ServerOrder, OutError))
	{
		return false;
	}

	// For a server without Mods and a player with nothing mounted, both lists are empty and this
	// is true. The player's Mods are then only disabled and Ready is published without a mount.
	const bool bRunning = IsSetRunning(ServerOrder, Mods, Registry, Mounted.MountedModIds);
	if (!bRunning)
	{
		if (!CanChangeEffectiveProfile(OutError))
		{
			return false;
		}
		// Both refusals come before Enter, so the player's registry and any session already in
		// effect stay as they were.
		if (!Mounted.MountedModIds.IsEmpty())
		{
			bOutRestartRequired = true;
			OutError = Messages::LoadedPackages;
			return false;
		}
	}

	// Enter has to copy the registry before the next line replaces UserOrder; otherwise the
	// server's order would come back as the player's own.
	SessionProfile.Enter(SetId, Registry, Mounted.MountedModIds, Startup->Progress);
	Registry.UserOrder = ServerOrder;

	if (bRunning)
	{
		DisableModsOutside(ServerOrder, Registry);
		PublishSessionSetReady();
		return true;
	}
	return MountSessionSet(Mods, ServerOrder, bOutRestartRequired, OutError);
}

// Replaces the registry's contents with the prepared Mods and mounts them in this one call. The
// caller must have run Enter, because the records emptied here are otherwise lost.
bool UQuorvelSubsystem::MountSessionSet(const TArray<FQuorvelPreparedSessionMod>& Mods, const TArray<FString>& ServerOrder, bool& bOutRestartRequired, FString& OutError)
{
	QuorvelLocalization::RemoveOwner(this);
	Registry.Records.Empty();
	Registry.RejectedPackages.Empty();
	Mounted.ResetTypes(GetContract());
	Startup->PreparedRuntimeDirs.Empty();
	AddPreparedRecords(Mods, Registry, Startup->PreparedRuntimeDirs);

	TArray<FString> Order;
	// The order resolved from the registry's records must match the server's position by position.
	// This is checked before LoadSelectedMods, so a mismatch fails with nothing of the set
	// mounted.
	if (!Registry.ResolveLoadOrder(Order) || !SameIds(Order, ServerOrder))
	{
		OutError = Messages::OrderDiffers;
		Startup->Progress.State = EQuorvelReadiness::Failed;
		Startup->Progress.Message = OutError;
		PublishStartupProgress();
		return false;
	}
	Startup->Progress.State = EQuorvelReadiness::Applying;
	Startup->Progress.Message = Messages::Applying;
	PublishStartupProgress();

	bool bFinished = false;
	// Success needs three things: the driver reports no failure, it finished within this call, and
	// the mounted list equals the server's order. A partly mounted set therefore goes to
	// FailSessionSet.
	if (StartupDriver->LoadSelectedMods(QuorvelStartupLimits::MountsWhenApplying, &bFinished, EQuorvelLoadStep::MountAndApplyPatches) && bFinished
		&& SameIds(Mounted.MountedModIds, ServerOrder))
	{
		Startup->Progress.Message = Messages::Ready;
		PublishSessionSetReady();
		return true;
	}
	FailSessionSet(bOutRestartRequired, OutError);
	return false;
}

// Sets the state but not the message, which MountSessionSet fills in beforehand. While the
// subsystem is being deinitialised the ready delegates are left out, but progress and Notify still
// go out.
void UQuorvelSubsystem::PublishSessionSetReady()
{
	Startup->Progress.State = EQuorvelReadiness::Ready;
	PublishStartupProgress();
	if (!Status->bDeinitializing)
	{
		OnReady.Broadcast();
		OnReadyNative.Broadcast();
	}
	Notify();
}

void UQuorvelSubsystem::FailSessionSet(bool& bOutRestartRequired, FString& OutError)
{
	OutError = Messages::NotApplied + Status->LastError;
	// Taken once before the rollbacks, so that each record and the caller get the same answer
	// about a restart.
	const bool bAnyMounted = !Mounted.MountedModIds.IsEmpty();
	TArray<FString> Ids;
	// The loop runs over a copy of the keys, so RollbackFailedContributions is not called in the
	// middle of an iteration over the map.
	Registry.Records.GetKeys(Ids);
	for (const FString& Id : Ids)
	{
		RollbackFailedContributions(Id);
		FQuorvelModRecord& Record = Registry.Records[Id];
		Record.Info.State = EQuorvelState::Failed;
		Record.Info.Error = OutError;
		// The |= keeps a restart request that was already set on the record, even when nothing is
		// mounted now.
		Record.Info.bRestartRequired |= bAnyMounted;
	}
	Mounted.ResetTypes(GetContract());
	bOutRestartRequired = bAnyMounted;
	Startup->Progress.State = EQuorvelReadiness::Failed;
	Startup->Progress.Message = OutError;
	PublishStartupProgress();
	Notify();
}

// Leaves the server's set. True with no session active means there was nothing to do. False with
// bOutRestartRequired set means the session profile is still active, because the mounted packages
// are not the player's.
bool UQuorvelSubsystem::RestoreLocalProfile(bool& bOutRestartRequired, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("RestoreLocalProfile may only be called on the game thread"));
	bOutRestartRequired = false;
	OutError.Empty();
	if (!SessionProfile.bSessionProfileActive)
	{
		return true;
	}
	if (SessionProfile.KeepsLocalMounts(Registry, Mounted.MountedModIds))
	{
		// Ready means the server's set was running on the very mounts the player had, so handing
		// back the records is enough and nothing is loaded again.
		const bool bSessionSetRan = Startup->Progress.State == EQuorvelReadiness::Ready;
		const FQuorvelStartupProgress Before = SessionProfile.LocalProgress;
		SessionProfile.Restore(Registry, Mounted.MountedModIds, EQuorvelRestoredMods::KeepRunningState);
		if (bSessionSetRan)
		{
			Notify();
			return true;
		}
		// The server's set never ran (refused, or it failed to load): the player's profile comes
		// back Ready as it was, unless the Mods folder changed meanwhile; then it is read afresh.
		if (Before.State == EQuorvelReadiness::Ready && Discovery->IsFolderAsRead(Registry.Records, Registry.RejectedPackages))
		{
			// Restore does not write the subsystem's own progress, which still shows the failed or
			// refused set. It is put back here before BecomeReady.
			Startup->Progress = Before;
			StartupDriver->BecomeReady();
			Notify();
			return true;
		}
		return DiscoverMods();
	}
	// Reached when the mounts differ from the player's. They cannot be exchanged in place, so the
	// saved registry stays put aside and a later call can still restore it.
	if (!Mounted.MountedModIds.IsEmpty())
	{
		bOutRestartRequired = true;
		OutError = Messages::MustRelease;
		return false;
	}
	// Nothing is mounted here, so there is no running state to carry over. This also covers a
	// player whose registry was empty when the session began, for whom KeepsLocalMounts is false.
	SessionProfile.Restore(Registry, Mounted.MountedModIds, EQuorvelRestoredMods::AsPutAside);
	return DiscoverMods();
}

bool UQuorvelSubsystem::GetEffectiveSessionSources(TArray<FQuorvelSessionSource>& OutSources, FString& OutError) const
{
	OutSources.Empty();
	OutError.Empty();
	if (Startup->Progress.State != EQuorvelReadiness::Ready || !HasContract() || Status->bModChoiceRunning || Startup->Preparation)
	{
		OutError = Messages::NotReady;
		return false;
	}
	for (const FString& Id : Mounted.MountedModIds)
	{
		const FQuorvelModRecord* Record = Registry.Records.Find(Id);
		// A Mod that is disabled or not loaded takes no part in the session and is passed over. A
		// loaded one that lacks session data refuses the whole list below, since leaving it out
		// would describe a different set from the one running.
		if (Record == nullptr || !Record->Info.bEnabled || !IsLoaded(*Record))
		{
			continue;
		}
		if (Record->bWorkspaceMod || !FQuorvelManifest::IsSessionFormat(Record->Manifest.FormatVersion) || Record->Manifest.ReplicationDigest.IsEmpty()
			|| Record->ArchiveSha256.IsEmpty())
		{
			OutError = Messages::Incomplete + Id;
			// OutSources may already hold the Mods before this one, so its contents count only
			// when the result is true.
			return false;
		}
		OutSources.Add(FQuorvelSessionSource{Record->Manifest, Record->ArchivePath, Record->ArchiveSha256});
	}
	return true;
}

void UQuorvelSubsystem::ReportSessionPreparationFailure(const FString& Message)
{
	checkf(IsInGameThread(), TEXT("ReportSessionPreparationFailure may only be called on the game thread"));
	// A preparation still under way or a Ready state wins over this report, so a late failure does
	// not mark a working Mod set as Failed.
	if (Startup->Preparation || Startup->Progress.State == EQuorvelReadiness::Ready)
	{
		return;
	}
	Status->LastError = Message;
	Startup->Progress.State = EQuorvelReadiness::Failed;
	Startup->Progress.Message = Message;
	PublishStartupProgress();
}
