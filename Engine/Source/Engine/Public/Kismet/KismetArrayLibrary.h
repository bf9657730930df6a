#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetArrayLibrary.generated.h"

// Blueprint functions on arrays of any element type. The declared element type is a placeholder:
// the nodes type the array and item pins from what they are linked to, and the thunks read the
// actual types from the array's property.
UCLASS()
class ENGINE_API UKismetArrayLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// A copy of the item at Index. Out of range: a script warning and the item's default value.
	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Array", meta = (ArrayParm = "TargetArray", ArrayTypeDependentParams = "Item"))
	static void Array_Get(const TArray<int32>& TargetArray, int32 Index, int32& Item);
	DECLARE_FUNCTION(execArray_Get);

	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Array", meta = (ArrayParm = "TargetArray"))
	static int32 Array_Length(const TArray<int32>& TargetArray);
	DECLARE_FUNCTION(execArray_Length);

	// Appends NewItem; the index it got.
	UFUNCTION(BlueprintCallable, CustomThunk, Category = "Utilities|Array", meta = (ArrayParm = "TargetArray", ArrayTypeDependentParams = "NewItem"))
	static int32 Array_Add(UPARAM(ref) TArray<int32>& TargetArray, const int32& NewItem);
	DECLARE_FUNCTION(execArray_Add);

	// The index of the first item equal to ItemToFind; -1 when none is.
	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Array", meta = (ArrayParm = "TargetArray", ArrayTypeDependentParams = "ItemToFind"))
	static int32 Array_Find(const TArray<int32>& TargetArray, const int32& ItemToFind);
	DECLARE_FUNCTION(execArray_Find);

	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Array", meta = (ArrayParm = "TargetArray", ArrayTypeDependentParams = "ItemToFind"))
	static bool Array_Contains(const TArray<int32>& TargetArray, const int32& ItemToFind);
	DECLARE_FUNCTION(execArray_Contains);

	// The operations behind the thunks, on an array of ArrayProperty's type.
	static bool GenericArray_Get(const void* TargetArray, const FArrayProperty* ArrayProperty, int32 Index, void* Item);
	static int32 GenericArray_Add(void* TargetArray, const FArrayProperty* ArrayProperty, const void* NewItem);
	static int32 GenericArray_Find(const void* TargetArray, const FArrayProperty* ArrayProperty, const void* ItemToFind);
};
