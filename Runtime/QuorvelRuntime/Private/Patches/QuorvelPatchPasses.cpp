#include "QuorvelSubsystem.h"

#include "QuorvelLocalization.h"

#include "Patches/QuorvelPatchPasses.h"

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

	// Refuses every Mod of Ids that the pass walks (Walks) and that declares patches of the pass's
	// kind (Declares), with the kind's text; true when none was refused.
	bool RefuseDeclaredPatches(const TArray<FString>& Ids, TMap<FString, FQuorvelModRecord>& ModRecords, FString& LastError,
		bool (*Walks)(const FQuorvelModRecord&), bool (*Declares)(const FQuorvelManifest&), const TCHAR* Text,
		TFunctionRef<void(const FString&)> OnRefused)
	{
		bool bAllOk = true;
		for (const FString& Id : Ids)
		{
			FQuorvelModRecord* Record = ModRecords.Find(Id);
			if (Record == nullptr || !Record->Info.bEnabled || !Walks(*Record) || !Declares(Record->Manifest))
			{
				continue;
			}
			FailRecord(*Record, Text, LastError);
			OnRefused(Id);
			bAllOk = false;
		}
		return bAllOk;
	}

	// The socket and slot passes walk the mounted Mods that are neither Failed nor the workspace Mod.
	bool IsLoadedNonWorkspace(const FQuorvelModRecord& Record)
	{
		return Record.Info.State != EQuorvelState::Failed && !Record.bWorkspaceMod;
	}

	bool IsNotFailed(const FQuorvelModRecord& Record)
	{
		return Record.Info.State != EQuorvelState::Failed;
	}

	const auto NothingMore = [](const FString&) {};
}

bool UQuorvelSubsystem::ApplySocketPatches(EQuorvelPatchMode Mode)
{
	(void)Mode;
	return RefuseDeclaredPatches(MountedModIds, Registry.Records, LastError, IsLoadedNonWorkspace,
		[](const FQuorvelManifest& Manifest) { return Manifest.SocketPatches.Num() > 0; }, SocketPatchesUnavailableText, NothingMore);
}

bool UQuorvelSubsystem::ApplySkeletonSlotPatches(EQuorvelPatchMode Mode)
{
	(void)Mode;
	return RefuseDeclaredPatches(MountedModIds, Registry.Records, LastError, IsLoadedNonWorkspace,
		[](const FQuorvelManifest& Manifest) { return Manifest.SlotPatches.Num() > 0; }, SlotPatchesUnavailableText, NothingMore);
}

bool UQuorvelSubsystem::ApplyFunctionPatches(const TArray<FString>& LoadOrder, EQuorvelPatchMode Mode)
{
	(void)Mode;
	return RefuseDeclaredPatches(LoadOrder, Registry.Records, LastError, IsNotFailed,
		[](const FQuorvelManifest& Manifest) { return Manifest.FunctionPatches.Num() > 0; }, FunctionPatchesUnavailableText, NothingMore);
}

bool UQuorvelSubsystem::ApplyDataPatches(const TArray<FString>& LoadOrder, EQuorvelPatchMode Mode)
{
	(void)Mode;
	// A Mod refused by this pass takes its catalog types with it.
	return RefuseDeclaredPatches(LoadOrder, Registry.Records, LastError, IsMountedOrActive,
		[](const FQuorvelManifest& Manifest) { return Manifest.DataPatches.Num() > 0; }, DataPatchesUnavailableText,
		[this](const FString& Id) { PublicTypes.RemoveAll([&Id](const FQuorvelTypeInfo& Type) { return Type.SourceModId.Equals(Id, ESearchCase::IgnoreCase); }); });
}

void UQuorvelSubsystem::RollbackFailedContributions(const FString& ModId)
{
	QuorvelLocalization::RemoveMod(this, ModId);
	// No pass of this build installs function routes or table changes, so those
	// have nothing to remove. Named additions recorded for the Mod (slot additions,
	// a registered name map) cannot be taken back here: they stay until the game restarts.
	if (FQuorvelModRecord* Record = Registry.Records.Find(ModId))
	{
		const bool bNamedContributionsLeft = SlotPatchMods.Contains(ModId) || AppliedNameMaps.Contains(ModId);
		if (bNamedContributionsLeft)
		{
			Record->Info.bRestartRequired = true;
		}
	}
	CancelExecutionScopes(nullptr, ModId);
}
