#pragma once

#include "CoreMinimal.h"
#include "Engine/BlueprintGeneratedClass.h"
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

// How a key mapping appears where players rebind keys.
USTRUCT(BlueprintType)
struct ENHANCEDINPUT_API FPlayerMappableKeyOptions
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Config")
	FName Name;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Config")
	FText DisplayName;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Config")
	FText DisplayCategory;
};

// One key bound to one action in a mapping context.
//
// The options' edit condition names "bIsPlayerBindable", which the structure does not have (the
// flag is "bIsPlayerMappable"); the engine ships it so, and editors may repoint it.
USTRUCT(BlueprintType)
struct ENHANCEDINPUT_API FEnhancedActionKeyMapping
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Input")
	TObjectPtr<UInputAction> Action = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Input")
	FKey Key;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Config")
	bool bIsPlayerMappable = false;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Config", meta = (EditCondition = "bIsPlayerBindable"))
	FPlayerMappableKeyOptions PlayerMappableOptions;
};

// Which keys trigger which actions.
UCLASS(BlueprintType)
class ENHANCEDINPUT_API UInputMappingContext : public UDataAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Mappings")
	TArray<TObjectPtr<UInputAction>> Actions;
	UPROPERTY(EditAnywhere, Category = "Mappings")
	TArray<FEnhancedActionKeyMapping> Mappings;
};
