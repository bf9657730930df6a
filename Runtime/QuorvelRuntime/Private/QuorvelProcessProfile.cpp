/*
 * Answers the claim and the change check with false, leaving the error strings untouched; pruning
 * and removal do nothing.
 */
#include "QuorvelProcessProfile.h"

#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::ClaimProcessProfile(const TArray<FString>&, FString&) { return false; }
bool UQuorvelSubsystem::CanChangeEffectiveProfile(FString&) const { return false; }

namespace QuorvelProcessProfiles
{
	void PruneProcessProfiles() {}
	void Remove(const UQuorvelSubsystem*) {}
}
