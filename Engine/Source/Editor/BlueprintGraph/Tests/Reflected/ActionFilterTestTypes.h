/*
 * Declares a small pair of reflected classes with differing Blueprint exposure: read-write,
 * read-only and unexposed properties, callable, pure and unexposed functions, and a child that
 * adds one callable to those it inherits.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "ActionFilterTestTypes.generated.h"

// Members the action menu offers (or not) in the action filter tests.
UCLASS(Blueprintable)
class UActionMenuTestBase : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	int32 Health = 0;

	UPROPERTY(BlueprintReadOnly)
	int32 Armor = 0;

	UPROPERTY()
	int32 Hidden = 0;

	UFUNCTION(BlueprintCallable)
	void Heal(int32 Amount) { Health += Amount; }

	UFUNCTION(BlueprintPure)
	static int32 MaxHealth() { return 100; }

	UFUNCTION()
	void NotForBlueprints() {}
};

UCLASS(Blueprintable)
class UActionMenuTestChild : public UActionMenuTestBase
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable)
	void Jump() {}
};
