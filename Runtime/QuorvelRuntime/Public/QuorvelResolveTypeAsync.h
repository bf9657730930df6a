#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "QuorvelCancellableOperation.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelResolveTypeAsync.generated.h"

struct FStreamableHandle;
class UQuorvelSubsystem;

namespace QuorvelResolveTypeTexts
{
	inline const TCHAR* const NoHostOrUnregistered = TEXT("QV1700: no host or unregistered class");
	inline const TCHAR* const LoadRejected = TEXT("QV1704: async load request rejected");
	inline const TCHAR* const HostGone = TEXT("QV1705: host no longer available");
}

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FQuorvelTypeResolved, UClass*, Class, FString, Error);

// Loads a registered Mod or game class in the background and reports it once through Completed,
// with the class or a coded error. A cancelled action never reports.
UCLASS()
class QUORVELRUNTIME_API UQuorvelResolveTypeAsync : public UBlueprintAsyncActionBase, public IQuorvelCancellableOperation
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable, Category = "Quorvel")
	FQuorvelTypeResolved Completed;

	// The Mod subsystem of the caller's game instance; none outside a game instance.
	UPROPERTY()
	TObjectPtr<UObject> Host;

	UFUNCTION(BlueprintCallable, Category = "Quorvel", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UQuorvelResolveTypeAsync* ResolveTypeAsync(UObject* WorldContextObject, const FSoftClassPath& ClassPath);

	void Activate() override;
	void CancelModOperation_Implementation() override;

private:
	void Finish();
	void Report(UClass* Class, const FString& Error);

	FSoftClassPath ClassPath;
	TSharedPtr<FStreamableHandle> LoadHandle;
	bool bCancelled = false;
	bool bActivated = false;
};
