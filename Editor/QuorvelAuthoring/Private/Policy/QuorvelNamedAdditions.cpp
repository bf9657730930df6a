/*
 * Holds a host asset's sockets and a skeleton's slot groups against their published baselines, and
 * packs what was added into patch assets. BuildNamedPatches finds the asset's own record, calls
 * ValidateNamedAdditions, then BuildSlotPatch, then collects added sockets, so the later steps can
 * treat published names as intact. Only once a patch exists does it ask whether the asset differs
 * in anything else. Baselines are text in the policy's fields and are parsed anew on each call.
 */
#include "Policy/QuorvelNamedAdditions.h"

#include "Adapters/QuorvelDerivedProperties.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelFieldPathIndex.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"

#include "Animation/Skeleton.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Misc/CommandLine.h"
#include "Misc/Crc.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* SocketsPath = TEXT("$Sockets");
	constexpr const TCHAR* SlotGroupsPath = TEXT("SlotGroups");

	const FQuorvelAssetFieldInfo* FindField(const FQuorvelAssetInfo& Policy, const TCHAR* Path)
	{
		return Policy.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Field) { return FStringView(Field.Path).Equals(Path, ESearchCase::IgnoreCase); });
	}

	// The Contract's own record of exactly this asset: dependency records never allow additions.
	const FQuorvelAssetInfo* FindOwnRecord(const UQuorvelContract& Contract, const UObject* Object)
	{
		const FString Path = Object->GetPathName();
		return Contract.AssetPolicies.FindByPredicate([&Path](const FQuorvelAssetInfo& Policy) { return Policy.ObjectPath.Equals(Path, ESearchCase::IgnoreCase); });
	}

	// Length is counted on the full text, number suffix included, so Slot_12 counts as 7
	// characters. The validators apply this to every current name, published ones too.
	bool IsBadAddedName(FName Name)
	{
		return Name.IsNone() || Name.ToString().Len() > MaxAddedNameLength;
	}

	bool ReadPublishedSockets(const FQuorvelAssetInfo& Policy, TArray<FQuorvelSocketDefinition>& OutSockets)
	{
		const FQuorvelAssetFieldInfo* Field = FindField(Policy, SocketsPath);
		return Field != nullptr && QuorvelSockets::ReadBaseline(Field->BaselineValue, OutSockets);
	}

	bool HasSocketNamed(const TArray<FQuorvelSocketDefinition>& Sockets, FName Name)
	{
		return Sockets.ContainsByPredicate([Name](const FQuorvelSocketDefinition& Socket) { return Socket.SocketName == Name; });
	}

	bool ValidateSockets(UObject* Object, const FQuorvelAssetInfo& Policy, FString& Error)
	{
		TArray<FQuorvelSocketDefinition> Current;
		QuorvelSockets::Read(Object, Current);
		// A record that allows additions cannot be checked without its baseline, nor can any record
		// whose baseline does not parse; a record without one and without additions leaves its
		// sockets to the field comparison.
		const FQuorvelAssetFieldInfo* Field = FindField(Policy, SocketsPath);
		TArray<FQuorvelSocketDefinition> Baseline;
		if (Field == nullptr && !Policy.bAllowSocketAdditions)
		{
			return true;
		}
		if (Field == nullptr || !QuorvelSockets::ReadBaseline(Field->BaselineValue, Baseline))
		{
			Error = SocketBaselineMissingExport;
			return false;
		}
		// Published sockets must all be present and equal; a missing one and an altered one give
		// the same error. FindByPredicate returns only the first socket of a name, so a second
		// Hand gets past this loop and is refused by the duplicate check in the next one.
		for (const FQuorvelSocketDefinition& Published : Baseline)
		{
			const FQuorvelSocketDefinition* Now = Current.FindByPredicate([&Published](const FQuorvelSocketDefinition& Socket) { return Socket.SocketName == Published.SocketName; });
			if (Now == nullptr || !QuorvelSockets::Equal(*Now, Published))
			{
				Error = HostSocketChanged + Policy.ObjectPath + TEXT(" :: ") + Published.SocketName.ToString();
				return false;
			}
		}
		TSet<FName> Seen;
		for (const FQuorvelSocketDefinition& Socket : Current)
		{
			bool bDuplicate = false;
			Seen.Add(Socket.SocketName, &bDuplicate);
			if (IsBadAddedName(Socket.SocketName) || bDuplicate)
			{
				Error = BadSocketName + Socket.SocketName.ToString();
				return false;
			}
			if (!HasSocketNamed(Baseline, Socket.SocketName) && !(Policy.bPublic && Policy.bAllowSocketAdditions))
			{
				Error = SocketAdditionRefused + Policy.ObjectPath;
				return false;
			}
		}
		return true;
	}

	// A scratch skeleton holding the published slot groups; null when the text does not import.
	USkeleton* ImportSlotBaseline(const FString& Text)
	{
		// No reference holds this object beyond the callers' local pointers, so it must be used
		// within the call and not kept across a garbage collection.
		USkeleton* Scratch = NewObject<USkeleton>(GetTransientPackage(), NAME_None, RF_Transient);
		const FProperty* Property = FindFProperty<FProperty>(USkeleton::StaticClass(), FName(SlotGroupsPath));
		if (Property == nullptr)
		{
			return nullptr;
		}
		const TCHAR* End = Property->ImportText_InContainer(*Text, Scratch, Scratch, PPF_None);
		return End != nullptr ? Scratch : nullptr;
	}

	// Runs two passes: published groups and slots must still be there, then everything now present
	// must be published or allowed as an addition. Because the first pass looks for a slot inside
	// its own group, moving it to another group is refused as a change.
	bool ValidateSlotGroups(USkeleton* Skeleton, const FQuorvelAssetInfo& Policy, const FQuorvelAssetFieldInfo& Slots, FString& Error)
	{
		const USkeleton* Scratch = ImportSlotBaseline(Slots.BaselineValue);
		if (Scratch == nullptr)
		{
			Error = InvalidSlotBaseline;
			return false;
		}
		TSet<FName> BaselineSlots;
		for (const FAnimSlotGroup& Group : Scratch->GetSlotGroups())
		{
			BaselineSlots.Append(Group.SlotNames);
		}
		for (const FAnimSlotGroup& Group : Scratch->GetSlotGroups())
		{
			const FAnimSlotGroup* Now = Skeleton->FindAnimSlotGroup(Group.GroupName);
			if (Now == nullptr)
			{
				Error = HostSlotGroupRemoved + Group.GroupName.ToString();
				return false;
			}
			for (const FName& Slot : Group.SlotNames)
			{
				if (!Now->SlotNames.Contains(Slot))
				{
					Error = HostSlotChanged + Slot.ToString();
					return false;
				}
			}
		}
		// An addition needs the asset and its slot field to be both public and editable; one false
		// flag out of the four leaves only published names acceptable.
		const bool bAllowAdd = Policy.bPublic && Policy.bEditable && Slots.bPublic && Slots.bEditable;
		for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
		{
			if (IsBadAddedName(Group.GroupName) || (Scratch->FindAnimSlotGroup(Group.GroupName) == nullptr && !bAllowAdd))
			{
				Error = SlotGroupAdditionRefused + Policy.ObjectPath + TEXT(" :: ") + Group.GroupName.ToString();
				return false;
			}
			for (const FName& Slot : Group.SlotNames)
			{
				if (IsBadAddedName(Slot) || (!BaselineSlots.Contains(Slot) && !bAllowAdd))
				{
					Error = SlotAdditionRefused + Policy.ObjectPath + TEXT(" :: ") + Slot.ToString();
					return false;
				}
			}
		}
		return true;
	}

	// Each slot name with its group's name, in the skeleton's order.
	TMap<FName, FName> SlotGroupsBySlot(const USkeleton* Skeleton)
	{
		TMap<FName, FName> Map;
		for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
		{
			for (const FName& Slot : Group.SlotNames)
			{
				// Add replaces the value of a key already there: a slot listed in G1 and then in
				// G2 ends up under G2.
				Map.Add(Slot, Group.GroupName);
			}
		}
		return Map;
	}

	// The patch asset of that name in ModRoot + "__Quorvel/", reused when it exists.
	template <typename TPatch>
	TPatch* FindOrCreatePatch(const FString& ModRoot, const FString& Name)
	{
		// ModRoot must end with a slash: /Lamp/ and DA_SlotPatch_00001a2b give
		// /Lamp/__Quorvel/DA_SlotPatch_00001a2b. Package and asset share the name, which the
		// lookup below relies on.
		UPackage* Package = CreatePackage(*(ModRoot + TEXT("__Quorvel/") + Name));
		if (TPatch* Existing = FindObject<TPatch>(Package, *Name))
		{
			return Existing;
		}
		TPatch* Patch = NewObject<TPatch>(Package, FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		IAssetRegistry::Get().AssetCreated(Patch);
		return Patch;
	}

	// Only in a bake run: the patch's package is written to its file.
	bool SaveInBakeStage(UObject* Patch)
	{
		if (!FParse::Param(FCommandLine::Get(), BakeStageSwitch))
		{
			return true;
		}
		UPackage* Package = Patch->GetOutermost();
		Package->MarkPackageDirty();
		const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
		return UPackage::SavePackage(Package, nullptr, EObjectFlags(RF_Public | RF_Standalone), *File, nullptr, nullptr, false, true, SAVE_NoError);
	}

	// Compares a fresh snapshot with the record field by field, passing over named state and
	// legacy fields. The loop follows the record's fields, so a path found only in the snapshot
	// does not count as a difference, while a recorded path missing from the snapshot does.
	bool OnlyNamedStateDiffers(UObject* Object, const FQuorvelAssetInfo& Policy)
	{
		FQuorvelAssetInfo Current;
		Snapshot(Object, FQuorvelAssetRule(), Current);
		const FFieldPathIndex CurrentPaths(Current.Fields);
		const QuorvelAssetAdapters::FLegacyFieldJudge Legacy(Object);
		for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
		{
			if (IsNamedStateField(Field.Path, Object) || Legacy.IsLegacy(Field.Path))
			{
				continue;
			}
			const int32 PathNumber = CurrentPaths.Find(Field.Path);
			const FQuorvelAssetFieldInfo* Now = PathNumber != INDEX_NONE ? &Current.Fields[CurrentPaths.FirstField(PathNumber)] : nullptr;
			// A change from Lamp to lamp counts in authored text and is ignored in other fields.
			const ESearchCase::Type Case = IsAuthoredTextField(Object, Field) ? ESearchCase::CaseSensitive : ESearchCase::IgnoreCase;
			if (Now == nullptr || !Now->BaselineValue.Equals(Field.BaselineValue, Case))
			{
				return false;
			}
		}
		return true;
	}
}

// Hashing the path gives the same host asset the same patch name on each build, which is how
// FindOrCreatePatch meets its earlier patch. The hash is padded to eight hex digits: 0x1a2b with
// DA_SlotPatch_ becomes DA_SlotPatch_00001a2b.
FString QuorvelAssetPolicy::NamedPatchName(const TCHAR* Prefix, const UObject* HostAsset)
{
	return FString::Printf(TEXT("%s%08x"), Prefix, FCrc::StrCrc32(*HostAsset->GetPathName()));
}

bool QuorvelAssetPolicy::ValidateNamedAdditions(UObject* Object, const UQuorvelContract& Contract, FString& Error)
{
	const FQuorvelAssetInfo* Policy = FindPolicyForObject(Contract, Object, &Error);
	if (Policy == nullptr)
	{
		return !IsAutomaticReadOnlyObject(Contract, Object);
	}
	if (QuorvelSockets::Supports(Object) && !ValidateSockets(Object, *Policy, Error))
	{
		return false;
	}
	USkeleton* Skeleton = Cast<USkeleton>(Object);
	const FQuorvelAssetFieldInfo* Slots = Skeleton != nullptr ? FindField(*Policy, SlotGroupsPath) : nullptr;
	if (Skeleton != nullptr && Slots != nullptr && !ValidateSlotGroups(Skeleton, *Policy, *Slots, Error))
	{
		return false;
	}
	return true;
}

// True with a null OutPatch means no patch was made: no own record, no public and editable slot
// field, no addition, or a published slot or group not where the baseline has it. False means that
// validation, the baseline import or the save failed.
bool QuorvelAssetPolicy::BuildSlotPatch(USkeleton* Skeleton, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelSkeletonSlotPatch*& OutPatch, FString& Error)
{
	OutPatch = nullptr;
	Error.Reset();
	const FQuorvelAssetInfo* Policy = Skeleton != nullptr ? FindOwnRecord(Contract, Skeleton) : nullptr;
	const FQuorvelAssetFieldInfo* Slots = Policy != nullptr ? FindField(*Policy, SlotGroupsPath) : nullptr;
	if (Slots == nullptr || !Slots->bPublic || !Slots->bEditable)
	{
		return true;
	}
	if (!ValidateNamedAdditions(Skeleton, Contract, Error))
	{
		return false;
	}
	const USkeleton* Scratch = ImportSlotBaseline(Slots->BaselineValue);
	if (Scratch == nullptr)
	{
		Error = InvalidSkeletonSlotBaseline;
		return false;
	}
	const TMap<FName, FName> BaselineSlotGroup = SlotGroupsBySlot(Scratch);
	const TMap<FName, FName> CurrentSlotGroup = SlotGroupsBySlot(Skeleton);
	TSet<FName> BaselineGroups;
	for (const FAnimSlotGroup& Group : Scratch->GetSlotGroups())
	{
		BaselineGroups.Add(Group.GroupName);
	}
	// The map holds one group per slot, so a published slot of G1 that is also listed in a later
	// new group G2 reads as G2 here, and the function ends without a patch.
	for (const TPair<FName, FName>& Entry : BaselineSlotGroup)
	{
		const FName* Group = CurrentSlotGroup.Find(Entry.Key);
		if (Group == nullptr || *Group != Entry.Value)
		{
			return true;
		}
	}
	for (const FName& Group : BaselineGroups)
	{
		if (Skeleton->FindAnimSlotGroup(Group) == nullptr)
		{
			return true;
		}
	}

	// Groups are gathered apart from slots so that a new group with no slots still reaches the
	// patch.
	TArray<FName> AddedGroups;
	for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
	{
		if (!BaselineGroups.Contains(Group.GroupName))
		{
			AddedGroups.Add(Group.GroupName);
		}
	}
	TArray<FQuorvelSkeletonSlotAddition> AddedSlots;
	for (const TPair<FName, FName>& Entry : CurrentSlotGroup)
	{
		if (!BaselineSlotGroup.Contains(Entry.Key))
		{
			// The group may be published or new: baseline G1 with A, and current G1 with A and B
			// plus G2 with C, give B in G1 and C in G2, with G2 in AddedGroups.
			FQuorvelSkeletonSlotAddition& Added = AddedSlots.AddDefaulted_GetRef();
			Added.SlotName = Entry.Key;
			Added.GroupName = Entry.Value;
		}
	}
	if (AddedGroups.IsEmpty() && AddedSlots.IsEmpty())
	{
		return true;
	}
	// FName::Compare orders by text, not by table index, so equal additions give the same order in
	// the patch whatever their order in the skeleton.
	AddedGroups.Sort([](const FName& A, const FName& B) { return A.Compare(B) < 0; });
	AddedSlots.Sort([](const FQuorvelSkeletonSlotAddition& A, const FQuorvelSkeletonSlotAddition& B) { return A.SlotName.Compare(B.SlotName) < 0; });

	OutPatch = FindOrCreatePatch<UQuorvelSkeletonSlotPatch>(ModRoot, NamedPatchName(TEXT("DA_SlotPatch_"), Skeleton));
	OutPatch->Skeleton = FSoftObjectPath(Skeleton);
	OutPatch->AddedGroups = MoveTemp(AddedGroups);
	OutPatch->AddedSlots = MoveTemp(AddedSlots);
	// The patch may be one reused from an earlier build, so the fields not filled here are
	// cleared.
	OutPatch->OriginalGroups.Reset();
	OutPatch->ModGuid = FGuid();
	if (!SaveInBakeStage(OutPatch))
	{
		OutPatch = nullptr;
		Error = SlotPatchSaveFailed;
		return false;
	}
	return true;
}

bool QuorvelAssetPolicy::BuildNamedPatches(UObject* Object, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelSkeletonSlotPatch*& OutSlotPatch,
	UQuorvelSocketPatch*& OutSocketPatch, bool& bOutOnlyNamedState, FString& Error)
{
	OutSlotPatch = nullptr;
	OutSocketPatch = nullptr;
	bOutOnlyNamedState = false;
	const FQuorvelAssetInfo* Policy = Object != nullptr ? FindOwnRecord(Contract, Object) : nullptr;
	if (Policy == nullptr)
	{
		return true;
	}
	if (!ValidateNamedAdditions(Object, Contract, Error))
	{
		return false;
	}
	if (USkeleton* Skeleton = Cast<USkeleton>(Object); Skeleton && !BuildSlotPatch(Skeleton, Contract, ModRoot, OutSlotPatch, Error))
	{
		return false;
	}
	if (QuorvelSockets::Supports(Object) && Policy->bAllowSocketAdditions)
	{
		TArray<FQuorvelSocketDefinition> Baseline;
		if (!ReadPublishedSockets(*Policy, Baseline))
		{
			Error = SocketBaselineMissing;
			return false;
		}
		TArray<FQuorvelSocketDefinition> Added;
		QuorvelSockets::Read(Object, Added);
		// Validation has shown the published sockets to be unchanged, so removal by name is
		// enough: baseline Hand, current Hand and Lamp, leaves Lamp.
		Added.RemoveAll([&Baseline](const FQuorvelSocketDefinition& Socket) { return HasSocketNamed(Baseline, Socket.SocketName); });
		if (!Added.IsEmpty())
		{
			OutSocketPatch = FindOrCreatePatch<UQuorvelSocketPatch>(ModRoot, NamedPatchName(TEXT("DA_SocketPatch_"), Object));
			OutSocketPatch->Target = FSoftObjectPath(Object);
			OutSocketPatch->AddedSockets = MoveTemp(Added);
			OutSocketPatch->ModGuid = FGuid();
			if (!SaveInBakeStage(OutSocketPatch))
			{
				Error = SocketPatchSaveFailed;
				return false;
			}
		}
	}
	if (OutSlotPatch == nullptr && OutSocketPatch == nullptr)
	{
		return true;
	}
	// A record that is not editable settles the flag without a comparison; otherwise the fresh
	// snapshot decides. With no patch made, the flag has already been left false.
	bOutOnlyNamedState = !Policy->bEditable || OnlyNamedStateDiffers(Object, *Policy);
	return true;
}
