/*
 * Replaces socket, slot and slot group names with their runtime names, in place, in loaded
 * objects. AdaptSocketNames renames them where an asset defines them; AdaptTypedNames renames them
 * where an object uses them, first by the object's type and then through its typed members. Both
 * the member and the struct walk take a kind and target from TypedTexts, find the target with
 * ResolveTarget and pass the value to AdaptValue. A failure stops the walk, and names converted
 * before it stay converted. Typed members are cached while an FTypedMemberScope is open.
 */
#include "Names/QuorvelTypedNameConversion.h"

#include "AnimGraphNode_Slot.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "Components/SceneComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "EdGraph/EdGraph.h"
#include "Engine/DataTable.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMeshSocket.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelNameUsage.h"
#include "QuorvelSocketPatch.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

using namespace QuorvelNameMetadata::ConversionMessages;

namespace
{
	// A value's kind and target texts: its metadata, else a rule that Lookup finds.
	struct FTypedTexts
	{
		FString Kind;
		FString Target;
	};

	template <typename FLookup>
	FTypedTexts TypedTexts(const FProperty* Property, FLookup&& Lookup)
	{
		FTypedTexts Texts{Property->GetMetaData(QuorvelNameMetadata::KindKey), Property->GetMetaData(QuorvelNameMetadata::TargetKey)};
		FQuorvelNameUsageRule Rule;
		// Metadata and rule are not mixed: with a kind in the metadata the rule is not asked, even
		// if the target is empty, and a rule that is used replaces a target found without a kind.
		if (Texts.Kind.IsEmpty() && Lookup(Rule))
		{
			Texts.Kind = QuorvelNameMetadata::KindWord(Rule.Kind);
			Texts.Target = Rule.Target;
		}
		return Texts;
	}

	// Types other than the five below count as not empty, so a typed struct field of such a type
	// fails when it has no target.
	bool IsEmptyValue(const FProperty* Property, const void* Value)
	{
		if (CastField<FNameProperty>(Property) != nullptr)
		{
			return static_cast<const FName*>(Value)->IsNone();
		}
		if (CastField<FStrProperty>(Property) != nullptr)
		{
			return static_cast<const FString*>(Value)->IsEmpty();
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return FScriptArrayHelper(Array, Value).Num() == 0;
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return FScriptSetHelper(Set, Value).Num() == 0;
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return FScriptMapHelper(Map, Value).Num() == 0;
		}
		return false;
	}

	// A slot name of a montage track or slot node: converted when the skeleton knows it under
	// either name.
	bool AdaptSlot(FName& Slot, const FGuid& ModGuid, const USkeleton* Skeleton)
	{
		const FName Runtime = UQuorvelNames::AdaptName(Slot, ModGuid, EQuorvelNameKind::AnimationSlot, Skeleton);
		// Testing both names lets the slot pass whether the skeleton lists it under the author's
		// name or the runtime one. Slot is written only on success.
		if (Skeleton == nullptr || (!Skeleton->ContainsSlotName(Slot) && !Skeleton->ContainsSlotName(Runtime)))
		{
			return false;
		}
		Slot = Runtime;
		return true;
	}

	bool AdaptRows(const UDataTable* Table, const FGuid& ModGuid, FString& OutError)
	{
		// The table is const but its row memory is not, so the rows change in place. The caller
		// must have checked that the row struct is not null.
		for (const TPair<FName, uint8*>& Row : Table->GetRowMap())
		{
			const FString Context = Table->GetPathName() + TEXT(" :: Rows.") + Row.Key.ToString();
			if (!QuorvelNameMetadata::AdaptStructNames(Table->GetRowStruct(), Row.Value, ModGuid, Context, OutError, 0))
			{
				return false;
			}
		}
		return true;
	}

	bool AdaptTablePatch(UQuorvelDataTablePatch* Patch, const FGuid& ModGuid, FString& OutError)
	{
		const UDataTable* Donor = Cast<UDataTable>(Patch->TargetTable.TryLoad());
		if (Donor == nullptr || Donor->GetRowStruct() == nullptr)
		{
			OutError = MissingDonor + Patch->GetPathName();
			return false;
		}
		// A cell holds its value as text, so the names are converted in the donor's typed rows
		// first and the cell is then written from them. Exporting before this step would store the
		// author's names.
		if (!AdaptRows(Donor, ModGuid, OutError))
		{
			return false;
		}
		for (FQuorvelTableCell& Cell : Patch->Cells)
		{
			// A missing row gives null here and shares one error with a missing field. Address
			// starts at the row and is handed to Field along with the cell's field text; the
			// export reads from it.
			uint8* Row = Donor->FindRowUnchecked(Cell.Row);
			void* Address = Row;
			const FProperty* Field = Row != nullptr ? QuorvelDataTablePatches::Field(Donor->GetRowStruct(), Row, Cell.Field, Address) : nullptr;
			if (Field == nullptr)
			{
				OutError = MissingCell + Donor->GetPathName() + TEXT(" :: ") + Cell.Row.ToString() + TEXT(".") + Cell.Field;
				return false;
			}
			// ExportTextItem appends to the string, so the old value has to be cleared first.
			Cell.Value.Reset();
			Field->ExportTextItem(Cell.Value, Address, nullptr, const_cast<UDataTable*>(Donor), PPF_Localized);
		}
		return true;
	}

	bool AdaptMontage(UAnimMontage* Montage, const FGuid& ModGuid, FString& OutError)
	{
		for (FSlotAnimationTrack& Track : Montage->SlotAnimTracks)
		{
			const FName Author = Track.SlotName;
			if (!AdaptSlot(Track.SlotName, ModGuid, Montage->GetSkeleton()))
			{
				OutError = UnknownMontageSlot + Montage->GetPathName() + TEXT(" :: ") + Author.ToString();
				return false;
			}
		}
		return true;
	}

	bool AdaptSlotNodes(const UAnimBlueprint* Blueprint, const FGuid& ModGuid, FString& OutError)
	{
		TArray<UEdGraph*> Graphs;
		// Includes nested graphs, so slot nodes inside state machines are reached too.
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Graph : Graphs)
		{
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				UAnimGraphNode_Slot* Slot = Cast<UAnimGraphNode_Slot>(Node);
				const FName Author = Slot != nullptr ? Slot->Node.SlotName : NAME_None;
				if (Slot != nullptr && !AdaptSlot(Slot->Node.SlotName, ModGuid, Blueprint->TargetSkeleton))
				{
					OutError = UnknownGraphSlot + Blueprint->GetPathName() + TEXT(" :: ") + Slot->NodeGuid.ToString(EGuidFormats::Digits) + TEXT(" :: ") + Author.ToString();
					return false;
				}
			}
		}
		return true;
	}

	void AdaptAttachSocket(USceneComponent* Component, const FGuid& ModGuid)
	{
		USceneComponent* Parent = Component->GetAttachParent();
		// The engine keeps this member private, so it is reached through its property.
		FNameProperty* Socket = CastField<FNameProperty>(USceneComponent::StaticClass()->FindPropertyByName(TEXT("AttachSocketName")));
		// The name is looked up on the parent, so a component without one keeps its socket name as
		// it is.
		if (Parent == nullptr || Socket == nullptr)
		{
			return;
		}
		FName& Value = *Socket->ContainerPtrToValuePtr<FName>(Component);
		Value = UQuorvelNames::AdaptName(Value, ModGuid, EQuorvelNameKind::Socket, Parent);
	}

	// The sockets a Blueprint's components attach at live on the parent node's template (when it
	// is a scene component), or for a root node on the inherited component it attaches to.
	bool AdaptComponentAttachments(const UBlueprint* Blueprint, const FGuid& ModGuid, FString& OutError)
	{
		const USimpleConstructionScript* Script = Blueprint->SimpleConstructionScript;
		for (USCS_Node* Node : Script->GetAllNodes())
		{
			// No socket name means there is nothing to convert, and such a node needs no
			// resolvable parent.
			if (Node->AttachToName.IsNone())
			{
				continue;
			}
			const USCS_Node* Parent = Script->FindParentNode(Node);
			const UObject* Target = Parent != nullptr ? Cast<USceneComponent>(Parent->ComponentTemplate) : Node->GetParentComponentTemplate(Blueprint);
			if (Target == nullptr)
			{
				OutError = UnresolvedAttachment + Blueprint->GetPathName() + TEXT(" :: ") + Node->GetVariableName().ToString();
				return false;
			}
			Node->AttachToName = UQuorvelNames::AdaptName(Node->AttachToName, ModGuid, EQuorvelNameKind::Socket, Target);
		}
		return true;
	}

	// A class member that carries a name kind, with its kind and target texts.
	struct FTypedMember
	{
		const FProperty* Property = nullptr;
		FTypedTexts Texts;
	};

	// The Mod is part of the key because usage rules are looked up per Mod, so one class can have
	// different typed members for two Mods.
	struct FClassKey
	{
		const UClass* Class = nullptr;
		FGuid ModGuid;
		friend bool operator==(const FClassKey& A, const FClassKey& B) { return A.Class == B.Class && A.ModGuid == B.ModGuid; }
		friend uint32 GetTypeHash(const FClassKey& Key) { return HashCombineFast(GetTypeHash(Key.Class), GetTypeHash(Key.ModGuid)); }
	};

	// The typed members found within the open member scopes, per class and Mod, and the entry asked
	// for last (objects of one class often come in a row). Last points into ByClass and is set
	// again whenever ByClass grows.
	struct FTypedMemberCache
	{
		// Counts the open scopes; at zero the cache is neither read nor filled.
		int32 Depth = 0;
		TMap<FClassKey, TArray<FTypedMember>> ByClass;
		FClassKey LastKey;
		const TArray<FTypedMember>* Last = nullptr;
	};

	// One cache serves all callers and has no lock, so scopes and conversions must stay on one
	// thread.
	FTypedMemberCache& MemberCache()
	{
		static FTypedMemberCache Cache;
		return Cache;
	}

	// The members of Class (supers included), in field order, that carry a name kind.
	TArray<FTypedMember> FindTypedMembers(const UClass* Class, const FGuid& ModGuid)
	{
		TArray<FTypedMember> Members;
		for (TFieldIterator<FProperty> It(Class); It; ++It)
		{
			const FProperty* Property = *It;
			FTypedTexts Texts = TypedTexts(Property, [&](FQuorvelNameUsageRule& Rule) {
				// The lookup uses the class that declares the member and no function name, so an
				// inherited member finds the rule written for its parent class.
				FName Function = NAME_None;
				return QuorvelNameMetadata::FindNameUsage(Property->GetOwnerClass(), Function, Property->GetFName(), ModGuid, Rule);
			});
			if (!Texts.Kind.IsEmpty())
			{
				Members.Add(FTypedMember{Property, MoveTemp(Texts)});
			}
		}
		return Members;
	}

	bool AdaptDefaults(UObject* Object, const FGuid& ModGuid, FString& OutError)
	{
		FTypedMemberCache& Cache = MemberCache();
		TArray<FTypedMember> Found;
		const TArray<FTypedMember>* Members = nullptr;
		// Within a scope the member list of a class is built once and reused; outside one it is
		// built for this call and held in Found.
		if (Cache.Depth > 0)
		{
			const FClassKey Key{Object->GetClass(), ModGuid};
			if (Cache.Last == nullptr || !(Cache.LastKey == Key))
			{
				Cache.Last = Cache.ByClass.Find(Key);
				if (Cache.Last == nullptr)
				{
					Cache.Last = &Cache.ByClass.Add(Key, FindTypedMembers(Object->GetClass(), ModGuid));
				}
				Cache.LastKey = Key;
			}
			Members = Cache.Last;
		}
		else
		{
			Found = FindTypedMembers(Object->GetClass(), ModGuid);
			Members = &Found;
		}
		for (const FTypedMember& Member : *Members)
		{
			const FProperty* Property = Member.Property;
			EQuorvelNameKind Kind;
			// An unknown kind word fails even if the value is unset.
			if (!QuorvelNameMetadata::ParseNameKind(Member.Texts.Kind, Kind))
			{
				OutError = InvalidDefaultKind + Object->GetPathName() + TEXT(" :: ") + Property->GetName();
				return false;
			}
			void* Value = Property->ContainerPtrToValuePtr<void>(Object);
			if (const UObject* Target = QuorvelNameMetadata::ResolveTarget(Object->GetClass(), Object, Member.Texts.Target))
			{
				if (!QuorvelNameMetadata::AdaptValue(Property, Value, ModGuid, Kind, Target))
				{
					OutError = UnsupportedDefault + Object->GetPathName() + TEXT(" :: ") + Property->GetName();
					return false;
				}
				continue;
			}
			// Without a target only an unset single value passes; a container fails even empty.
			const bool bUnset = (CastField<FNameProperty>(Property) != nullptr || CastField<FStrProperty>(Property) != nullptr) && IsEmptyValue(Property, Value);
			if (!bUnset)
			{
				OutError = DefaultWithoutTarget + Object->GetPathName() + TEXT(" :: ") + Property->GetName();
				return false;
			}
		}
		return true;
	}

	bool AdaptSetValue(const FSetProperty* Set, void* Value, const FGuid& ModGuid, EQuorvelNameKind Kind, const UObject* Target)
	{
		// The work is done on a copy, so a collision or an unsupported element leaves the real set
		// as it was. The raw memory must be initialized before a set can be copied into it.
		void* Copy = FMemory::Malloc(Set->ElementSize, Set->Alignment);
		Set->InitializeValue(Copy);
		Set->CopyCompleteValue(Copy, Value);
		FScriptSetHelper Helper(Set, Copy);
		// The converted elements' texts, ignoring case as the set's element comparison does: a text
		// met before is a collision.
		TSet<FString> Texts;
		Texts.Reserve(Helper.Num());
		bool bOk = true;
		for (int32 Index = 0; bOk && Index < Helper.GetMaxIndex(); ++Index)
		{
			// Set storage can have holes where elements were removed, so the loop runs to the
			// highest index and skips them.
			if (!Helper.IsValidIndex(Index))
			{
				continue;
			}
			uint8* Element = Helper.GetElementPtr(Index);
			bOk = QuorvelNameMetadata::AdaptValue(Set->ElementProp, Element, ModGuid, Kind, Target);
			FString Text;
			Set->ElementProp->ExportTextItem(Text, Element, nullptr, nullptr, PPF_None);
			bool bCollides = false;
			// Two elements that convert to the same text would leave a duplicate in the set, so
			// this fails instead of dropping one.
			Texts.Add(MoveTemp(Text), &bCollides);
			bOk = bOk && !bCollides;
		}
		if (bOk)
		{
			// The elements were changed in place, so their hashes are out of date; lookups would
			// miss them without this step.
			Helper.Rehash();
			Set->CopyCompleteValue(Value, Copy);
		}
		// Runs on success and failure alike: the copy owns its own storage, which must be released
		// before the raw block is freed.
		Set->DestroyValue(Copy);
		FMemory::Free(Copy);
		return bOk;
	}
}

namespace
{
	// A slot group of a skeleton and the runtime names of it and its slots.
	struct FSlotGroupNames
	{
		FName Group;
		FName RuntimeGroup;
		TArray<FName> Slots;
		// Parallel to Slots: the same index holds the runtime name of the same slot, equal to it
		// when nothing changes.
		TArray<FName> RuntimeSlots;
	};

	// Renaming slots one at a time costs a scan of every slot per rename. When every group and
	// slot name is set and held once, and every runtime name that differs is new to the skeleton
	// and made once, each rename only moves one name, and the edits end in these groups, built
	// here in one pass: a group that keeps its name keeps its place, with its unrenamed slots
	// first and the renamed ones after, in order; a renamed group follows all the kept ones, with
	// all its slots. False, changing nothing, when the names do not allow it.
	bool RenameSlotsInOnePass(USkeleton& Skeleton, const TArray<FSlotGroupNames>& Names)
	{
		TSet<FName> Groups;
		TSet<FName> Slots;
		bool bRepeated = false;
		for (const FSlotGroupNames& Group : Names)
		{
			// Each Add overwrites the flag with whether the name was already in the set, so it
			// must be tested before the next Add.
			Groups.Add(Group.Group, &bRepeated);
			if (Group.Group.IsNone() || bRepeated)
			{
				return false;
			}
			for (const FName& Slot : Group.Slots)
			{
				Slots.Add(Slot, &bRepeated);
				if (Slot.IsNone() || bRepeated)
				{
					return false;
				}
			}
		}
		// A second loop, because a runtime name has to be compared with the names of all groups,
		// later ones included. If one group renames "S1" to "S2" while another already holds "S2",
		// the one-pass way is refused.
		for (const FSlotGroupNames& Group : Names)
		{
			// A name that stays the same is already in the set from the first loop and would
			// wrongly count as repeated.
			if (Group.RuntimeGroup != Group.Group)
			{
				Groups.Add(Group.RuntimeGroup, &bRepeated);
				if (Group.RuntimeGroup.IsNone() || bRepeated)
				{
					return false;
				}
			}
			for (int32 Index = 0; Index < Group.Slots.Num(); ++Index)
			{
				if (Group.RuntimeSlots[Index] != Group.Slots[Index])
				{
					Slots.Add(Group.RuntimeSlots[Index], &bRepeated);
					if (Group.RuntimeSlots[Index].IsNone() || bRepeated)
					{
						return false;
					}
				}
			}
		}
		TArray<FAnimSlotGroup> Kept;
		TArray<FAnimSlotGroup> Renamed;
		for (const FSlotGroupNames& Group : Names)
		{
			if (Group.RuntimeGroup != Group.Group)
			{
				FAnimSlotGroup& Moved = Renamed.Emplace_GetRef(Group.RuntimeGroup);
				// RuntimeSlots also holds the slots that keep their names, so this is the group's
				// full list, in its old order.
				Moved.SlotNames = Group.RuntimeSlots;
				continue;
			}
			// Slots a, b, c where only b becomes b2 end as a, c, b2: the first loop adds those
			// that stay, the second those that change.
			FAnimSlotGroup& Same = Kept.Emplace_GetRef(Group.Group);
			Same.SlotNames.Reserve(Group.Slots.Num());
			for (int32 Index = 0; Index < Group.Slots.Num(); ++Index)
			{
				if (Group.RuntimeSlots[Index] == Group.Slots[Index])
				{
					Same.SlotNames.Add(Group.Slots[Index]);
				}
			}
			for (int32 Index = 0; Index < Group.Slots.Num(); ++Index)
			{
				if (Group.RuntimeSlots[Index] != Group.Slots[Index])
				{
					Same.SlotNames.Add(Group.RuntimeSlots[Index]);
				}
			}
		}
		Kept.Append(Renamed);
		// The skeleton is first written here, which is why each early return above leaves it
		// untouched.
		Skeleton.SlotGroups = MoveTemp(Kept);
		return true;
	}
}

// The flag is set before the body raises the depth, so it is true just for the scope opened at
// depth zero.
QuorvelNameMetadata::FTypedMemberScope::FTypedMemberScope()
	: bOutermost(MemberCache().Depth == 0)
{
	++MemberCache().Depth;
}

QuorvelNameMetadata::FTypedMemberScope::~FTypedMemberScope()
{
	FTypedMemberCache& Cache = MemberCache();
	--Cache.Depth;
	// An inner scope leaves the entries for the outer one. The cache holds plain class and
	// property pointers that do not keep a class alive, so they must not outlast the outermost
	// scope, and Last must go along with the map it points into.
	if (bOutermost)
	{
		Cache.ByClass.Reset();
		Cache.Last = nullptr;
	}
}

void QuorvelNameMetadata::AdaptSocketNames(UObject* Asset, const UQuorvelNameMap* NameMap)
{
	if (Asset == nullptr || NameMap == nullptr)
	{
		return;
	}
	const FGuid ModGuid = NameMap->ModGuid;
	if (QuorvelSockets::Supports(Asset))
	{
		TArray<UObject*> Inner;
		// The false argument limits this to objects directly inside the asset.
		GetObjectsWithOuter(Asset, Inner, false);
		for (UObject* Object : Inner)
		{
			if (UStaticMeshSocket* Static = Cast<UStaticMeshSocket>(Object))
			{
				Static->SocketName = UQuorvelNames::AdaptName(Static->SocketName, ModGuid, EQuorvelNameKind::Socket, Asset);
			}
			else if (USkeletalMeshSocket* Skeletal = Cast<USkeletalMeshSocket>(Object))
			{
				Skeletal->SocketName = UQuorvelNames::AdaptName(Skeletal->SocketName, ModGuid, EQuorvelNameKind::Socket, Asset);
			}
		}
		// Called once after the loop, so it sees all the new names.
		QuorvelSockets::Refresh(Asset);
	}
	USkeleton* Skeleton = Cast<USkeleton>(Asset);
	if (Skeleton == nullptr)
	{
		return;
	}
	// The groups and their runtime names are copied out before any edit, because the calls below
	// change the very array that GetSlotGroups returns.
	TArray<FSlotGroupNames> Names;
	Names.Reserve(Skeleton->GetSlotGroups().Num());
	for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
	{
		FSlotGroupNames& Named = Names.AddDefaulted_GetRef();
		Named.Group = Group.GroupName;
		Named.RuntimeGroup = UQuorvelNames::AdaptName(Group.GroupName, ModGuid, EQuorvelNameKind::AnimationSlotGroup, Skeleton);
		Named.Slots = Group.SlotNames;
		Named.RuntimeSlots.Reserve(Group.SlotNames.Num());
		for (const FName& Slot : Group.SlotNames)
		{
			Named.RuntimeSlots.Add(UQuorvelNames::AdaptName(Slot, ModGuid, EQuorvelNameKind::AnimationSlot, Skeleton));
		}
	}
	// This handles the plain case; names that repeat, are none or clash fall through to the slower
	// walk.
	if (RenameSlotsInOnePass(*Skeleton, Names))
	{
		return;
	}
	// Walked in the order of the groups as they were: a renamed slot leaves, its runtime name
	// joins the group's runtime name (moving out of any group that held it), and a renamed group
	// replaces the old one.
	for (const FSlotGroupNames& Group : Names)
	{
		for (int32 Index = 0; Index < Group.Slots.Num(); ++Index)
		{
			if (Group.RuntimeSlots[Index] != Group.Slots[Index])
			{
				Skeleton->RemoveSlotName(Group.Slots[Index]);
			}
			// Also called for a slot that keeps its name, since its group may be the one that is
			// renamed.
			Skeleton->SetSlotGroupName(Group.RuntimeSlots[Index], Group.RuntimeGroup);
		}
		if (Group.RuntimeGroup != Group.Group)
		{
			// A group without slots never entered the loop above, so its runtime name has to be
			// added here. The old group goes last, after its slots have moved out.
			Skeleton->AddSlotGroupName(Group.RuntimeGroup);
			Skeleton->RemoveSlotGroup(Group.Group);
		}
	}
}

bool QuorvelNameMetadata::AdaptTypedNames(UObject* Object, const FGuid& ModGuid, FString& OutError)
{
	if (Object == nullptr)
	{
		return true;
	}
	// A patch ends here: only its cells are converted, and its own members do not go through
	// AdaptDefaults. The other types below go on to it.
	if (UQuorvelDataTablePatch* Patch = Cast<UQuorvelDataTablePatch>(Object))
	{
		return AdaptTablePatch(Patch, ModGuid, OutError);
	}
	if (const UDataTable* Table = Cast<UDataTable>(Object))
	{
		if (Table->GetRowStruct() == nullptr)
		{
			OutError = NoRowStruct + Table->GetPathName();
			return false;
		}
		if (!AdaptRows(Table, ModGuid, OutError))
		{
			return false;
		}
	}
	if (UAnimMontage* Montage = Cast<UAnimMontage>(Object); Montage != nullptr && !AdaptMontage(Montage, ModGuid, OutError))
	{
		return false;
	}
	if (const UAnimBlueprint* Blueprint = Cast<UAnimBlueprint>(Object); Blueprint != nullptr && !AdaptSlotNodes(Blueprint, ModGuid, OutError))
	{
		return false;
	}
	if (USceneComponent* Component = Cast<USceneComponent>(Object))
	{
		AdaptAttachSocket(Component, ModGuid);
	}
	// An animation Blueprint is a Blueprint as well, so it passes through both the slot node step
	// above and this one.
	if (const UBlueprint* Blueprint = Cast<UBlueprint>(Object);
		Blueprint != nullptr && Blueprint->SimpleConstructionScript != nullptr && !AdaptComponentAttachments(Blueprint, ModGuid, OutError))
	{
		return false;
	}
	return AdaptDefaults(Object, ModGuid, OutError);
}

bool QuorvelNameMetadata::AdaptStructNames(const UScriptStruct* Struct, void* Data, const FGuid& ModGuid, const FString& Context, FString& OutError, int32 Depth)
{
	// A table row starts at depth 0 and each struct inside it adds one, so levels 0 to MaxNesting
	// are walked and the next one fails.
	if (Depth > MaxNesting)
	{
		OutError = NestingLimit + Context;
		return false;
	}
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		const FProperty* Property = *It;
		// The path grows with each level to name the exact field in errors: element 2 of Parts in
		// row R1 gives "... :: Rows.R1.Parts[2].Socket".
		const FString Field = Context + TEXT(".") + Property->GetName();
		void* Value = Property->ContainerPtrToValuePtr<void>(Data);
		const FTypedTexts Texts = TypedTexts(Property, [&](FQuorvelNameUsageRule& Rule) { return FindStructNameUsage(Struct, Property->GetFName(), ModGuid, Rule); });
		// A field without a kind is not converted itself, but a struct inside it may hold fields
		// that have one.
		if (Texts.Kind.IsEmpty())
		{
			if (const FStructProperty* Inner = CastField<FStructProperty>(Property))
			{
				// A fixed-size array member has ArrayDim above 1, and each of its elements is a
				// struct to walk.
				for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
				{
					if (!AdaptStructNames(Inner->Struct, Property->ContainerPtrToValuePtr<void>(Data, Index), ModGuid, Field, OutError, Depth + 1))
					{
						return false;
					}
				}
			}
			else if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
			{
				// Null when the elements are not structs, and the loop then does not run.
				const FStructProperty* Element = CastField<FStructProperty>(Array->Inner);
				FScriptArrayHelper Helper(Array, Value);
				for (int32 Index = 0; Element != nullptr && Index < Helper.Num(); ++Index)
				{
					if (!AdaptStructNames(Element->Struct, Helper.GetRawPtr(Index), ModGuid, Field + FString::Printf(TEXT("[%d]"), Index), OutError, Depth + 1))
					{
						return false;
					}
				}
			}
			else if (const FSetProperty* Set = CastField<FSetProperty>(Property); Set != nullptr && HoldsTypedNames(Set->ElementProp, ModGuid, Depth + 1))
			{
				// Changing a name inside an element would change its hash and could make two
				// elements equal, so such a set is refused rather than walked.
				OutError = SetElements + Field;
				return false;
			}
			else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
			{
				// Keys are hashed like set elements and are refused for the same reason; values
				// are not hashed and can be changed in place.
				if (HoldsTypedNames(Map->KeyProp, ModGuid, Depth + 1))
				{
					OutError = MapKeys + Field;
					return false;
				}
				const FStructProperty* MapValue = CastField<FStructProperty>(Map->ValueProp);
				FScriptMapHelper Helper(Map, Value);
				// Map storage can have holes. The number in the error path is this storage index,
				// not the key.
				for (int32 Index = 0; MapValue != nullptr && Index < Helper.GetMaxIndex(); ++Index)
				{
					if (Helper.IsValidIndex(Index)
						&& !AdaptStructNames(MapValue->Struct, Helper.GetValuePtr(Index), ModGuid, Field + FString::Printf(TEXT("[%d]"), Index), OutError, Depth + 1))
					{
						return false;
					}
				}
			}
			continue;
		}
		EQuorvelNameKind Kind;
		if (!ParseNameKind(Texts.Kind, Kind))
		{
			OutError = InvalidFieldKind + Field;
			return false;
		}
		// The target text is looked up among the members of the same struct value, so each row or
		// element can name its own target.
		if (const UObject* Target = ResolveTarget(Struct, Data, Texts.Target))
		{
			// AdaptValue converts one value, so a typed fixed-size array is refused.
			if (Property->ArrayDim != 1 || !AdaptValue(Property, Value, ModGuid, Kind, Target))
			{
				OutError = UnsupportedField + Field;
				return false;
			}
			continue;
		}
		// Looser than AdaptDefaults: here an empty array, set or map also passes without a target.
		if (!IsEmptyValue(Property, Value))
		{
			OutError = FieldWithoutTarget + Field;
			return false;
		}
	}
	return true;
}

bool QuorvelNameMetadata::AdaptValue(const FProperty* Property, void* Value, const FGuid& ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	if (CastField<FNameProperty>(Property) != nullptr)
	{
		FName& Name = *static_cast<FName*>(Value);
		Name = UQuorvelNames::AdaptName(Name, ModGuid, Kind, Target);
		return true;
	}
	if (CastField<FStrProperty>(Property) != nullptr)
	{
		FString& Text = *static_cast<FString*>(Value);
		Text = UQuorvelNames::AdaptString(Text, ModGuid, Kind, Target);
		return true;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		FScriptArrayHelper Helper(Array, Value);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			// Elements share the kind and target of the array. An unsupported element type shows
			// up only when there is an element, so an empty array passes.
			if (!AdaptValue(Array->Inner, Helper.GetRawPtr(Index), ModGuid, Kind, Target))
			{
				return false;
			}
		}
		return true;
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return AdaptSetValue(Set, Value, ModGuid, Kind, Target);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		// The same map is given as source and destination, so the result takes its place. The
		// error text is dropped because the callers write their own, naming the object or field.
		FString Ignored;
		return UQuorvelNames::AdaptMapKeysRaw(Value, Map, Value, Map, ModGuid, Kind, Target, Ignored);
	}
	return false;
}

UObject* QuorvelNameMetadata::ResolveTarget(const UStruct* Owner, const void* Container, const FString& TargetText)
{
	if (TargetText.IsEmpty())
	{
		return nullptr;
	}
	// The length is tested first because an FName cannot hold a text of any length, and a full
	// asset path may be too long for one.
	const FProperty* Member = TargetText.Len() <= MaxMemberNameLength ? FindMemberProperty(Owner, FName(*TargetText)) : nullptr;
	// Must come before the general case: a soft reference property is an object property too, and
	// the branch below would read it without loading its asset.
	if (const FSoftObjectProperty* Soft = CastField<FSoftObjectProperty>(Member))
	{
		if (UObject* Loaded = Soft->ContainerPtrToValuePtr<FSoftObjectPtr>(const_cast<void*>(Container))->LoadSynchronous())
		{
			return Loaded;
		}
	}
	else if (const FObjectPropertyBase* Reference = CastField<FObjectPropertyBase>(Member))
	{
		if (UObject* Held = Reference->GetObjectPropertyValue(Reference->ContainerPtrToValuePtr<void>(Container)))
		{
			return Held;
		}
	}
	// Reached when no such member exists or the member holds nothing. A null result is not an
	// error here; the callers decide whether the value may go without a target.
	if (IsAssetPathTarget(TargetText))
	{
		return LoadObject<UObject>(nullptr, *TargetText);
	}
	return nullptr;
}
