#pragma once

#include "CoreMinimal.h"

class UObject;
class USkeleton;
struct FQuorvelAssetInfo;

// Animation slots and slot groups of SDK skeletons. Names the SDK's baseline has never change; a
// skeleton whose "SlotGroups" field is published editable takes new names, which become the Mod's
// patches. The baseline is the field record's text, imported into a transient skeleton on every
// call (nothing is cached).
namespace QuorvelSlotHooks
{
	inline constexpr const TCHAR* SlotGroupsField = TEXT("SlotGroups");

	// The slot or slot-group change hook; the trailing flag is not read.
	bool CanChangeSlot(UObject* Asset, FName Name, bool bIsGroup, bool bUnused);
	// The asset registry's in-memory creation handler: a new Mod montage whose one track is on the
	// default slot of a read-only SDK skeleton moves to the baseline's first slot.
	void OnInMemoryAssetCreated(UObject* Object, FString ModRoot);
	// The baseline skeleton of the policy's "SlotGroups" record; null when it has none or the text
	// does not import.
	USkeleton* LoadBaseline(const FQuorvelAssetInfo& Policy);
}
