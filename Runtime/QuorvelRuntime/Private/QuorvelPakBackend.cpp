/*
 * Answers each mount and unmount request with false and leaves the error text unwritten, so a
 * caller has just the return value to go by.
 */
#include "QuorvelPakBackend.h"

#include "QuorvelSubsystem.h"

bool MountModContentPak(const FString&, const FString&, const FString&, FString&) { return false; }
bool MountModSourceContent(const FString&, const FString&, const FString&, FString&) { return false; }
bool MountOverridePak(const FString&, const FString&, const FString&, const TArray<FString>&, int32, FString&, const FString&) { return false; }
bool UnmountModContent(const FString&, FString&) { return false; }
bool UnmountOverridePaks(const FString&, const TArray<FString>&, FString&) { return false; }
bool UQuorvelSubsystem::TryUnmountEditorMod(const FString&, const TArray<FString>&, FString&) { return false; }
// Emptied rather than left alone, so no earlier entries remain.
void UQuorvelSubsystem::GetEditorMounts(TMap<FString, TArray<FString>>& OutMounts) { OutMounts.Reset(); }
