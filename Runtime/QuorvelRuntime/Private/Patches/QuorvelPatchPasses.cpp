#include "QuorvelSubsystem.h"

#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelLocalization.h"
#include "Lifecycle/QuorvelDependencies.h"
#include "Patches/QuorvelFunctionPatchTexts.h"

#include "Patches/QuorvelPatchPasses.h"

#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

// The content patch passes. Each walks its Mods and leaves a Mod that declares nothing of its kind
// untouched. Blueprint function patches and translations are loaded, checked and applied; for
// socket, skeleton slot and data-table patches, loading and applying the patch assets is not part
// of this build: a Mod that declares patches of such a kind is refused with that kind's text
// rather than loaded without them.

namespace
{
	const TCHAR* const SocketPatchesUnavailableText = TEXT("QV1627: Socket patches are not available in this build");
	const TCHAR* const SlotPatchesUnavailableText = TEXT("QV1614: Skeleton Slot patches are not available in this build");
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
	check(IsInGameThread());
	bool bAllOk = true;
	for (const FString& Id : LoadOrder)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || Record->Info.State == EQuorvelState::Failed)
		{
			continue;
		}
		FString Error;
		TArray<const UQuorvelFunctionPatch*> Patches;
		if (LoadFunctionPatches(*Record, Patches, Error) && Mode == EQuorvelPatchMode::Apply)
		{
			const int32 Order = LoadOrder.IndexOfByPredicate([&Id](const FString& Other) { return Other.Equals(Id, ESearchCase::IgnoreCase); });
			for (const UQuorvelFunctionPatch* Patch : Patches)
			{
				if (!QuorvelFunctionPatches::Apply(this, Id, Order, Patch, Contract, Error))
				{
					break;
				}
			}
		}
		if (Error.IsEmpty())
		{
			continue;
		}
		QuorvelFunctionPatches::RemoveMod(this, Id);
		FailRecord(*Record, *Error, LastError);
		PublicTypes.RemoveAll([&Id](const FQuorvelTypeInfo& Type) { return Type.SourceModId.Equals(Id, ESearchCase::IgnoreCase); });
		bAllOk = false;
	}
	return bAllOk;
}

bool UQuorvelSubsystem::LoadFunctionPatches(const FQuorvelModRecord& Record, TArray<const UQuorvelFunctionPatch*>& OutPatches, FString& OutError) const
{
	const bool bDependenciesOk = QuorvelDependencies::AreSatisfied(Record.Manifest, Registry.Records,
		[](const FString&, const FQuorvelModRecord& Dependency) { return Dependency.Info.State != EQuorvelState::Failed; });
	if (!bDependenciesOk)
	{
		OutError = QuorvelFunctionPatchMessages::DependencyFailed;
		return false;
	}
	for (const FQuorvelFunctionPatchReference& Reference : Record.Manifest.FunctionPatches)
	{
		const UQuorvelFunctionPatch* Patch = Reference.AssetPath.IsEmpty()
			? nullptr
			: LoadObject<UQuorvelFunctionPatch>(nullptr, *Reference.AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
		if (Patch == nullptr || Patch->ModGuid != Record.Manifest.Guid || !Patch->TargetClass.ToString().Equals(Reference.TargetClassPath, ESearchCase::IgnoreCase))
		{
			OutError = QuorvelFunctionPatchMessages::ManifestMismatch;
			return false;
		}
		if (!Record.bWorkspaceMod && !Record.Manifest.ValidateFunctionPatchMetadata(Patch, OutError))
		{
			return false;
		}
		if (!QuorvelFunctionPatches::Validate(Patch, Contract, OutError))
		{
			return false;
		}
		OutPatches.Add(Patch);
	}
	return true;
}

TArray<FQuorvelConflictInfo> UQuorvelSubsystem::GetModConflicts() const
{
	return QuorvelFunctionPatches::Conflicts(this);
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
	QuorvelFunctionPatches::RemoveMod(this, ModId);
	// No pass of this build installs table changes, so those have nothing to remove. Named
	// additions recorded for the Mod (slot additions, a registered name map) cannot be taken back
	// here: they stay until the game restarts.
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
