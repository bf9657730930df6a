#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "QuorvelCancellableOperation.generated.h"

UINTERFACE(BlueprintType)
class QUORVELRUNTIME_API UQuorvelCancellableOperation : public UInterface
{
	GENERATED_BODY()
};

// An object that stops its work when the execution scope that owns it ends. The default
// implementation does nothing.
class IQuorvelCancellableOperation
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel|Lifetime")
	void CancelModOperation();
};
