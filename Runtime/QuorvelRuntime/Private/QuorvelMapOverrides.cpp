/*
 * Answers map override requests with false, whatever list is passed.
 */
#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::ApplyMapOverrides(const TArray<FString>&) { return false; }
