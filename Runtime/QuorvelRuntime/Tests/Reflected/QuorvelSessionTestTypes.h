/*
 * Collects session events for tests to inspect afterwards. Once Listen has bound the handlers,
 * outcomes become text lines in Events, while progress goes to Published as whole structs.
 */
#pragma once

#include "CoreMinimal.h"
#include "QuorvelSessionTypes.h"
#include "UObject/Object.h"
#include "QuorvelSessionTestTypes.generated.h"

class UQuorvelSessionSubsystem;

// Records what a session subsystem announces, one line per event.
UCLASS()
class UQuorvelSessionTestListener : public UObject
{
	GENERATED_BODY()

public:
	void Listen(UQuorvelSessionSubsystem& Sessions);

	TArray<FString> Events;
	TArray<FQuorvelSessionProgress> Published;
	FGuid LastRequest;

	// Matches whole lines, ignoring case as FString equality does; "failed" does not count
	// "failed: timeout", so the reason must be included.
	int32 Count(const FString& Event) const { return Events.FilterByPredicate([&Event](const FString& Item) { return Item == Event; }).Num(); }

	UFUNCTION()
	void OnProgress(FQuorvelSessionProgress Progress) { Published.Add(Progress); }
	UFUNCTION()
	void OnCompleted() { Events.Add(TEXT("completed")); }
	UFUNCTION()
	void OnFailed(FString Reason) { Events.Add(TEXT("failed: ") + Reason); }
	UFUNCTION()
	void OnCancelled() { Events.Add(TEXT("cancelled")); }
	UFUNCTION()
	void OnPeersReleased() { Events.Add(TEXT("released")); }
	UFUNCTION()
	void OnRestartRequired() { Events.Add(TEXT("restart")); }
	UFUNCTION()
	void OnRecovery(FGuid RequestId, bool bRestoreSinglePlayer)
	{
		// Holds only the latest recovery's id; an earlier one is overwritten.
		LastRequest = RequestId;
		Events.Add(bRestoreSinglePlayer ? TEXT("recovery single") : TEXT("recovery"));
	}
};
