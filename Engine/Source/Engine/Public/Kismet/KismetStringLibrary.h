#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetStringLibrary.generated.h"

// Text handling for Blueprints.
UCLASS()
class ENGINE_API UKismetStringLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// The decimal text of the integer ("-12").
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "To String (Integer)", CompactNodeTitle = "->"))
	static FString Conv_IntToString(int32 InInt);

	// A followed by B.
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "Append"))
	static FString Concat_StrStr(const FString& A, const FString& B);

	// Strings compare without regard to case.
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "Equal (String)", CompactNodeTitle = "=="))
	static bool EqualEqual_StrStr(const FString& A, const FString& B);
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "Not Equal (String)", CompactNodeTitle = "!="))
	static bool NotEqual_StrStr(const FString& A, const FString& B);
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "To String (Name)", CompactNodeTitle = "->"))
	static FString Conv_NameToString(FName InName);
	// A text longer than a name can hold gives None and a script warning.
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "String To Name", CompactNodeTitle = "->"))
	static FName Conv_StringToName(const FString& InString);
};
