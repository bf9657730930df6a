#pragma once

#include "CoreMinimal.h"

class UObject;
class UQuorvelContract;
class UQuorvelSkeletonSlotPatch;
class UQuorvelSocketPatch;
class USkeleton;

// Named state of host assets: the sockets of meshes and skeletons and the slot groups of
// skeletons. Published items never change or disappear; a Mod may add items where the record
// allows it, and its additions become Mod-owned patch assets in ModRoot + "__Quorvel/", one socket
// patch and one slot patch per host asset, named by the CRC-32 of the asset's path. The patches
// are written to disk only in a bake run ("-QuorvelBakeStage"). A refusal never changes the host
// asset.
namespace QuorvelAssetPolicy
{
	inline constexpr int32 MaxAddedNameLength = 223;
	inline constexpr const TCHAR* BakeStageSwitch = TEXT("QuorvelBakeStage");

	inline constexpr const TCHAR* InvalidSlotBaseline = TEXT("QV2317: invalid SDK Slot baseline");
	inline constexpr const TCHAR* InvalidSkeletonSlotBaseline = TEXT("QV2317: invalid SDK skeleton Slot baseline");
	inline constexpr const TCHAR* SlotPatchSaveFailed = TEXT("QV2318: unable to save generated Slot patch");
	inline constexpr const TCHAR* SocketBaselineMissingExport = TEXT("QV2320: SDK is missing its Socket baseline; export the SDK again");
	inline constexpr const TCHAR* SocketBaselineMissing = TEXT("QV2320: missing Socket baseline");
	inline constexpr const TCHAR* HostSocketChanged = TEXT("QV2321: host Socket was modified or removed: ");
	inline constexpr const TCHAR* BadSocketName = TEXT("QV2322: duplicate, empty or oversized Socket name: ");
	inline constexpr const TCHAR* SocketAdditionRefused = TEXT("QV2323: adding Sockets is not authorized: ");
	inline constexpr const TCHAR* HostSlotGroupRemoved = TEXT("QV2324: host Slot group removed: ");
	inline constexpr const TCHAR* HostSlotChanged = TEXT("QV2324: host Slot modified or removed: ");
	inline constexpr const TCHAR* SlotGroupAdditionRefused = TEXT("QV2325: invalid or unauthorized added Slot group: ");
	inline constexpr const TCHAR* SlotAdditionRefused = TEXT("QV2325: invalid or unauthorized added Slot: ");
	inline constexpr const TCHAR* SocketPatchSaveFailed = TEXT("QV2326: cannot save generated Socket patch");

	bool ValidateNamedAdditions(UObject* Object, const UQuorvelContract& Contract, FString& Error);
	// Empties Error first; OutPatch stays null when nothing may be or was added.
	bool BuildSlotPatch(USkeleton* Skeleton, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelSkeletonSlotPatch*& OutPatch, FString& Error);
	// bOutOnlyNamedState: a patch was built and nothing but named state differs from the record.
	bool BuildNamedPatches(UObject* Object, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelSkeletonSlotPatch*& OutSlotPatch,
		UQuorvelSocketPatch*& OutSocketPatch, bool& bOutOnlyNamedState, FString& Error);
	// "DA_SocketPatch_%08x" / "DA_SlotPatch_%08x" of the host asset's path name.
	FString NamedPatchName(const TCHAR* Prefix, const UObject* HostAsset);
}
