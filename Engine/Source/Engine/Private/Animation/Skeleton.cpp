/*
 * Manages a skeleton's sockets and the groups that its animation slots belong to. SetSlotGroupName
 * moves a slot between groups so that it ends up in just one, and GetSlotGroupName finds the group
 * again. After loading, a reference skeleton that breaks the bone rules is emptied.
 */
#include "Animation/Skeleton.h"


#include "UObject/UnrealType.h"

const FName FAnimSlotGroup::DefaultGroupName(TEXT("DefaultGroup"));
const FName FAnimSlotGroup::DefaultSlotName(TEXT("DefaultSlot"));

// Every new skeleton starts with the default group holding the default slot.
USkeleton::USkeleton()
{
	FAnimSlotGroup DefaultGroup(FAnimSlotGroup::DefaultGroupName);
	DefaultGroup.SlotNames.Add(FAnimSlotGroup::DefaultSlotName);
	SlotGroups.Add(DefaultGroup);
}

void USkeleton::PostLoad()
{
	Super::PostLoad();
	ReferenceSkeleton.EmptyIfMalformed(GetPathName());
}

USkeletalMeshSocket* USkeleton::FindSocket(FName InSocketName) const
{
	int32 Unused = INDEX_NONE;
	return FindSocketAndIndex(InSocketName, Unused);
}

USkeletalMeshSocket* USkeleton::FindSocketAndIndex(FName InSocketName, int32& OutIndex) const
{
	OutIndex = INDEX_NONE;
	if (InSocketName.IsNone())
	{
		return nullptr;
	}
	for (int32 Index = 0; Index < Sockets.Num(); ++Index)
	{
		// Socket entries can be null and are skipped; the first match wins.
		if (Sockets[Index] && Sockets[Index]->SocketName == InSocketName)
		{
			OutIndex = Index;
			return Sockets[Index];
		}
	}
	return nullptr;
}

bool USkeleton::ContainsSlotName(const FName& InSlotName) const
{
	for (const FAnimSlotGroup& Group : SlotGroups)
	{
		if (Group.SlotNames.Contains(InSlotName))
		{
			return true;
		}
	}
	return false;
}

FAnimSlotGroup* USkeleton::FindAnimSlotGroup(const FName& InGroupName)
{
	return SlotGroups.FindByPredicate([&InGroupName](const FAnimSlotGroup& Group) { return Group.GroupName == InGroupName; });
}

const FAnimSlotGroup* USkeleton::FindAnimSlotGroup(const FName& InGroupName) const
{
	return const_cast<USkeleton*>(this)->FindAnimSlotGroup(InGroupName);
}

FName USkeleton::GetSlotGroupName(const FName& InSlotName) const
{
	for (const FAnimSlotGroup& Group : SlotGroups)
	{
		if (Group.SlotNames.Contains(InSlotName))
		{
			return Group.GroupName;
		}
	}
	// A slot in no group counts as part of the default group. This also covers slots whose group
	// was taken out by RemoveSlotGroup.
	return FAnimSlotGroup::DefaultGroupName;
}

bool USkeleton::AddSlotGroupName(const FName& InNewGroupName)
{
	if (InNewGroupName.IsNone() || FindAnimSlotGroup(InNewGroupName))
	{
		return false;
	}
	SlotGroups.Add(FAnimSlotGroup(InNewGroupName));
	return true;
}

void USkeleton::SetSlotGroupName(const FName& InSlotName, const FName& InGroupName)
{
	if (InSlotName.IsNone() || InGroupName.IsNone())
	{
		return;
	}
	// Creates the group if needed. This must come before the lookup, since growing SlotGroups can
	// move its elements and leave Target dangling.
	AddSlotGroupName(InGroupName);
	FAnimSlotGroup* Target = FindAnimSlotGroup(InGroupName);
	if (Target->SlotNames.Contains(InSlotName))
	{
		return;
	}
	// Only the name lists inside the groups change here, so Target stays valid.
	RemoveSlotName(InSlotName);
	Target->SlotNames.Add(InSlotName);
}

void USkeleton::RemoveSlotName(const FName& InSlotName)
{
	for (FAnimSlotGroup& Group : SlotGroups)
	{
		Group.SlotNames.Remove(InSlotName);
	}
}

void USkeleton::RemoveSlotGroup(const FName& InGroupName)
{
	SlotGroups.RemoveAll([&InGroupName](const FAnimSlotGroup& Group) { return Group.GroupName == InGroupName; });
}
