#include "QuorvelSubsystem.h"

bool UQuorvelSubsystem::ApplySocketPatches(bool) { return false; }
bool UQuorvelSubsystem::ApplySkeletonSlotPatches(bool) { return false; }
bool UQuorvelSubsystem::ApplyFunctionPatches(const TArray<FString>&, bool) { return false; }
bool UQuorvelSubsystem::ApplyDataPatches(const TArray<FString>&, bool) { return false; }
bool UQuorvelSubsystem::ApplyLocalizationPatches(const TArray<FString>&, bool) { return false; }
void UQuorvelSubsystem::RollbackFailedContributions(const FString&) {}
