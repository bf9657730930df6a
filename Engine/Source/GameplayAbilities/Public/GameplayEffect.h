#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameplayEffect.generated.h"

// A change of attributes that abilities apply.
UCLASS(BlueprintType)
class GAMEPLAYABILITIES_API UGameplayEffect : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Duration")
	float Period = 0.0f;
};
