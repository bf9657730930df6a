#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "QuorvelCatalogBenchmarkTypes.generated.h"

// A Mod data asset that refers to other assets, so that a saved package records its neighbours as
// game dependencies.
UCLASS()
class UQuorvelCatalogBenchLinks : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Links")
	TArray<TObjectPtr<UObject>> Links;
};
