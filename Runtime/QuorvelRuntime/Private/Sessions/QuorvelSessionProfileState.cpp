/*
 * Puts the player's registry, load order, mounted list and startup progress aside when a server's
 * set takes effect, and hands the registry and load order back when it ends. Restore overwrites
 * the registry with what Enter saved, so it needs an Enter before it. KeepsLocalMounts compares
 * the saved mounts with the current ones and must run before Restore empties them.
 */
#include "QuorvelSubsystem.h"

void FQuorvelSessionProfileState::Enter(const FString& SetId, const FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds, const FQuorvelStartupProgress& Progress)
{
	// Only the first Enter takes the copy. Going on to another server set without a Restore
	// between changes just the id, so the server's records cannot replace the player's saved ones.
	if (!bSessionProfileActive)
	{
		LocalModRecords = Registry.Records;
		LocalRejectedPackages = Registry.RejectedPackages;
		LocalUserOrder = Registry.UserOrder;
		LocalMountedModIds = MountedModIds;
		LocalProgress = Progress;
	}
	bSessionProfileActive = true;
	EffectiveSessionId = SetId;
}

bool FQuorvelSessionProfileState::KeepsLocalMounts(const FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds) const
{
	// Without saved records the answer is false even when nothing is mounted. With saved records
	// and two empty mounted lists the loop is skipped and the answer is true.
	if (LocalModRecords.IsEmpty() || LocalMountedModIds.Num() != MountedModIds.Num())
	{
		return false;
	}
	for (int32 Index = 0; Index < MountedModIds.Num(); ++Index)
	{
		if (!LocalMountedModIds[Index].Equals(MountedModIds[Index], ESearchCase::IgnoreCase))
		{
			return false;
		}
		const FQuorvelModRecord* Local = LocalModRecords.Find(MountedModIds[Index]);
		const FQuorvelModRecord* Current = Registry.Records.Find(MountedModIds[Index]);
		if (Local == nullptr || Current == nullptr || !Local->ArchiveSha256.Equals(Current->ArchiveSha256, ESearchCase::IgnoreCase))
		{
			return false;
		}
	}
	return true;
}

void FQuorvelSessionProfileState::Restore(FQuorvelModRegistry& Registry, const TArray<FString>& MountedModIds, EQuorvelRestoredMods Restored)
{
	if (Restored == EQuorvelRestoredMods::KeepRunningState)
	{
		// The running Mods keep running: they keep the state they have now, not the one they had
		// when the session began.
		for (const FString& Id : MountedModIds)
		{
			const FQuorvelModRecord* Current = Registry.Records.Find(Id);
			if (FQuorvelModRecord* Record = LocalModRecords.Find(Id); Record != nullptr && Current != nullptr)
			{
				Record->Info.State = Current->Info.State;
				Record->Info.Error = Current->Info.Error;
				Record->Info.bRestartRequired = Current->Info.bRestartRequired;
			}
		}
	}
	Registry.Records = MoveTemp(LocalModRecords);
	LocalModRecords.Empty();
	Registry.RejectedPackages = MoveTemp(LocalRejectedPackages);
	LocalRejectedPackages.Empty();
	Registry.UserOrder = LocalUserOrder;
	LocalMountedModIds.Empty();
	EffectiveSessionId.Empty();
	bSessionProfileActive = false;
}
