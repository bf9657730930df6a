/*
 * Edits the sockets of skeletons, skeletal meshes and static meshes, and the animation slots and
 * slot groups of skeletons. Each operation first rejects impossible requests, then asks the
 * matching editor hook, and only then opens a scoped transaction, calls Modify and makes the
 * change. That order matters: a refused edit leaves no transaction behind, and Modify has to see
 * the values from before the change for undo to bring them back. Socket operations share
 * VisitOwnSockets, which hides where each asset type keeps its list.
 */
#include "Editor/SocketAndSlotEditor.h"

#include "Animation/Skeleton.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	bool IsSocketAdditionAllowed(UObject* Asset)
	{
		// An unbound hook allows the edit; a bound one decides alone.
		return !FEditorHookSlots::SocketAddition.IsBound() || FEditorHookSlots::SocketAddition.Execute(Asset);
	}

	bool IsSocketChangeAllowed(UObject* Asset)
	{
		return !FEditorHookSlots::SocketChange.IsBound() || FEditorHookSlots::SocketChange.Execute(Asset);
	}

	bool IsSlotChangeAllowed(USkeleton* Skeleton, FName Name, bool bIsGroup)
	{
		return !FEditorHookSlots::SlotChange.IsBound() || FEditorHookSlots::SlotChange.Execute(Skeleton, Name, bIsGroup, false);
	}

	// Calls Visit with the socket list the asset owns; false for an asset that owns none.
	template <typename Visitor>
	bool VisitOwnSockets(UObject* Asset, Visitor Visit)
	{
		if (USkeleton* Skeleton = Cast<USkeleton>(Asset))
		{
			Visit(Skeleton->Sockets);
			return true;
		}
		if (USkeletalMesh* Mesh = Cast<USkeletalMesh>(Asset))
		{
			// These are the mesh's own sockets without those of its skeleton, so names are
			// compared within the mesh only.
			Visit(Mesh->GetMeshOnlySocketList());
			return true;
		}
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset))
		{
			Visit(Mesh->Sockets);
			return true;
		}
		return false;
	}

	FName NameOf(const UObject* Socket)
	{
		if (const USkeletalMeshSocket* Skeletal = Cast<USkeletalMeshSocket>(Socket))
		{
			return Skeletal->SocketName;
		}
		const UStaticMeshSocket* Static = Cast<UStaticMeshSocket>(Socket);
		// A null socket or one of another type yields NAME_None, which FindOwnSocket does not
		// count as a taken name.
		return Static ? Static->SocketName : NAME_None;
	}

	// Whether the asset owns Socket, and whether a socket other than Except has Name.
	void FindOwnSocket(UObject* Asset, const UObject* Socket, FName Name, const UObject* Except, bool& bOwned, bool& bNameTaken)
	{
		bOwned = false;
		bNameTaken = false;
		VisitOwnSockets(Asset, [&](const auto& Sockets) {
			for (const UObject* Each : Sockets)
			{
				// The null test keeps an empty list entry from matching a null Socket and
				// reporting it as owned.
				bOwned |= Socket != nullptr && Each == Socket;
				// Except lets a socket keep its own name. FName comparison ignores case, so
				// changing "Hand" to "hand" would otherwise collide with the socket being renamed.
				bNameTaken |= Each != nullptr && Each != Except && !Name.IsNone() && NameOf(Each) == Name;
			}
		});
	}

	void RebuildIfSkeletalMesh(UObject* Asset)
	{
		if (USkeletalMesh* Mesh = Cast<USkeletalMesh>(Asset))
		{
			Mesh->RebuildSocketMap();
		}
	}

	// Add puts the new socket into the asset's list; the rest is common to all asset types.
	// Returns null when the asset is null, the name is None or taken, or the hook refuses.
	template <typename SocketType, typename AddType>
	SocketType* AddSocketTo(UObject* Asset, FName SocketName, AddType Add)
	{
		bool bOwned = false;
		bool bTaken = false;
		FindOwnSocket(Asset, nullptr, SocketName, nullptr, bOwned, bTaken);
		// The hook comes last so that it is consulted only about additions that could really
		// happen.
		if (Asset == nullptr || SocketName.IsNone() || bTaken || !IsSocketAdditionAllowed(Asset))
		{
			return nullptr;
		}
		FScopedTransaction Transaction(FText::FromString(TEXT("Add Socket")));
		Asset->Modify();
		// The asset becomes the socket's outer, which ties the socket to the asset's package.
		SocketType* Socket = NewObject<SocketType>(Asset);
		Socket->SocketName = SocketName;
		Add(Socket);
		RebuildIfSkeletalMesh(Asset);
		return Socket;
	}
}

USkeletalMeshSocket* FSocketAndSlotEditor::AddSocket(USkeleton* Skeleton, FName SocketName, FName BoneName)
{
	// The lambda dereferences Skeleton, but AddSocketTo calls it only after its null check.
	USkeletalMeshSocket* Socket = AddSocketTo<USkeletalMeshSocket>(Skeleton, SocketName, [Skeleton](USkeletalMeshSocket* Made) { Skeleton->Sockets.Add(Made); });
	if (Socket)
	{
		Socket->BoneName = BoneName;
	}
	return Socket;
}

USkeletalMeshSocket* FSocketAndSlotEditor::AddSocket(USkeletalMesh* Mesh, FName SocketName, FName BoneName)
{
	USkeletalMeshSocket* Socket = AddSocketTo<USkeletalMeshSocket>(Mesh, SocketName, [Mesh, BoneName](USkeletalMeshSocket* Made) {
		// The bone is set before the mesh receives the socket, so the mesh never holds it without
		// its bone.
		Made->BoneName = BoneName;
		Mesh->AddSocket(Made);
	});
	return Socket;
}

UStaticMeshSocket* FSocketAndSlotEditor::AddSocket(UStaticMesh* Mesh, FName SocketName)
{
	return AddSocketTo<UStaticMeshSocket>(Mesh, SocketName, [Mesh](UStaticMeshSocket* Made) { Mesh->AddSocket(Made); });
}

bool FSocketAndSlotEditor::RenameSocket(UObject* Asset, UObject* Socket, FName NewName)
{
	bool bOwned = false;
	bool bTaken = false;
	// Passing Socket as the exception means that renaming to the current name counts as a valid
	// rename, not as a clash.
	FindOwnSocket(Asset, Socket, NewName, Socket, bOwned, bTaken);
	if (!bOwned || NewName.IsNone() || bTaken || !IsSocketChangeAllowed(Asset))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Rename Socket")));
	// The name lives in the socket, not in the asset's list, so it is the socket that must be
	// recorded.
	Socket->Modify();
	if (USkeletalMeshSocket* Skeletal = Cast<USkeletalMeshSocket>(Socket))
	{
		Skeletal->SocketName = NewName;
	}
	else
	{
		// Ownership was established above and the visited lists hold just the two socket types, so
		// a socket that is not skeletal must be a static mesh one.
		CastChecked<UStaticMeshSocket>(Socket)->SocketName = NewName;
	}
	// The skeletal mesh's socket map still reflects the old name until it is rebuilt.
	RebuildIfSkeletalMesh(Asset);
	return true;
}

bool FSocketAndSlotEditor::RemoveSocket(UObject* Asset, UObject* Socket)
{
	bool bOwned = false;
	bool bTaken = false;
	// With NAME_None the name test cannot succeed; only ownership matters for a removal.
	FindOwnSocket(Asset, Socket, NAME_None, nullptr, bOwned, bTaken);
	if (!bOwned || !IsSocketChangeAllowed(Asset))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Delete Socket")));
	Asset->Modify();
	VisitOwnSockets(Asset, [Socket](auto& Sockets) { Sockets.RemoveAll([Socket](const UObject* Each) { return Each == Socket; }); });
	RebuildIfSkeletalMesh(Asset);
	return true;
}

bool FSocketAndSlotEditor::AddSlotGroup(USkeleton* Skeleton, FName GroupName)
{
	// An existing group is a refusal, so the hook is asked only about new names.
	if (Skeleton == nullptr || GroupName.IsNone() || Skeleton->FindAnimSlotGroup(GroupName) || !IsSlotChangeAllowed(Skeleton, GroupName, true))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Add Slot Group")));
	Skeleton->Modify();
	return Skeleton->AddSlotGroupName(GroupName);
}

bool FSocketAndSlotEditor::SetSlotGroup(USkeleton* Skeleton, FName SlotName, FName GroupName)
{
	if (Skeleton == nullptr || SlotName.IsNone() || GroupName.IsNone())
	{
		return false;
	}
	const FAnimSlotGroup* Group = Skeleton->FindAnimSlotGroup(GroupName);
	// A slot already in the group is refused as no change. Otherwise the slot is asked about
	// first, and a group that does not exist yet needs its own permission too, since this call
	// would introduce it. For example, moving "Reload" to an unknown group "Upper" asks about
	// "Reload", then "Upper".
	if ((Group && Group->SlotNames.Contains(SlotName)) || !IsSlotChangeAllowed(Skeleton, SlotName, false) || (!Group && !IsSlotChangeAllowed(Skeleton, GroupName, true)))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Set Slot Group")));
	Skeleton->Modify();
	Skeleton->SetSlotGroupName(SlotName, GroupName);
	return true;
}

bool FSocketAndSlotEditor::RemoveSlot(USkeleton* Skeleton, FName SlotName)
{
	// An unknown slot returns false before the hook is asked, and no transaction appears in the
	// undo history.
	if (Skeleton == nullptr || !Skeleton->ContainsSlotName(SlotName) || !IsSlotChangeAllowed(Skeleton, SlotName, false))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Delete Slot")));
	Skeleton->Modify();
	Skeleton->RemoveSlotName(SlotName);
	return true;
}

bool FSocketAndSlotEditor::RemoveSlotGroup(USkeleton* Skeleton, FName GroupName)
{
	if (Skeleton == nullptr || !Skeleton->FindAnimSlotGroup(GroupName) || !IsSlotChangeAllowed(Skeleton, GroupName, true))
	{
		return false;
	}
	FScopedTransaction Transaction(FText::FromString(TEXT("Delete Slot Group")));
	Skeleton->Modify();
	Skeleton->RemoveSlotGroup(GroupName);
	return true;
}
