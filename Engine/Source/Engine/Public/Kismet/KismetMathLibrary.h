#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetMathLibrary.generated.h"

// Arithmetic for Blueprints.
UCLASS()
class ENGINE_API UKismetMathLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// A + B, wrapping as the engine's integers do.
	UFUNCTION(BlueprintPure, Category = "Math|Integer", meta = (DisplayName = "integer + integer", CompactNodeTitle = "+"))
	static int32 Add_IntInt(int32 A, int32 B);

	// Names compare without regard to case, numbers included.
	UFUNCTION(BlueprintPure, Category = "Utilities|Name", meta = (DisplayName = "Equal (Name)", CompactNodeTitle = "=="))
	static bool EqualEqual_NameName(FName A, FName B);
	UFUNCTION(BlueprintPure, Category = "Utilities|Name", meta = (DisplayName = "Not Equal (Name)", CompactNodeTitle = "!="))
	static bool NotEqual_NameName(FName A, FName B);
};
