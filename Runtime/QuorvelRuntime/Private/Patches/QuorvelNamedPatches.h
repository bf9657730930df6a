#pragma once

#include "CoreMinimal.h"
#include "QuorvelNames.h"
#include "QuorvelSubsystem.h"

class UQuorvelSkeletonSlotPatch;
class UQuorvelSocketPatch;
class USkeleton;

// The socket and skeleton-slot patch passes, Mod by Mod: the checks that decide whether a Mod's
// name map, socket patches and slot patches may be applied, and the changes the apply pass makes
// to loaded host assets. The subsystem walks its Mods, settles each failure and owns every record
// of what was applied.

namespace QuorvelNamedPatchMessages
{
	inline const TCHAR* const OwnedMissing = TEXT("QV1622: name map references a missing owned definition: ");
	inline const TCHAR* const NoPermission = TEXT("QV1622: name map targets a resource without additive permission");
	inline const TCHAR* const NoPatch = TEXT("QV1622: host name mapping has no corresponding additive patch");
	inline const TCHAR* const Undeclared = TEXT("QV1622: name map contains an undeclared host definition: ");
	inline const TCHAR* const SocketPatchInvalid = TEXT("QV1623: invalid or unauthorized Socket patch");
	inline const TCHAR* const SocketBaselineDiffers = TEXT("QV1624: host Socket baseline differs: ");
	inline const TCHAR* const SocketDefinitionInvalid = TEXT("QV1624: duplicate, incompatible or invalid Socket definition: ");

	inline const TCHAR* const SlotDependencyFailed = TEXT("QV1613: Slot patch dependency failed");
	inline const TCHAR* const SlotPatchInvalid = TEXT("QV1610: invalid or unauthorized skeleton Slot patch");
	inline const TCHAR* const SlotBaselineUnavailable = TEXT("QV1611: skeleton Slot target or baseline is unavailable");
	inline const TCHAR* const SlotGroupBaselineDiffers = TEXT("QV1612: host Slot group baseline differs");
	inline const TCHAR* const SlotBaselineDiffers = TEXT("QV1612: host Slot baseline differs: ");
	inline const TCHAR* const SlotIdentityDiffers = TEXT("QV1612: Slot namespace identity differs");
	inline const TCHAR* const NamespacedGroupInvalid = TEXT("QV1612: invalid or non-additive namespaced Slot group");
	inline const TCHAR* const NamespacedSlotInvalid = TEXT("QV1612: invalid or non-additive namespaced Slot");
	inline const TCHAR* const SlotGroupInvalid = TEXT("QV1612: invalid Slot group");
	inline const TCHAR* const SlotDefinitionInvalid = TEXT("QV1612: duplicate, non-additive or invalid skeleton Slot definition");
	// Printf-free prefix of a shared slot's conflict row.
	inline const TCHAR* const SharedSlotConflict = TEXT("The first valid Mod wins for a shared Slot name. Group: ");
}

// What the socket checks of one Mod found applicable.
struct FQuorvelCheckedSockets
{
	// Loaded and admitted for Mods of format 7 or more that are not translation-only.
	UQuorvelNameMap* NameMap = nullptr;
	TArray<TPair<const UQuorvelSocketPatch*, UObject*>> Patches;
};

// One slot patch of a Mod, checked, with its loaded skeleton and the manifest's skeleton path.
struct FQuorvelCheckedSlotPatch
{
	const UQuorvelSkeletonSlotPatch* Patch = nullptr;
	USkeleton* Target = nullptr;
	FString SkeletonPath;
};

// The claims on shared slot names within one run of the slot pass, by skeleton path and slot name.
class FQuorvelSlotClaims
{
public:
	struct FClaim
	{
		FString Key;
		TArray<FString> ModIds;
		FName Group;
		bool bConflict = false;
	};

	FClaim& Find(const FString& SkeletonPath, FName SlotName);

private:
	TMap<FString, FClaim> Claims;
};

namespace QuorvelSocketPatches
{
	// Name-map admission, then every socket patch of the manifest; false with the first failure.
	bool Check(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, FQuorvelCheckedSockets& Out, FString& OutError);
	// Registers the name map and adds the sockets that are not there yet, recording each.
	void Apply(const FString& ModId, const FQuorvelCheckedSockets& Checked, TMap<FString, TObjectPtr<UQuorvelNameMap>>& AppliedNameMaps,
		TArray<TObjectPtr<UObject>>& AppliedSocketTargets, TMap<FString, TArray<FQuorvelAppliedSocket>>& AddedSockets);
}

namespace QuorvelSlotPatches
{
	// Every slot patch of the manifest; false with the first failure.
	bool Check(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, TArray<FQuorvelCheckedSlotPatch>& Out, FString& OutError);
	// Adds the groups and slots; the first claim of a shared slot name keeps it, later claims in
	// other groups become conflict rows.
	void Apply(const FString& ModId, const TArray<FQuorvelCheckedSlotPatch>& Checked, FQuorvelSlotClaims& Claims,
		TArray<TObjectPtr<UObject>>& AppliedSlotSkeletons, TArray<FQuorvelConflictInfo>& Conflicts);
}

// Contract look-ups the passes share: the policy of an object path and a field of it, both
// ignoring case; null when there is none.
namespace QuorvelAssetPolicies
{
	const FQuorvelAssetInfo* Find(const UQuorvelContract& Contract, const FString& ObjectPath);
	const FQuorvelAssetFieldInfo* FindField(const FQuorvelAssetInfo& Policy, const FString& Path);
	// The policy is public and editable and so is every field of that path.
	bool IsFieldEditable(const FQuorvelAssetInfo& Policy, const FString& Path);
}
