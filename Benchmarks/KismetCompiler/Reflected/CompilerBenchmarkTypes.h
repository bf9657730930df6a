/*
 * Declares the parent class whose static pure functions for adding and comparing integers are
 * called from compiled graphs and from assembled script.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "CompilerBenchmarkTypes.generated.h"

// The native parent of the benchmark's Blueprints.
UCLASS(Blueprintable)
class UCompilerBenchmarkParent : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	int32 Counter = 0;

	UFUNCTION(BlueprintPure)
	static int32 AddInt(int32 A, int32 B) { return A + B; }

	UFUNCTION(BlueprintPure)
	static bool LessInt(int32 A, int32 B) { return A < B; }
};
