#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BlueprintTestTypes.generated.h"

// An interface that Blueprint-generated classes implement in script.
UINTERFACE()
class UBlueprintTestPingable : public UInterface
{
	GENERATED_BODY()
};

class IBlueprintTestPingable
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintNativeEvent)
	int32 Ping(int32 Strength);
};

// The native parent of the Blueprint-generated classes in tests: properties, a callable function
// with an out parameter, a native event and an implementable event.
UCLASS(Blueprintable)
class UBlueprintTestParent : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	int32 Counter = 0;

	UPROPERTY(BlueprintReadWrite)
	FString Label = TEXT("native");

	// Adds Amount to Counter; the value before goes to OutPrevious, the new one is returned.
	UFUNCTION(BlueprintCallable)
	int32 AddToCounter(int32 Amount, int32& OutPrevious)
	{
		OutPrevious = Counter;
		Counter += Amount;
		return Counter;
	}

	UFUNCTION(BlueprintNativeEvent)
	FString Describe(int32 Value);

	UFUNCTION(BlueprintImplementableEvent)
	void OnNotified(int32 Times);
};
