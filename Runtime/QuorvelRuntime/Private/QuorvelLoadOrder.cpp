/*
 * Both load-order calls return false and leave their arguments untouched.
 */
#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::ResolveLoadOrder(TArray<FString>&) { return false; }
bool UQuorvelSubsystem::SetModOrder(const TArray<FString>&, TArray<FString>&, FString&) { return false; }
