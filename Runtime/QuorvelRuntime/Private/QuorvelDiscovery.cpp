/*
 * Answers both discovery calls with false; enabling dependencies does nothing.
 */
#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::DiscoverMods() { return false; }
bool UQuorvelSubsystem::DiscoverModMetadata() { return false; }
void UQuorvelSubsystem::EnableRequiredDependencies(const FString&, TSet<FString>&) {}
