/*
 * Looks up and appends a montage's slot tracks; the reference AddSlot returns holds only until the
 * track array next reallocates.
 */
#include "Animation/AnimMontage.h"

bool UAnimMontage::IsValidSlot(FName InSlotName) const
{
	return SlotAnimTracks.ContainsByPredicate([InSlotName](const FSlotAnimationTrack& Track) { return Track.SlotName == InSlotName; });
}

FSlotAnimationTrack& UAnimMontage::AddSlot(FName SlotName)
{
	FSlotAnimationTrack& Track = SlotAnimTracks.AddDefaulted_GetRef();
	Track.SlotName = SlotName;
	return Track;
}
