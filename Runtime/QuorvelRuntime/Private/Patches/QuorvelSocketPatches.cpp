/*
 * Admits a Mod's name map and socket patches against the host Contract and the loaded assets, then
 * adds the admitted sockets. Check admits the map first, gathers its socket bindings by target,
 * and takes each patch reference of the manifest through CheckPatch, which queues the patch with
 * its loaded target. Apply works from that queue without validating again, so it must only follow
 * a Check that returned true. The policy lookups at the end serve both the name-map and the patch
 * checks.
 */
#include "Patches/QuorvelNamedPatches.h"

#include "Names/QuorvelRuntimeNameRule.h"

#include "QuorvelContract.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

using namespace QuorvelNamedPatchMessages;

// Name-map admission and the socket patch checks and changes of one Mod.

namespace
{
	template <typename T>
	T* LoadAsset(const FString& ObjectPath)
	{
		// A failed load comes back as null without a log warning, so each caller has to turn null
		// into its own refusal. An empty path never reaches the loader.
		return ObjectPath.IsEmpty() ? nullptr : LoadObject<T>(nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	// The socket bindings of a map: for each target (by its text, ignoring case) the original and
	// runtime names bound on it. Bindings and patch entries meet on these keys, so matching costs
	// the same however many names a Mod declares.
	using FSocketBindings = TMap<FString, TSet<FQuorvelNamePair>>;

	// The names each patch of the manifest declares, loaded once per admission.
	class FDeclaredNames
	{
	public:
		explicit FDeclaredNames(const FQuorvelManifest& InManifest)
			: Manifest(InManifest)
		{
		}

		// The first socket patch of the manifest for the target; null when none is listed.
		const FQuorvelSocketPatchReference* SocketReference(const FString& Target) const
		{
			// The pointer leads into the manifest's own array and holds only while that array is
			// unchanged.
			return Manifest.SocketPatches.FindByPredicate([&Target](const FQuorvelSocketPatchReference& R) { return R.TargetPath.Equals(Target, ESearchCase::IgnoreCase); });
		}
		const FQuorvelSlotPatchReference* SlotReference(const FString& Target) const
		{
			return Manifest.SlotPatches.FindByPredicate([&Target](const FQuorvelSlotPatchReference& R) { return R.SkeletonPath.Equals(Target, ESearchCase::IgnoreCase); });
		}

		// Whether the patch at AssetPath declares the binding's name.
		bool Declares(const FString& AssetPath, const FQuorvelNameBinding& Binding)
		{
			// The reference is good until the next NamesOf call, which may add to the cache and
			// move the sets.
			const TSet<FQuorvelNamePair>& Names = NamesOf(AssetPath, Binding.Kind);
			return Names.Contains(FQuorvelNamePair{Binding.OriginalName, Binding.RuntimeName});
		}

	private:
		const TSet<FQuorvelNamePair>& NamesOf(const FString& AssetPath, EQuorvelNameKind Kind)
		{
			// Bindings of one patch come together: the previous answer is kept at hand.
			if (Last != nullptr && LastKind == Kind && LastPath.Equals(AssetPath, ESearchCase::IgnoreCase))
			{
				return *Last;
			}
			// The kind is part of the key because one slot patch gives two different sets: its
			// slots and its groups.
			const FString Key = FString::Printf(TEXT("%u|%s"), static_cast<uint32>(Kind), *AssetPath.ToLower());
			LastPath = AssetPath;
			LastKind = Kind;
			if (const TSet<FQuorvelNamePair>* Found = Cache.Find(Key))
			{
				Last = Found;
				return *Found;
			}
			// A patch that does not load leaves this set empty, and the empty set is cached as
			// well: the load is not tried again and each binding on that patch counts as
			// undeclared.
			TSet<FQuorvelNamePair> Names;
			if (Kind == EQuorvelNameKind::Socket)
			{
				if (const UQuorvelSocketPatch* Patch = LoadAsset<UQuorvelSocketPatch>(AssetPath))
				{
					for (const FQuorvelSocketDefinition& Socket : Patch->AddedSockets)
					{
						Names.Add(FQuorvelNamePair{Socket.OriginalName, Socket.SocketName});
					}
				}
			}
			else if (const UQuorvelSkeletonSlotPatch* Patch = LoadAsset<UQuorvelSkeletonSlotPatch>(AssetPath))
			{
				if (Kind == EQuorvelNameKind::AnimationSlot)
				{
					for (const FQuorvelSkeletonSlotAddition& Slot : Patch->AddedSlots)
					{
						Names.Add(FQuorvelNamePair{Slot.OriginalName, Slot.SlotName});
					}
				}
				else
				{
					// The first index of each typed group name decides.
					TSet<FName> Seen;
					// The two arrays are paired by index. OriginalGroups A, B, A with AddedGroups
					// X, Y, Z gives the pairs A-X and B-Y; the second A is passed over, so A-Z is
					// not declared.
					for (int32 Index = 0; Index < Patch->OriginalGroups.Num(); ++Index)
					{
						bool bSeen = false;
						Seen.Add(Patch->OriginalGroups[Index], &bSeen);
						if (!bSeen && Patch->AddedGroups.IsValidIndex(Index))
						{
							Names.Add(FQuorvelNamePair{Patch->OriginalGroups[Index], Patch->AddedGroups[Index]});
						}
					}
				}
			}
			// Adding may move the other sets: the kept answer is looked up again once added.
			Cache.Add(Key, MoveTemp(Names));
			Last = Cache.Find(Key);
			return *Last;
		}

		// Held by reference: the manifest must outlive this object.
		const FQuorvelManifest& Manifest;
		TMap<FString, TSet<FQuorvelNamePair>> Cache;
		// Points into Cache, so code that adds to Cache must look this up again before it is next
		// read.
		const TSet<FQuorvelNamePair>* Last = nullptr;
		FString LastPath;
		EQuorvelNameKind LastKind = EQuorvelNameKind::Socket;
	};

	// Looks for the runtime name, not the original one, in the loaded asset itself. A target that
	// does not load gives no sockets and no skeleton, and so counts as missing.
	bool OwnedDefinitionExists(const FQuorvelNameBinding& Binding)
	{
		UObject* Object = Binding.Target.TryLoad();
		if (Binding.Kind == EQuorvelNameKind::Socket)
		{
			TArray<FQuorvelSocketDefinition> Sockets;
			QuorvelSockets::Read(Object, Sockets);
			return Sockets.ContainsByPredicate([&Binding](const FQuorvelSocketDefinition& S) { return S.SocketName == Binding.RuntimeName; });
		}
		const USkeleton* Skeleton = Cast<USkeleton>(Object);
		if (Skeleton == nullptr)
		{
			return false;
		}
		return Binding.Kind == EQuorvelNameKind::AnimationSlot ? Skeleton->ContainsSlotName(Binding.RuntimeName)
															   : Skeleton->FindAnimSlotGroup(Binding.RuntimeName) != nullptr;
	}

	// Sockets need a public policy that allows socket additions. Slots and groups need more: an
	// editable policy that also lists SlotGroups as a public, editable field. A missing policy or
	// a missing SlotGroups entry refuses, unlike IsFieldEditable, where an unlisted field is
	// allowed.
	bool HostAllowsAddition(const UQuorvelContract& Contract, const FString& Target, EQuorvelNameKind Kind)
	{
		const FQuorvelAssetInfo* Policy = QuorvelAssetPolicies::Find(Contract, Target);
		if (Policy == nullptr || !Policy->bPublic)
		{
			return false;
		}
		if (Kind == EQuorvelNameKind::Socket)
		{
			return Policy->bAllowSocketAdditions;
		}
		const FQuorvelAssetFieldInfo* Field = QuorvelAssetPolicies::FindField(*Policy, TEXT("SlotGroups"));
		return Policy->bEditable && Field != nullptr && Field->bPublic && Field->bEditable;
	}

	// Loads and validates the name map, then checks that each declared name exists in the Mod's own
	// content or is added by one of its own patches.
	bool AdmitNameMap(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, UQuorvelNameMap*& OutMap, FString& OutError)
	{
		// OutMap is written before it is validated, so a refusal leaves it set; Check clears it
		// then.
		OutMap = LoadAsset<UQuorvelNameMap>(Manifest.NameMapAsset);
		if (!UQuorvelNames::ValidateMap(OutMap, Manifest.Guid, OutError))
		{
			return false;
		}
		// The closing slash keeps plugins with a common beginning apart: for a plugin Foo the root
		// is /Foo/, which does not match /FooBar/Asset.
		const FString OwnRoot = TEXT("/") + Manifest.PluginName + TEXT("/");
		FDeclaredNames Declared(Manifest);
		// A map lists the names of one target together: its text is made once per run of them.
		const FSoftObjectPath* PreviousTarget = nullptr;
		FString Target;
		for (const FQuorvelNameBinding& Binding : OutMap->Bindings)
		{
			// Only a shortcut: targets listed as A, A, B, A have their text made three times, and
			// the result is the same.
			if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
			{
				Target = Binding.Target.ToString();
				PreviousTarget = &Binding.Target;
			}
			// The Mod's own content needs neither host permission nor a patch, only the definition
			// itself.
			if (Target.StartsWith(OwnRoot, ESearchCase::IgnoreCase))
			{
				if (!OwnedDefinitionExists(Binding))
				{
					OutError = OwnedMissing + Target;
					return false;
				}
				continue;
			}
			if (!HostAllowsAddition(Contract, Target, Binding.Kind))
			{
				OutError = NoPermission;
				return false;
			}
			// Just one of the two lookups runs for a binding, chosen by its kind. After the null
			// test below, a null Socket therefore means that Slot is set.
			const FQuorvelSocketPatchReference* Socket = Binding.Kind == EQuorvelNameKind::Socket ? Declared.SocketReference(Target) : nullptr;
			const FQuorvelSlotPatchReference* Slot = Binding.Kind != EQuorvelNameKind::Socket ? Declared.SlotReference(Target) : nullptr;
			if (Socket == nullptr && Slot == nullptr)
			{
				OutError = NoPatch;
				return false;
			}
			if (!Declared.Declares(Socket ? Socket->AssetPath : Slot->AssetPath, Binding))
			{
				OutError = Undeclared + Target + TEXT(" :: ") + Binding.OriginalName.ToString();
				return false;
			}
		}
		return true;
	}

	// The map's socket bindings; empty without a map.
	FSocketBindings SocketBindingKeys(const UQuorvelNameMap* Map)
	{
		FSocketBindings Keys;
		if (Map == nullptr)
		{
			return Keys;
		}
		const FSoftObjectPath* PreviousTarget = nullptr;
		TSet<FQuorvelNamePair>* Names = nullptr;
		for (const FQuorvelNameBinding& Binding : Map->Bindings)
		{
			if (Binding.Kind != EQuorvelNameKind::Socket)
			{
				continue;
			}
			if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
			{
				// Adding a target may move the sets of the others, but Names is fetched anew at
				// each change of target, so it never outlives such a move. FString keys compare
				// ignoring case, so two spellings of one path share a set.
				Names = &Keys.FindOrAdd(Binding.Target.ToString());
				PreviousTarget = &Binding.Target;
			}
			Names->Add(FQuorvelNamePair{Binding.OriginalName, Binding.RuntimeName});
		}
		return Keys;
	}

	bool IsFinite(const FQuorvelSocketDefinition& Socket)
	{
		// FRotator::ContainsNaN reports infinite angles too, so all three parts are held to the
		// same rule.
		return Socket.RelativeLocation.IsFinite() && !Socket.RelativeRotation.ContainsNaN() && Socket.RelativeScale.IsFinite();
	}

	// One socket patch against its host: authorisation, the host baseline, then each added socket.
	bool CheckPatch(const FQuorvelSocketPatchReference& Reference, const FQuorvelManifest& Manifest, const UQuorvelContract& Contract,
		const UQuorvelNameMap* Map, const FSocketBindings& BindingKeys, FQuorvelCheckedSockets& Out, FString& OutError)
	{
		const UQuorvelSocketPatch* Patch = LoadAsset<UQuorvelSocketPatch>(Reference.AssetPath);
		const FQuorvelAssetInfo* Policy = QuorvelAssetPolicies::Find(Contract, Reference.TargetPath);
		// This field's BaselineValue carries the published sockets of the host as JSON text, in
		// the form ReadBaseline takes.
		const FQuorvelAssetFieldInfo* Field = Policy ? QuorvelAssetPolicies::FindField(*Policy, TEXT("$Sockets")) : nullptr;
		UObject* Target = Patch ? Patch->Target.TryLoad() : nullptr;
		TArray<FQuorvelSocketDefinition> Baseline;
		// The order matters: the null tests guard the members read after them, and ReadBaseline
		// fills Baseline while the condition is evaluated. The patch must name the same target as
		// its manifest entry, carry the Mod's Guid and add from one to MaxSockets sockets.
		const bool bAuthorised = Patch != nullptr && Patch->Target.ToString().Equals(Reference.TargetPath, ESearchCase::IgnoreCase)
			&& Patch->ModGuid == Manifest.Guid && Policy != nullptr && Policy->bPublic && Policy->bAllowSocketAdditions && Field != nullptr
			&& QuorvelSockets::ReadBaseline(Field->BaselineValue, Baseline) && QuorvelSockets::Supports(Target) && Patch->AddedSockets.Num() >= 1
			&& Patch->AddedSockets.Num() <= QuorvelSocketLimits::MaxSockets;
		if (!bAuthorised)
		{
			OutError = SocketPatchInvalid;
			return false;
		}

		TArray<FQuorvelSocketDefinition> Current;
		QuorvelSockets::Read(Target, Current);
		TMap<FName, const FQuorvelSocketDefinition*> CurrentByName;
		for (const FQuorvelSocketDefinition& Socket : Current)
		{
			// FindOrAdd keeps the first socket of a repeated name. The map points into Current,
			// which must not change from here on.
			CurrentByName.FindOrAdd(Socket.SocketName, &Socket);
		}
		TSet<FName> BaselineNames;
		// Each published socket needs an equal one among the current sockets. Extra current
		// sockets are no failure, so a host that already received additions can still be checked.
		for (const FQuorvelSocketDefinition& Published : Baseline)
		{
			// Every current socket of that name counts, so a duplicate name cannot hide a change.
			const bool bKept = Current.ContainsByPredicate([&Published](const FQuorvelSocketDefinition& Socket)
				{ return Socket.SocketName == Published.SocketName && QuorvelSockets::Equal(Socket, Published); });
			if (!bKept)
			{
				OutError = SocketBaselineDiffers + Published.SocketName.ToString();
				return false;
			}
			BaselineNames.Add(Published.SocketName);
		}

		// Stays null for a static mesh, which has no bones; the bone test below is then skipped.
		const FReferenceSkeleton* Bones = nullptr;
		if (const USkeleton* Skeleton = Cast<USkeleton>(Target))
		{
			Bones = &Skeleton->GetReferenceSkeleton();
		}
		else if (const USkeletalMesh* Mesh = Cast<USkeletalMesh>(Target))
		{
			// Blocks until the mesh has finished any pending initialisation, before its reference
			// skeleton is read.
			Mesh->WaitForPendingInitOrStreaming();
			Bones = &Mesh->GetRefSkeleton();
		}
		// Null when the map binds no socket name on this target, which makes the first added
		// socket fail.
		const TSet<FQuorvelNamePair>* Bound = BindingKeys.Find(Reference.TargetPath);
		const FString Suffix = QuorvelRuntimeNameRule::Suffix(Manifest.Guid);
		FString Scratch;
		TSet<FName> Added;
		Added.Reserve(Patch->AddedSockets.Num());
		for (const FQuorvelSocketDefinition& Socket : Patch->AddedSockets)
		{
			bool bRepeated = false;
			Added.Add(Socket.SocketName, &bRepeated);
			const FQuorvelSocketDefinition* const* Existing = CurrentByName.Find(Socket.SocketName);
			// The pair must be bound in the map and the runtime name must match the one derived
			// from the original name. Neither name may be a baseline name: with Hand published, a
			// socket whose original name is Hand is refused even though its runtime name differs.
			// A current socket of the same runtime name is accepted if it is equal, so a patch
			// that was already applied passes again.
			const bool bValid = Map != nullptr && Bound != nullptr && Bound->Contains(FQuorvelNamePair{Socket.OriginalName, Socket.SocketName})
				&& !Socket.OriginalName.IsNone() && QuorvelRuntimeNameRule::Length(Socket.OriginalName, Scratch) <= QuorvelNameLimits::MaxOriginalNameLength
				&& QuorvelRuntimeNameRule::Matches(Socket.OriginalName, Socket.SocketName, Suffix, Scratch) && !bRepeated
				&& !BaselineNames.Contains(Socket.OriginalName) && !BaselineNames.Contains(Socket.SocketName)
				&& (Existing == nullptr || QuorvelSockets::Equal(**Existing, Socket))
				&& (Bones == nullptr || (!Socket.BoneName.IsNone() && Bones->FindBoneIndex(Socket.BoneName) != INDEX_NONE)) && IsFinite(Socket);
			if (!bValid)
			{
				OutError = SocketDefinitionInvalid + Socket.OriginalName.ToString();
				return false;
			}
		}
		// Reached only once the whole patch has passed. If a later patch fails, this entry stays
		// in Out, which is why Out is not for use after a false result.
		Out.Patches.Emplace(Patch, Target);
		return true;
	}
}

bool QuorvelSocketPatches::Check(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, FQuorvelCheckedSockets& Out, FString& OutError)
{
	Out = FQuorvelCheckedSockets();
	// Format 6, for instance, skips this step. CheckPatch accepts no added socket without a map,
	// so such a manifest passes only if it lists no socket patches.
	if (Manifest.FormatVersion >= 7 && !Manifest.bTranslationOnly && !AdmitNameMap(Manifest, Contract, Out.NameMap, OutError))
	{
		Out.NameMap = nullptr;
		return false;
	}
	const FSocketBindings BindingKeys = SocketBindingKeys(Out.NameMap);
	for (const FQuorvelSocketPatchReference& Reference : Manifest.SocketPatches)
	{
		if (!CheckPatch(Reference, Manifest, Contract, Out.NameMap, BindingKeys, Out, OutError))
		{
			return false;
		}
	}
	return true;
}

void QuorvelSocketPatches::Apply(const FString& ModId, const FQuorvelCheckedSockets& Checked, TMap<FString, TObjectPtr<UQuorvelNameMap>>& AppliedNameMaps,
	TArray<TObjectPtr<UObject>>& AppliedSocketTargets, TMap<FString, TArray<FQuorvelAppliedSocket>>& AddedSockets)
{
	if (Checked.NameMap != nullptr)
	{
		AppliedNameMaps.Add(ModId, Checked.NameMap);
		UQuorvelNames::RegisterMap(Checked.NameMap);
	}
	// The entry is made even when there are no patches. Records refers into AddedSockets, so the
	// loop must not add other Mods to that map.
	TArray<FQuorvelAppliedSocket>& Records = AddedSockets.FindOrAdd(ModId);
	for (const TPair<const UQuorvelSocketPatch*, UObject*>& Pair : Checked.Patches)
	{
		UObject* Target = Pair.Value;
		AppliedSocketTargets.AddUnique(Target);
		TArray<FQuorvelSocketDefinition> Current;
		QuorvelSockets::Read(Target, Current);
		// Taken once per patch and not updated while adding; this suffices because CheckPatch
		// refuses a name repeated within one patch.
		TSet<FName> Present;
		for (const FQuorvelSocketDefinition& Socket : Current)
		{
			Present.Add(Socket.SocketName);
		}
		TSet<FName> Recorded;
		for (const FQuorvelAppliedSocket& Record : Records)
		{
			if (Record.Target.Get() == Target)
			{
				Recorded.Add(Record.SocketName);
			}
		}
		for (const FQuorvelSocketDefinition& Socket : Pair.Key->AddedSockets)
		{
			// A socket already on the target is not added twice but is still recorded for this
			// Mod. With three declared sockets of which one is present, two are added and all
			// three end up in Records.
			if (!Present.Contains(Socket.SocketName))
			{
				QuorvelSockets::Add(Target, Socket);
			}
			bool bRecorded = false;
			Recorded.Add(Socket.SocketName, &bRecorded);
			if (!bRecorded)
			{
				Records.Add(FQuorvelAppliedSocket{Target, Socket.SocketName});
			}
		}
		// Add leaves the engine's lookup maps alone, so one refresh follows after the last socket
		// of the patch.
		QuorvelSockets::Refresh(Target);
	}
}

const FQuorvelAssetInfo* QuorvelAssetPolicies::Find(const UQuorvelContract& Contract, const FString& ObjectPath)
{
	return Contract.AssetPolicies.FindByPredicate([&ObjectPath](const FQuorvelAssetInfo& Policy) { return Policy.ObjectPath.Equals(ObjectPath, ESearchCase::IgnoreCase); });
}

const FQuorvelAssetFieldInfo* QuorvelAssetPolicies::FindField(const FQuorvelAssetInfo& Policy, const FString& Path)
{
	return Policy.Fields.FindByPredicate([&Path](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(Path, ESearchCase::IgnoreCase); });
}

// A field the policy does not list is editable as long as the policy itself is public and
// editable. One listing of the path that is not both public and editable blocks it, even if
// another listing of the same path allows it.
bool QuorvelAssetPolicies::IsFieldEditable(const FQuorvelAssetInfo& Policy, const FString& Path)
{
	return Policy.bPublic && Policy.bEditable
		&& !Policy.Fields.ContainsByPredicate([&Path](const FQuorvelAssetFieldInfo& Field)
			{ return Field.Path.Equals(Path, ESearchCase::IgnoreCase) && !(Field.bPublic && Field.bEditable); });
}
