#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Stack.h"
#include "ScriptedTypes.generated.h"

UINTERFACE()
class UScriptPokeable : public UInterface
{
	GENERATED_BODY()
};

class IScriptPokeable
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintNativeEvent)
	int32 Poke(int32 Strength);
};

// A native parent for classes made at run time with script functions.
UCLASS(Blueprintable)
class UScriptHost : public UObject, public IScriptPokeable
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	int32 Counter = 0;

	UPROPERTY(BlueprintReadWrite)
	FString Label;

	// Adds Amount to Counter; the value before goes to OutPrevious, the new one is returned.
	UFUNCTION(BlueprintCallable)
	int32 AddToCounter(int32 Amount, int32& OutPrevious)
	{
		OutPrevious = Counter;
		Counter += Amount;
		return Counter;
	}

	UFUNCTION(BlueprintPure)
	static int32 Triple(int32 Value) { return Value * 3; }

	UFUNCTION(BlueprintNativeEvent)
	FString Greet(const FString& Name);

	UFUNCTION(BlueprintImplementableEvent)
	void OnPoked(int32 Times);

	int32 Poke_Implementation(int32 Strength) override
	{
		Counter += Strength;
		return Counter;
	}

	// Reads its parameters itself with the parameter macros.
	UFUNCTION(BlueprintCallable, CustomThunk)
	int32 Combine(int32 Base, bool bDouble, const FString& Suffix, FString& OutText);

	DECLARE_FUNCTION(execCombine)
	{
		P_GET_PROPERTY(FIntProperty, Base);
		P_GET_UBOOL(bDouble);
		P_GET_PROPERTY(FStrProperty, Suffix);
		P_GET_PROPERTY_REF(FStrProperty, OutText);
		P_FINISH;
		const int32 Value = bDouble ? Base * 2 : Base;
		OutText = FString::Printf(TEXT("%d%s"), Value, *Suffix);
		P_THIS->Label = OutText;
		if (RESULT_PARAM)
		{
			*static_cast<int32*>(RESULT_PARAM) = Value;
		}
	}
};
