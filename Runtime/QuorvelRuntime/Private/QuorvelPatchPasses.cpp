#include "QuorvelSubsystem.h"

#include "Misc/CoreMisc.h"

// The content patch passes. Each walks its Mods and leaves a Mod that declares nothing of its kind
// untouched. Loading and applying the patch assets themselves is not part of this build: a Mod that
// declares patches of a kind is refused with that kind's text rather than loaded without them.

namespace
{
	const TCHAR* const SocketPatchesUnavailableText = TEXT("QV1627: Socket patches are not available in this build");
	const TCHAR* const SlotPatchesUnavailableText = TEXT("QV1614: Skeleton Slot patches are not available in this build");
	const TCHAR* const FunctionPatchesUnavailableText = TEXT("QV1646: Blueprint function patches are not available in this build");
	const TCHAR* const DataPatchesUnavailableText = TEXT("QV1914: Data Table patches are not available in this build");
	const TCHAR* const LocalizationPatchesUnavailableText = TEXT("QV2515: translation patches are not available in this build");

	bool IsMountedOrActive(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	void FailRecord(FQuorvelModRecord& Record, const TCHAR* Text, FString& LastError)
	{
		Record.Info.State = EQuorvelState::Failed;
		Record.Info.Error = Text;
		LastError = Text;
	}
}

bool UQuorvelSubsystem::ApplySocketPatches(bool bValidateOnly)
{
	(void)bValidateOnly;
	bool bAllOk = true;
	for (const FString& Id : MountedModIds)
	{
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || Record->Info.State == EQuorvelState::Failed || Record->bWorkspaceMod)
		{
			continue;
		}
		if (Record->Manifest.SocketPatches.Num() > 0)
		{
			FailRecord(*Record, SocketPatchesUnavailableText, LastError);
			bAllOk = false;
		}
	}
	return bAllOk;
}

bool UQuorvelSubsystem::ApplySkeletonSlotPatches(bool bValidateOnly)
{
	(void)bValidateOnly;
	bool bAllOk = true;
	for (const FString& Id : MountedModIds)
	{
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || Record->Info.State == EQuorvelState::Failed || Record->bWorkspaceMod)
		{
			continue;
		}
		if (Record->Manifest.SlotPatches.Num() > 0)
		{
			FailRecord(*Record, SlotPatchesUnavailableText, LastError);
			bAllOk = false;
		}
	}
	return bAllOk;
}

bool UQuorvelSubsystem::ApplyFunctionPatches(const TArray<FString>& LoadOrder, bool bValidateOnly)
{
	(void)bValidateOnly;
	bool bAllOk = true;
	for (const FString& Id : LoadOrder)
	{
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || Record->Info.State == EQuorvelState::Failed)
		{
			continue;
		}
		if (Record->Manifest.FunctionPatches.Num() > 0)
		{
			FailRecord(*Record, FunctionPatchesUnavailableText, LastError);
			bAllOk = false;
		}
	}
	return bAllOk;
}

bool UQuorvelSubsystem::ApplyDataPatches(const TArray<FString>& LoadOrder, bool bValidateOnly)
{
	(void)bValidateOnly;
	bool bAllOk = true;
	for (const FString& Id : LoadOrder)
	{
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || !IsMountedOrActive(*Record))
		{
			continue;
		}
		if (Record->Manifest.DataPatches.Num() > 0)
		{
			FailRecord(*Record, DataPatchesUnavailableText, LastError);
			// A Mod refused by this pass takes its catalog types with it.
			PublicTypes.RemoveAll([&Id](const FQuorvelTypeInfo& Type) { return Type.SourceModId.Equals(Id, ESearchCase::IgnoreCase); });
			bAllOk = false;
		}
	}
	return bAllOk;
}

bool UQuorvelSubsystem::ApplyLocalizationPatches(const TArray<FString>& LoadOrder, bool bValidateOnly)
{
	check(IsInGameThread());
	(void)bValidateOnly;
	bool bAllOk = true;
	for (const FString& Id : LoadOrder)
	{
		FQuorvelModRecord* Record = ModRecords.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || !IsMountedOrActive(*Record))
		{
			continue;
		}
		// A Mod without translation patches has no text layer to remove: none is ever installed here.
		if (Record->Manifest.LocalizationPatches.Num() > 0)
		{
			FailRecord(*Record, LocalizationPatchesUnavailableText, LastError);
			bAllOk = false;
		}
	}
	return bAllOk;
}

void UQuorvelSubsystem::RollbackFailedContributions(const FString& ModId)
{
	// No pass of this build installs translations, function routes, table changes or execution
	// scopes, so those have nothing to remove. Named additions recorded for the Mod (slot additions,
	// a registered name map) cannot be taken back here: they stay until the game restarts.
	FQuorvelModRecord* Record = ModRecords.Find(ModId);
	if (Record == nullptr)
	{
		return;
	}
	const bool bNamedContributionsLeft = SlotPatchMods.Contains(ModId) || AppliedNameMaps.Contains(ModId);
	if (bNamedContributionsLeft)
	{
		Record->Info.bRestartRequired = true;
	}
}
