/*
 * Checks a Mod's skeleton slot patches against the Contract and then adds their groups and slots
 * to the loaded skeletons. For each manifest reference, Check loads the patch, tests the
 * permission, rebuilds the host's published slot groups as a baseline skeleton and compares the
 * additions with it; format 7 and up must also pass the namespace rules. What passes is handed to
 * Apply as a list of patch, target and path. Apply repeats none of these tests, so it must only
 * get a list from a successful Check. The claims object carries slot ownership from one Mod to the
 * next within a run.
 */
#include "Patches/QuorvelNamedPatches.h"

#include "Names/QuorvelRuntimeNameRule.h"

#include "QuorvelContract.h"
#include "QuorvelSkeletonSlotPatch.h"

#include "Animation/Skeleton.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace QuorvelNamedPatchMessages;

// The skeleton slot patch checks and changes of one Mod.

namespace
{
	// The skeleton the published "SlotGroups" text describes, made transient; null when the text
	// does not import.
	USkeleton* BaselineSkeleton(const FString& Text)
	{
		// A temporary skeleton lets the engine's own property importer read the text and gives the
		// baseline the same group look-up as a loaded asset.
		USkeleton* Baseline = NewObject<USkeleton>(GetTransientPackage(), NAME_None, RF_Transient);
		const FProperty* SlotGroups = USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"));
		if (SlotGroups == nullptr || SlotGroups->ImportText_Direct(*Text, &Baseline->SlotGroups, Baseline, PPF_None, nullptr) == nullptr)
		{
			return nullptr;
		}
		return Baseline;
	}

	// The name map's bindings of slots and groups on the skeleton, as "kind|original|runtime".
	TSet<FString> SlotBindingKeys(const UQuorvelNameMap* Map, const FString& SkeletonPath)
	{
		TSet<FString> Keys;
		// Without a name map the set stays empty, so IsBound then finds nothing.
		for (const FQuorvelNameBinding& Binding : Map ? Map->Bindings : TArray<FQuorvelNameBinding>())
		{
			if (Binding.Kind != EQuorvelNameKind::Socket && Binding.Target.ToString().Equals(SkeletonPath, ESearchCase::IgnoreCase))
			{
				// A binding from Wave to Wave_x becomes the kind's number followed by
				// "|wave|wave_x". IsBound must build its key in exactly this form, lower case
				// included, or declared names would be refused.
				Keys.Add(FString::Printf(TEXT("%u|%s|%s"), static_cast<uint32>(Binding.Kind), *Binding.OriginalName.ToString(), *Binding.RuntimeName.ToString()).ToLower());
			}
		}
		return Keys;
	}

	bool IsBound(const TSet<FString>& Keys, EQuorvelNameKind Kind, FName Original, FName Runtime)
	{
		return Keys.Contains(FString::Printf(TEXT("%u|%s|%s"), static_cast<uint32>(Kind), *Original.ToString(), *Runtime.ToString()).ToLower());
	}

	// The host's published groups and slots must be on the target as published.
	bool MatchesHostBaseline(const USkeleton& Baseline, const USkeleton& Target, FString& OutError)
	{
		// The comparison runs one way: what the host publishes must be on the target, but extra
		// groups and slots there are accepted, such as those of Mods applied earlier.
		for (const FAnimSlotGroup& Group : Baseline.SlotGroups)
		{
			if (Target.FindAnimSlotGroup(Group.GroupName) == nullptr)
			{
				OutError = SlotGroupBaselineDiffers;
				break;
			}
			for (const FName& Slot : Group.SlotNames)
			{
				if (!Target.ContainsSlotName(Slot) || Target.GetSlotGroupName(Slot) != Group.GroupName)
				{
					OutError = SlotBaselineDiffers + Slot.ToString();
					break;
				}
			}
		}
		return OutError.IsEmpty();
	}

	// The namespaced names of a patch of format 7 or more: each added group and slot is the runtime
	// name of a typed name that the host does not publish, and the Mod's name map declares it.
	bool CheckNamespaced(const UQuorvelSkeletonSlotPatch& Patch, const FQuorvelManifest& Manifest, const FString& SkeletonPath, const USkeleton& Baseline,
		const USkeleton& Target, FString& OutError)
	{
		if (!MatchesHostBaseline(Baseline, Target, OutError))
		{
			return false;
		}
		const UQuorvelNameMap* Map =
			Manifest.NameMapAsset.IsEmpty() ? nullptr : LoadObject<UQuorvelNameMap>(nullptr, *Manifest.NameMapAsset, nullptr, LOAD_NoWarn | LOAD_Quiet);
		// AddedGroups and OriginalGroups are paired by index, so the equal count must be settled
		// before the loop below reads both.
		if (Patch.ModGuid != Manifest.Guid || Patch.AddedGroups.Num() != Patch.OriginalGroups.Num())
		{
			OutError = SlotIdentityDiffers;
			return false;
		}
		const TSet<FString> Keys = SlotBindingKeys(Map, SkeletonPath);
		// An original too long to have a runtime name matches nothing; None matches only None.
		const FString Suffix = QuorvelRuntimeNameRule::Suffix(Manifest.Guid);
		FString Scratch;
		for (int32 Index = 0; Index < Patch.OriginalGroups.Num(); ++Index)
		{
			const FName Original = Patch.OriginalGroups[Index];
			const FName Added = Patch.AddedGroups[Index];
			// The pair has to follow the name rule and also be declared in the name map for this
			// skeleton. A patch that adds no group or slot passes without a map, as neither loop
			// runs.
			if (!QuorvelRuntimeNameRule::Matches(Original, Added, Suffix, Scratch) || Baseline.FindAnimSlotGroup(Original) != nullptr || Map == nullptr
				|| !IsBound(Keys, EQuorvelNameKind::AnimationSlotGroup, Original, Added))
			{
				OutError = NamespacedGroupInvalid;
				return false;
			}
		}
		for (const FQuorvelSkeletonSlotAddition& Slot : Patch.AddedSlots)
		{
			// A slot an earlier apply call added sits in its group already and is accepted again.
			const bool bPlaced = !Target.ContainsSlotName(Slot.SlotName) || Target.GetSlotGroupName(Slot.SlotName) == Slot.GroupName;
			// None is refused explicitly, since the name rule alone would pair None with None.
			if (Slot.OriginalName.IsNone() || !QuorvelRuntimeNameRule::Matches(Slot.OriginalName, Slot.SlotName, Suffix, Scratch)
				|| Baseline.ContainsSlotName(Slot.OriginalName) || Map == nullptr || !bPlaced
				|| !IsBound(Keys, EQuorvelNameKind::AnimationSlot, Slot.OriginalName, Slot.SlotName))
			{
				OutError = NamespacedSlotInvalid;
				return false;
			}
		}
		return true;
	}

	bool IsValidSlotName(FName Name)
	{
		return !Name.IsNone() && Name.ToString().Len() <= QuorvelSlotLimits::MaxNameLength;
	}

	// Every generation: groups are new and well formed, slots are new, unique and join a group the
	// patch adds or the host publishes.
	bool CheckAdditions(const UQuorvelSkeletonSlotPatch& Patch, const USkeleton& Baseline, FString& OutError)
	{
		// The published slots are gathered across all groups, so a slot name is refused even if
		// the patch would put it in a different group.
		TSet<FName> BaselineSlots;
		for (const FAnimSlotGroup& Group : Baseline.SlotGroups)
		{
			BaselineSlots.Append(Group.SlotNames);
		}
		TSet<FName> Groups;
		for (const FName& Group : Patch.AddedGroups)
		{
			bool bRepeated = false;
			// Add reports through bRepeated whether the name was already in the set, which catches
			// a group listed twice in one patch.
			Groups.Add(Group, &bRepeated);
			if (!IsValidSlotName(Group) || bRepeated)
			{
				OutError = SlotGroupInvalid;
				return false;
			}
		}
		TSet<FName> Slots;
		for (const FQuorvelSkeletonSlotAddition& Slot : Patch.AddedSlots)
		{
			bool bRepeated = false;
			Slots.Add(Slot.SlotName, &bRepeated);
			// If the patch adds only group Arms, slot Wave in Arms passes, a second Wave fails,
			// and Nod in Legs passes only when the host publishes Legs. The tests use the baseline
			// and not the loaded target, so slots left there by an earlier apply do not count as
			// duplicates.
			if (!IsValidSlotName(Slot.SlotName) || !IsValidSlotName(Slot.GroupName) || bRepeated || BaselineSlots.Contains(Slot.SlotName)
				|| !(Groups.Contains(Slot.GroupName) || Baseline.FindAnimSlotGroup(Slot.GroupName) != nullptr))
			{
				OutError = SlotDefinitionInvalid;
				return false;
			}
		}
		return true;
	}

	bool CheckPatch(const FQuorvelSlotPatchReference& Reference, const FQuorvelManifest& Manifest, const UQuorvelContract& Contract,
		TArray<FQuorvelCheckedSlotPatch>& Out, FString& OutError)
	{
		const UQuorvelSkeletonSlotPatch* Patch = Reference.AssetPath.IsEmpty()
			? nullptr
			: LoadObject<UQuorvelSkeletonSlotPatch>(nullptr, *Reference.AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
		const FQuorvelAssetInfo* Policy = QuorvelAssetPolicies::Find(Contract, Reference.SkeletonPath);
		// The null tests come first in the chain, and the code after the early return relies on
		// them when it dereferences Patch and Policy.
		const bool bAuthorised = Patch != nullptr && Patch->Skeleton.ToString().Equals(Reference.SkeletonPath, ESearchCase::IgnoreCase) && Policy != nullptr
			&& QuorvelAssetPolicies::IsFieldEditable(*Policy, TEXT("SlotGroups")) && Patch->AddedSlots.Num() <= QuorvelSlotLimits::MaxSlots
			&& Patch->AddedGroups.Num() <= QuorvelSlotLimits::MaxGroups;
		if (!bAuthorised)
		{
			OutError = SlotPatchInvalid;
			return false;
		}
		// A path that does not load, or loads something other than a skeleton, gives null and is
		// reported as unavailable below.
		USkeleton* Target = Cast<USkeleton>(Patch->Skeleton.TryLoad());
		const FQuorvelAssetFieldInfo* Field = QuorvelAssetPolicies::FindField(*Policy, TEXT("SlotGroups"));
		const USkeleton* Baseline = Field ? BaselineSkeleton(Field->BaselineValue) : nullptr;
		if (Target == nullptr || Baseline == nullptr)
		{
			OutError = SlotBaselineUnavailable;
			return false;
		}
		// The namespace rules apply from format 7 on; CheckAdditions then runs for every format.
		if (Manifest.FormatVersion >= 7 && !CheckNamespaced(*Patch, Manifest, Reference.SkeletonPath, *Baseline, *Target, OutError))
		{
			return false;
		}
		if (!CheckAdditions(*Patch, *Baseline, OutError))
		{
			return false;
		}
		Out.Add(FQuorvelCheckedSlotPatch{Patch, Target, Reference.SkeletonPath});
		return true;
	}
}

FQuorvelSlotClaims::FClaim& FQuorvelSlotClaims::Find(const FString& SkeletonPath, FName SlotName)
{
	// Path /Game/Rig.Rig and slot Wave give "/Game/Rig.Rig::Wave". The map is searched with the
	// lower-case form, while the claim keeps the first spelling for the conflict row. The returned
	// reference holds only until the next Find, which may grow the map and move its entries.
	const FString Key = SkeletonPath + TEXT("::") + SlotName.ToString();
	FClaim& Claim = Claims.FindOrAdd(Key.ToLower());
	if (Claim.Key.IsEmpty())
	{
		Claim.Key = Key;
	}
	return Claim;
}

bool QuorvelSlotPatches::Check(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, TArray<FQuorvelCheckedSlotPatch>& Out, FString& OutError)
{
	Out.Reset();
	for (const FQuorvelSlotPatchReference& Reference : Manifest.SlotPatches)
	{
		// On failure Out may already hold earlier patches of the Mod, so the caller has to go by
		// the result or the error text and drop the list.
		if (!CheckPatch(Reference, Manifest, Contract, Out, OutError))
		{
			return false;
		}
	}
	return true;
}

void QuorvelSlotPatches::Apply(const FString& ModId, const TArray<FQuorvelCheckedSlotPatch>& Checked, FQuorvelSlotClaims& Claims,
	TArray<TObjectPtr<UObject>>& AppliedSlotSkeletons, TArray<FQuorvelConflictInfo>& Conflicts)
{
	for (const FQuorvelCheckedSlotPatch& Entry : Checked)
	{
		AppliedSlotSkeletons.AddUnique(Entry.Target);
		for (const FName& Group : Entry.Patch->AddedGroups)
		{
			// Groups are not claimed: a Mod that loses a slot still gets its groups added.
			Entry.Target->AddSlotGroupName(Group);
		}
		for (const FQuorvelSkeletonSlotAddition& Slot : Entry.Patch->AddedSlots)
		{
			FQuorvelSlotClaims::FClaim& Claim = Claims.Find(Entry.SkeletonPath, Slot.SlotName);
			// Say A puts Wave in Arms, B also in Arms, and C in Legs. A sets the group, B only
			// joins ModIds, and C marks the conflict, so Wave stays in Arms and the row lists A,
			// B, C with A as winner.
			if (Claim.ModIds.Num() > 0 && Claim.Group != Slot.GroupName)
			{
				// The earlier claim keeps the slot in its group.
				Claim.bConflict = true;
				Claim.ModIds.AddUnique(ModId);
			}
			else
			{
				Claim.ModIds.AddUnique(ModId);
				// The count is 1 for the first claim, and also when the same Mod names the slot
				// again in the same group, which writes the same value once more.
				if (Claim.ModIds.Num() == 1)
				{
					Claim.Group = Slot.GroupName;
					Entry.Target->SetSlotGroupName(Slot.SlotName, Slot.GroupName);
				}
			}
			// The conflict mark stays set for the run, so a later Mod that agrees with the winner
			// still updates the row's Mod list.
			if (!Claim.bConflict)
			{
				continue;
			}
			// One row per skeleton and slot is reused, so a third or fourth claim extends it
			// instead of adding another.
			FQuorvelConflictInfo* Row = Conflicts.FindByPredicate([&Claim](const FQuorvelConflictInfo& C) { return C.PackagePath.Equals(Claim.Key, ESearchCase::IgnoreCase); });
			if (Row == nullptr)
			{
				Row = &Conflicts.AddDefaulted_GetRef();
				Row->PackagePath = Claim.Key;
			}
			Row->ModIds = Claim.ModIds;
			// AddUnique appends, so the first entry remains the Mod that claimed the slot first.
			Row->WinningModId = Claim.ModIds[0];
			Row->Description = SharedSlotConflict + Claim.Group.ToString();
		}
	}
}
