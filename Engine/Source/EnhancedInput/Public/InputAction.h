#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "InputAction.generated.h"

// An action that input triggers; a data asset.
UCLASS(BlueprintType)
class ENHANCEDINPUT_API UInputAction : public UDataAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Action")
	bool bConsumeInput = true;
};

// Which keys trigger which actions.
UCLASS(BlueprintType)
class ENHANCEDINPUT_API UInputMappingContext : public UDataAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Mappings")
	TArray<TObjectPtr<UInputAction>> Actions;
};
