/*
 * Declares one reflected class whose members differ in shape: a writable property, a callable with
 * two inputs, a pure static function and two events left to Blueprints.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GraphNodeTestTypes.generated.h"

// The native parent of Blueprints in the graph tests.
UCLASS(Blueprintable)
class UGraphTestActor : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	float Speed = 0.0f;

	UFUNCTION(BlueprintCallable)
	int32 AddPoints(int32 Points, bool bDouble) { return bDouble ? Points * 2 : Points; }

	UFUNCTION(BlueprintPure)
	static float Half(float Value) { return Value / 2.0f; }

	// Shown as Begin, but the function's own name stays ReceiveBegin.
	UFUNCTION(BlueprintImplementableEvent, meta = (DisplayName = "Begin"))
	void ReceiveBegin();

	UFUNCTION(BlueprintImplementableEvent)
	void OnPing();
};
