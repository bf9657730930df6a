/*
 * Runs the content patch passes in a fixed order and turns a Mod's error into a Failed record. The
 * socket and slot passes walk Mounted.MountedModIds themselves, while the function and data-table
 * passes share RunPatchPass over the load order. The state in Registry.Records links them: a Mod
 * that fails in one of these four is skipped by the later ones, and its failure also reaches the
 * Mods that depend on it in the slot and function passes. In Validate mode the checks run in full
 * and can mark Mods Failed, but no patch is installed.
 */
#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "Packages/QuorvelDependencies.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelFieldRoutes.h"
#include "Packages/QuorvelFunctionPatchTexts.h"
#include "Patches/QuorvelNamedPatches.h"
#include "Patches/QuorvelPatchPasses.h"

#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

// The content patch passes. Each walks its Mods and leaves a Mod that declares nothing of its kind
// untouched. Socket, skeleton slot, Blueprint function and data-table patches, name maps and
// translations are loaded, checked and applied.

namespace
{
	bool IsMountedOrActive(const FQuorvelModRecord& Record)
	{
		return Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
	}

	// LastError is overwritten by each failure, so after a run it holds the text of the latest
	// one, while each record keeps its own.
	void FailRecord(FQuorvelModRecord& Record, const TCHAR* Text, FString& LastError)
	{
		Record.Info.State = EQuorvelState::Failed;
		Record.Info.Error = Text;
		LastError = Text;
	}

	// The socket and slot passes walk the mounted Mods that are neither Failed nor the workspace Mod.
	bool IsLoadedNonWorkspace(const FQuorvelModRecord& Record)
	{
		return Record.Info.State != EQuorvelState::Failed && !Record.bWorkspaceMod;
	}

	// The walk of a pass that loads and applies patch assets: each Mod that the pass walks loads
	// and checks its patches (Load), and in the applying run installs them at its load-order
	// position (Apply, which stops at the first failure). A Mod that fails loses what the pass
	// installed for it (Remove) and its catalog types, and is marked Failed with the text.
	template <typename PatchType>
	bool RunPatchPass(const TArray<FString>& LoadOrder, EQuorvelPatchMode Mode, TMap<FString, FQuorvelModRecord>& ModRecords, FString& LastError,
		FQuorvelMountedMods& Mounted, bool (*Walks)(const FQuorvelModRecord&),
		TFunctionRef<bool(const FQuorvelModRecord&, TArray<const PatchType*>&, FString&)> Load,
		TFunctionRef<bool(const FString&, int32, const PatchType*, FString&)> Apply, TFunctionRef<void(const FString&)> Remove)
	{
		check(IsInGameThread());
		bool bAllOk = true;
		for (const FString& Id : LoadOrder)
		{
			FQuorvelModRecord* Record = ModRecords.Find(Id);
			if (Record == nullptr || !Record->Info.bEnabled || !Walks(*Record))
			{
				continue;
			}
			FString Error;
			TArray<const PatchType*> Patches;
			// Load runs in both modes. Apply is reached only when Load accepted the whole set, so
			// one bad patch keeps the Mod's other patches out too.
			if (Load(*Record, Patches, Error) && Mode == EQuorvelPatchMode::Apply)
			{
				// The position counts the whole load order, skipped Mods included. With Core,
				// Arms, Hats the patches of Hats get order 2 even when Arms is disabled.
				const int32 Order = LoadOrder.IndexOfByPredicate([&Id](const FString& Other) { return Other.Equals(Id, ESearchCase::IgnoreCase); });
				for (const PatchType* Patch : Patches)
				{
					if (!Apply(Id, Order, Patch, Error))
					{
						break;
					}
				}
			}
			// The text, not the return value, decides failure here, so Load and Apply must fill
			// Error whenever they return false.
			if (Error.IsEmpty())
			{
				continue;
			}
			// Apply may have stopped halfway, so the Mod's earlier patches are taken out again.
			// This also runs after a failed Load and in Validate mode, so Remove must accept a Mod
			// for which this run installed nothing.
			Remove(Id);
			FailRecord(*Record, *Error, LastError);
			Mounted.RemoveTypesOf(Id);
			bAllOk = false;
		}
		return bAllOk;
	}

	bool IsNotFailed(const FQuorvelModRecord& Record)
	{
		return Record.Info.State != EQuorvelState::Failed;
	}
}

bool FQuorvelContentPatches::RunPasses(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	// The &= operator does not short-circuit: each later pass still runs after a failure, and the
	// result is false if one of them failed.
	bool bAllOk = ApplySocketPatches(Run, InOutLastError);
	bAllOk &= ApplySkeletonSlotPatches(Run, InOutLastError);
	bAllOk &= ApplyFunctionPatches(Run, InOutLastError);
	bAllOk &= ApplyDataPatches(Run, InOutLastError);
	bAllOk &= ApplyLocalizationPatches(Run, InOutLastError);
	return bAllOk;
}

bool FQuorvelContentPatches::ApplySocketPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	check(IsInGameThread());
	const UQuorvelContract* Contract = Run.Contract;
	// Without a Contract no Mod is checked or marked Failed; only the return value tells the
	// caller.
	if (Contract == nullptr)
	{
		return false;
	}
	bool bAllOk = true;
	for (const FString& Id : Mounted.MountedModIds)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || !IsLoadedNonWorkspace(*Record))
		{
			continue;
		}
		FQuorvelCheckedSockets Checked;
		FString Error;
		// Check covers all of the Mod's socket patches before Apply touches an asset, so a Mod
		// refused here has nothing from this call to undo.
		if (!QuorvelSocketPatches::Check(Record->Manifest, *Contract, Checked, Error))
		{
			FailRecord(*Record, *Error, InOutLastError);
			Mounted.RemoveTypesOf(Id);
			bAllOk = false;
			continue;
		}
		if (Run.Mode == EQuorvelPatchMode::Apply)
		{
			QuorvelSocketPatches::Apply(Id, Checked, Named.AppliedNameMaps, Named.AppliedSocketTargets, Named.AddedSockets);
		}
	}
	return bAllOk;
}

bool FQuorvelContentPatches::ApplySkeletonSlotPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	check(IsInGameThread());
	// The rows always describe the last call, and each call gives the same winners.
	Conflicts.Reset();
	// Claims live for one call and are shared by all Mods of the walk, so the order of
	// MountedModIds decides who wins a shared slot name.
	FQuorvelSlotClaims Claims;
	const UQuorvelContract* Contract = Run.Contract;
	if (Contract == nullptr)
	{
		return false;
	}
	bool bAllOk = true;
	for (const FString& Id : Mounted.MountedModIds)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr || !Record->Info.bEnabled || !IsLoadedNonWorkspace(*Record))
		{
			continue;
		}
		FString Error;
		// Only a dependency that is on record as Failed counts here; one without a record is
		// passed over. Failure spreads along a chain when the dependency comes first in the walk:
		// if A failed, B that needs A fails, and then C that needs B.
		for (const TPair<FString, FString>& Dependency : Record->Manifest.Dependencies)
		{
			const FQuorvelModRecord* Required = Registry.Records.Find(Dependency.Key);
			if (Required != nullptr && Required->Info.State == EQuorvelState::Failed)
			{
				Error = QuorvelNamedPatchMessages::SlotDependencyFailed;
			}
		}
		TArray<FQuorvelCheckedSlotPatch> Checked;
		// After a failed dependency the check is skipped, which keeps the dependency text as the
		// reported error and avoids loading the patch assets.
		if (Error.IsEmpty())
		{
			QuorvelSlotPatches::Check(Record->Manifest, *Contract, Checked, Error);
		}
		if (!Error.IsEmpty())
		{
			FailRecord(*Record, *Error, InOutLastError);
			Mounted.RemoveTypesOf(Id);
			bAllOk = false;
			continue;
		}
		// A Mod without slot patches passes the check with an empty list and is not entered in
		// SlotPatchMods.
		if (Run.Mode == EQuorvelPatchMode::Apply && Checked.Num() > 0)
		{
			QuorvelSlotPatches::Apply(Id, Checked, Claims, Named.AppliedSlotSkeletons, Conflicts);
			Named.SlotPatchMods.Add(Id);
		}
	}
	return bAllOk;
}

bool FQuorvelContentPatches::ApplyFunctionPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	const UQuorvelContract* Contract = Run.Contract;
	return RunPatchPass<UQuorvelFunctionPatch>(Run.LoadOrder, Run.Mode, Registry.Records, InOutLastError, Mounted, IsNotFailed,
		[this, Contract](const FQuorvelModRecord& Record, TArray<const UQuorvelFunctionPatch*>& Patches, FString& Error)
		{ return LoadFunctionPatches(Record, Contract, Patches, Error); },
		[this, Contract](const FString& Id, int32 Order, const UQuorvelFunctionPatch* Patch, FString& Error) {
			return QuorvelFunctionPatches::Apply(&Owner, Id, Order, Patch, Contract, Error);
		},
		[this](const FString& Id) { QuorvelFunctionPatches::RemoveMod(&Owner, Id); });
}

bool FQuorvelContentPatches::LoadFunctionPatches(const FQuorvelModRecord& Record, const UQuorvelContract* Contract,
	TArray<const UQuorvelFunctionPatch*>& OutPatches, FString& OutError) const
{
	// Dependencies come before the first asset load, and the predicate accepts a dependency in
	// every state but Failed.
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
		// The loaded asset must carry the manifest's Guid and name the same target class as the
		// reference, ignoring case. An empty path or an asset that does not load gives a null
		// Patch and ends in the same error.
		if (Patch == nullptr || Patch->ModGuid != Record.Manifest.Guid || !Patch->TargetClass.ToString().Equals(Reference.TargetClassPath, ESearchCase::IgnoreCase))
		{
			OutError = QuorvelFunctionPatchMessages::ManifestMismatch;
			return false;
		}
		// A workspace Mod skips the comparison with the manifest's metadata but still goes through
		// Validate below.
		if (!Record.bWorkspaceMod && !Record.Manifest.ValidateFunctionPatchMetadata(Patch, OutError))
		{
			return false;
		}
		if (!QuorvelFunctionPatches::Validate(Patch, Contract, OutError))
		{
			return false;
		}
		// Patches accepted before a later one fails stay in OutPatches. RunPatchPass ignores them
		// because it applies only when the load returned true.
		OutPatches.Add(Patch);
	}
	return true;
}

bool FQuorvelContentPatches::ApplyDataPatches(const FQuorvelPatchPassRun& Run, FString& InOutLastError)
{
	const UQuorvelContract* Contract = Run.Contract;
	// This walk is narrower than that of the function pass: the Mod must be Mounted or Active, not
	// merely free of failure.
	return RunPatchPass<UQuorvelDataTablePatch>(Run.LoadOrder, Run.Mode, Registry.Records, InOutLastError, Mounted, IsMountedOrActive,
		[this, Contract](const FQuorvelModRecord& Record, TArray<const UQuorvelDataTablePatch*>& Patches, FString& Error)
		{ return LoadDataPatches(Record, Contract, Patches, Error); },
		// LoadDataPatches has just validated each patch of the Mod against the Contract.
		[this](const FString& Id, int32 Order, const UQuorvelDataTablePatch* Patch, FString&) {
			QuorvelDataTablePatches::ApplyValidated(&Owner, Id, Order, Patch);
			return true;
		},
		// Rows the Mod added stay until the subsystem ends; the Mod is Failed either way.
		[this](const FString& Id) { (void)QuorvelDataTablePatches::RemoveMod(&Owner, Id); });
}

bool FQuorvelContentPatches::LoadDataPatches(const FQuorvelModRecord& Record, const UQuorvelContract* Contract,
	TArray<const UQuorvelDataTablePatch*>& OutPatches, FString& OutError) const
{
	for (const FQuorvelDataPatchReference& Reference : Record.Manifest.DataPatches)
	{
		const UQuorvelDataTablePatch* Patch = Reference.AssetPath.IsEmpty()
			? nullptr
			: LoadObject<UQuorvelDataTablePatch>(nullptr, *Reference.AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
		// The same identity rule as for function patches, with the target table in place of the
		// class: Guid and table path must agree with the manifest.
		if (Patch == nullptr || Patch->ModGuid != Record.Manifest.Guid || !Patch->TargetTable.ToString().Equals(Reference.TargetTablePath, ESearchCase::IgnoreCase))
		{
			OutError = QuorvelDataTablePatchMessages::ManifestMismatch;
			return false;
		}
		if (!QuorvelDataTablePatches::Validate(Patch, Contract, OutError))
		{
			return false;
		}
		OutPatches.Add(Patch);
	}
	return true;
}
