/*
 * Supplies the native classes that the fuzzed graphs refer to. Variable nodes reach Counter by
 * name and call nodes look up the parent's functions by name, so a rename here must be matched in
 * the node factory. The async node is set up from StartWait, with Done as its assignable delegate.
 */
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/Object.h"
#include "UObject/UObjectGlobals.h"
#include "GraphFuzzTypes.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FGraphFuzzDone, int32, Result);

// The native parent of the Blueprints the fuzz target builds.
UCLASS(Blueprintable)
class UGraphFuzzParent : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	int32 Counter = 0;
	UPROPERTY(BlueprintReadWrite)
	TObjectPtr<UGraphFuzzParent> Other = nullptr;

	UFUNCTION(BlueprintCallable)
	void Bump(int32 Amount) { Counter += Amount; }

	UFUNCTION(BlueprintPure)
	static int32 AddInt(int32 A, int32 B) { return A + B; }

	UFUNCTION(BlueprintPure)
	static bool LessInt(int32 A, int32 B) { return A < B; }
};

// An asynchronous action with one assignable delegate.
UCLASS()
class UGraphFuzzWait : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FGraphFuzzDone Done;

	UFUNCTION(BlueprintCallable, meta = (WorldContext = "WorldContextObject"))
	static UGraphFuzzWait* StartWait(UObject* WorldContextObject, int32 Value)
	{
		// The context object becomes the action's outer. Value is only stored; Done is not
		// broadcast here.
		UGraphFuzzWait* Wait = NewObject<UGraphFuzzWait>(WorldContextObject);
		Wait->Input = Value;
		return Wait;
	}

	UPROPERTY()
	int32 Input = 0;
};
