/*
 * Loading and saving return false; processing pending removals does nothing.
 */
#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::LoadUserSettings() { return false; }
bool UQuorvelSubsystem::SaveUserSettings() { return false; }
void UQuorvelSubsystem::ProcessPendingRemovals() {}
