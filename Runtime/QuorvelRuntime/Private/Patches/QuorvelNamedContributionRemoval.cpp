#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"

#include "Animation/AnimInstance.h"
#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "Components/SceneComponent.h"
#include "Templates/Casts.h"
#include "Misc/CoreMisc.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

// The named-contribution removal: every use of a Mod's additions is looked for first, and only
// when none remains are the sockets, slots, empty slot groups and names taken away. The walks over
// live objects run once per call, whatever the number of sockets, so stopping Mods stays linear in
// the number of live objects.

namespace
{
	// Only format 7 and later record runtime names; older slot additions cannot be told apart.
	constexpr int32 FirstNamedFormat = 7;

	const FName SlotNodeStructName(TEXT("AnimNode_Slot"));
	const FName SlotNodeNameProperty(TEXT("SlotName"));
	const FName SocketNameProperty(TEXT("SocketName"));

	// The Mod's added sockets whose target is still loaded.
	TArray<TPair<UObject*, FName>> LoadedSockets(const TArray<FQuorvelAppliedSocket>* Sockets)
	{
		TArray<TPair<UObject*, FName>> Loaded;
		if (Sockets != nullptr)
		{
			for (const FQuorvelAppliedSocket& Socket : *Sockets)
			{
				if (UObject* Target = Socket.Target.Get())
				{
					Loaded.Emplace(Target, Socket.SocketName);
				}
			}
		}
		return Loaded;
	}

	bool IsAttachedToAny(const TArray<TPair<UObject*, FName>>& Sockets)
	{
		if (Sockets.Num() == 0)
		{
			return false;
		}
		TMap<FName, TArray<const UObject*>> TargetsByName;
		for (const TPair<UObject*, FName>& Socket : Sockets)
		{
			TargetsByName.FindOrAdd(Socket.Value).Add(Socket.Key);
		}
		for (TObjectIterator<USceneComponent> It; It; ++It)
		{
			const TArray<const UObject*>* Targets = TargetsByName.Find(It->GetAttachSocketName());
			if (Targets != nullptr && It->GetAttachParent() != nullptr
				&& Targets->Contains(UQuorvelNames::NameTarget(It->GetAttachParent(), EQuorvelNameKind::Socket)))
			{
				return true;
			}
		}
		return false;
	}

	// Whether the instance's animation class holds a slot node playing the slot.
	bool HasSlotNode(const UAnimInstance& Instance, FName SlotName)
	{
		for (TFieldIterator<FStructProperty> It(Instance.GetClass()); It; ++It)
		{
			const FStructProperty* Node = *It;
			if (Node->Struct == nullptr || Node->Struct->GetFName() != SlotNodeStructName)
			{
				continue;
			}
			const FNameProperty* Name = CastField<FNameProperty>(Node->Struct->FindPropertyByName(SlotNodeNameProperty));
			if (Name == nullptr)
			{
				continue;
			}
			const void* NodeValue = Node->ContainerPtrToValuePtr<void>(&Instance);
			if (Name->GetPropertyValue(Name->ContainerPtrToValuePtr<void>(NodeValue)) == SlotName)
			{
				return true;
			}
		}
		return false;
	}

	bool PlaysSlotMontage(const UAnimInstance& Instance, const UObject* Skeleton, FName SlotName)
	{
		for (const FAnimMontageInstance* Playing : Instance.MontageInstances)
		{
			const UAnimMontage* Montage = Playing != nullptr && Playing->IsActive() ? Playing->Montage : nullptr;
			if (Montage != nullptr && !Montage->HasAnyFlags(RF_ClassDefaultObject) && Montage->GetSkeleton() == Skeleton && Montage->IsValidSlot(SlotName))
			{
				return true;
			}
		}
		return false;
	}

	bool IsSlotInUse(const UQuorvelNameMap* NameMap)
	{
		TArray<const FQuorvelNameBinding*> Slots;
		if (NameMap != nullptr)
		{
			for (const FQuorvelNameBinding& Binding : NameMap->Bindings)
			{
				if (Binding.Kind == EQuorvelNameKind::AnimationSlot)
				{
					Slots.Add(&Binding);
				}
			}
		}
		if (Slots.Num() == 0)
		{
			return false;
		}
		for (TObjectIterator<UAnimInstance> It; It; ++It)
		{
			const UAnimInstance& Instance = **It;
			const UObject* Skeleton = UQuorvelNames::NameTarget(&Instance, EQuorvelNameKind::AnimationSlot);
			const FString SkeletonPath = UQuorvelNames::TargetPath(Skeleton);
			for (const FQuorvelNameBinding* Binding : Slots)
			{
				if (!SkeletonPath.Equals(Binding->Target.ToString(), ESearchCase::IgnoreCase))
				{
					continue;
				}
				if (Instance.GetSlotNodeGlobalWeight(Binding->RuntimeName) > 0.f || HasSlotNode(Instance, Binding->RuntimeName)
					|| PlaysSlotMontage(Instance, Skeleton, Binding->RuntimeName))
				{
					return true;
				}
			}
		}
		return false;
	}

	// Whether Object is Root or lies inside it.
	bool IsWithin(const UObject* Object, const UObject* Root)
	{
		return Root != nullptr && (Object == Root || Object->IsIn(Root));
	}

	// A socket object of an added socket: the target it lies in and the Mod that added it.
	struct FSocketObjectOwner
	{
		const UObject* Target = nullptr;
		int32 Mod = INDEX_NONE;
	};

	// Meets the references one object holds against the socket objects, without gathering them: a
	// level holding a hundred thousand actors is read in one pass, not collected into a list that
	// is searched for every addition.
	class FSocketReferenceCheck final : public FReferenceCollector
	{
	public:
		FSocketReferenceCheck(const TMap<const UObject*, FSocketObjectOwner>& InSocketObjects, TArray<bool>& InReferenced)
			: SocketObjects(InSocketObjects), Referenced(InReferenced)
		{
		}

		void Check(UObject& Object)
		{
			Visited = &Object;
			FReferenceCollectorArchive Archive(&Object, *this);
			Object.Serialize(Archive);
		}

		void HandleObjectReference(UObject*& Object, const UObject*) override
		{
			const FSocketObjectOwner* Owner = Object != nullptr ? SocketObjects.Find(Object) : nullptr;
			if (Owner != nullptr && !Referenced[Owner->Mod] && !IsWithin(Visited, Owner->Target))
			{
				Referenced[Owner->Mod] = true;
				++NumReferenced;
			}
		}

		int32 NumReferenced = 0;

	private:
		const TMap<const UObject*, FSocketObjectOwner>& SocketObjects;
		TArray<bool>& Referenced;
		const UObject* Visited = nullptr;
	};

	// For each list of added sockets, whether a live object outside the socket's target and
	// ReferenceOwner references one of its socket objects. Every live object's direct references
	// are read once for all the lists.
	TArray<bool> FindReferencedSocketObjects(const TArray<TArray<TPair<UObject*, FName>>>& SocketsByMod, const UObject* ReferenceOwner)
	{
		TArray<bool> Referenced;
		Referenced.Init(false, SocketsByMod.Num());
		TMap<const UObject*, FSocketObjectOwner> SocketObjects;
		for (int32 Mod = 0; Mod < SocketsByMod.Num(); ++Mod)
		{
			for (const TPair<UObject*, FName>& Socket : SocketsByMod[Mod])
			{
				TArray<UObject*> Inner;
				GetObjectsWithOuter(Socket.Key, Inner, false);
				for (UObject* Candidate : Inner)
				{
					const FNameProperty* Name = CastField<FNameProperty>(Candidate->GetClass()->FindPropertyByName(SocketNameProperty));
					if (Name != nullptr && Name->GetPropertyValue(Name->ContainerPtrToValuePtr<void>(Candidate)) == Socket.Value)
					{
						SocketObjects.Add(Candidate, FSocketObjectOwner{Socket.Key, Mod});
					}
				}
			}
		}
		if (SocketObjects.Num() == 0)
		{
			return Referenced;
		}
		FSocketReferenceCheck Check(SocketObjects, Referenced);
		for (TObjectIterator<UObject> It; It && Check.NumReferenced < SocketsByMod.Num(); ++It)
		{
			UObject* Visited = *It;
			if (!Visited->IsUnreachable() && !IsWithin(Visited, ReferenceOwner))
			{
				Check.Check(*Visited);
			}
		}
		return Referenced;
	}

	USkeleton* LoadedSkeleton(const FQuorvelNameBinding& Binding)
	{
		return Cast<USkeleton>(Binding.Target.ResolveObject());
	}

	void RemoveSlotsAndGroups(const UQuorvelNameMap& NameMap, const FString& PluginName)
	{
		const FString OwnPrefix = TEXT("/") + PluginName + TEXT("/");
		auto ForEachHostSkeleton = [&NameMap, &OwnPrefix](EQuorvelNameKind Kind, TFunctionRef<void(USkeleton&, FName)> Visit) {
			for (const FQuorvelNameBinding& Binding : NameMap.Bindings)
			{
				if (Binding.Kind != Kind || Binding.Target.ToString().StartsWith(OwnPrefix, ESearchCase::IgnoreCase))
				{
					continue;
				}
				if (USkeleton* Skeleton = LoadedSkeleton(Binding))
				{
					Visit(*Skeleton, Binding.RuntimeName);
				}
			}
		};
		ForEachHostSkeleton(EQuorvelNameKind::AnimationSlot, [](USkeleton& Skeleton, FName Slot) { Skeleton.RemoveSlotName(Slot); });
		// After the slots: a group the Mod's slots emptied goes, one still holding a slot stays.
		ForEachHostSkeleton(EQuorvelNameKind::AnimationSlotGroup, [](USkeleton& Skeleton, FName Group) {
			const FAnimSlotGroup* Found = Skeleton.FindAnimSlotGroup(Group);
			if (Found != nullptr && Found->SlotNames.Num() == 0)
			{
				Skeleton.RemoveSlotGroup(Group);
			}
		});
	}

	void ReleaseUnneededAssets(FQuorvelNamedContributions& Named, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest)
	{
		TSet<const UObject*> SocketTargets;
		for (const TPair<FString, TArray<FQuorvelAppliedSocket>>& Entry : Named.AddedSockets)
		{
			for (const FQuorvelAppliedSocket& Socket : Entry.Value)
			{
				SocketTargets.Add(Socket.Target.Get());
			}
		}
		Named.AppliedSocketTargets.RemoveAll([&SocketTargets](const UObject* Target) { return !SocketTargets.Contains(Target); });

		for (const FString& Remaining : Named.SlotPatchMods)
		{
			const FQuorvelManifest* Manifest = FindManifest(Remaining);
			if (Manifest != nullptr && Manifest->FormatVersion < FirstNamedFormat)
			{
				// Unnamed slot additions of an older Mod may be on any skeleton.
				return;
			}
		}
		TSet<const UObject*> NamedSkeletons;
		for (const TPair<FString, TObjectPtr<UQuorvelNameMap>>& Applied : Named.AppliedNameMaps)
		{
			for (const FQuorvelNameBinding& Binding : Applied.Value ? Applied.Value->Bindings : TArray<FQuorvelNameBinding>())
			{
				if (Binding.Kind == EQuorvelNameKind::AnimationSlot || Binding.Kind == EQuorvelNameKind::AnimationSlotGroup)
				{
					NamedSkeletons.Add(Binding.Target.ResolveObject());
				}
			}
		}
		Named.AppliedSlotSkeletons.RemoveAll([&NamedSkeletons](const UObject* Skeleton) { return !NamedSkeletons.Contains(Skeleton); });
	}
}

TArray<bool> RemoveModsNamedContributions(const TArray<FString>& ModIds, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest,
	FQuorvelNamedContributions& Named, const UObject* ReferenceOwner)
{
	check(IsInGameThread());
	TArray<TArray<TPair<UObject*, FName>>> SocketsByMod;
	for (const FString& ModId : ModIds)
	{
		SocketsByMod.Add(LoadedSockets(Named.AddedSockets.Find(ModId)));
	}
	const TArray<bool> SocketObjectReferenced = FindReferencedSocketObjects(SocketsByMod, ReferenceOwner);

	TArray<bool> Released;
	for (int32 Index = 0; Index < ModIds.Num(); ++Index)
	{
		const FString& ModId = ModIds[Index];
		const FQuorvelManifest* Manifest = FindManifest(ModId);
		if (Manifest == nullptr)
		{
			Released.Add(true);
			continue;
		}
		const TArray<TPair<UObject*, FName>>& Sockets = SocketsByMod[Index];
		const UQuorvelNameMap* NameMap = Named.AppliedNameMaps.FindRef(ModId);
		if ((Manifest->FormatVersion < FirstNamedFormat && Named.SlotPatchMods.Contains(ModId)) || SocketObjectReferenced[Index] || IsAttachedToAny(Sockets)
			|| IsSlotInUse(NameMap))
		{
			Released.Add(false);
			continue;
		}

		for (const TPair<UObject*, FName>& Socket : Sockets)
		{
			QuorvelSockets::Remove(Socket.Key, Socket.Value);
		}
		if (NameMap != nullptr)
		{
			RemoveSlotsAndGroups(*NameMap, Manifest->PluginName);
		}
		Named.AddedSockets.Remove(ModId);
		Named.AppliedNameMaps.Remove(ModId);
		Named.SlotPatchMods.Remove(ModId);
		UQuorvelNames::UnregisterMap(Manifest->Guid);
		ReleaseUnneededAssets(Named, FindManifest);
		Released.Add(true);
	}
	return Released;
}

bool RemoveModNamedContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest,
	FQuorvelNamedContributions& Named, const UObject* ReferenceOwner)
{
	return RemoveModsNamedContributions({ModId}, FindManifest, Named, ReferenceOwner)[0];
}
