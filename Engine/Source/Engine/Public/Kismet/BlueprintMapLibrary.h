#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "BlueprintMapLibrary.generated.h"

// Blueprint functions on maps of any key and value types. The declared types are placeholders:
// the nodes type the map, key and value pins from what they are linked to, and the thunks read
// the actual types from the map's property.
UCLASS()
class ENGINE_API UBlueprintMapLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// Sets Key's value (adding the pair when the key is new).
	UFUNCTION(BlueprintCallable, CustomThunk, Category = "Utilities|Map", meta = (MapParam = "TargetMap", MapKeyParam = "Key", MapValueParam = "Value"))
	static void Map_Add(UPARAM(ref) TMap<int32, int32>& TargetMap, const int32& Key, const int32& Value);
	DECLARE_FUNCTION(execMap_Add);

	// True and Key's value in Value when the key is present; false and the default value otherwise.
	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Map", meta = (MapParam = "TargetMap", MapKeyParam = "Key", MapValueParam = "Value"))
	static bool Map_Find(const TMap<int32, int32>& TargetMap, const int32& Key, int32& Value);
	DECLARE_FUNCTION(execMap_Find);

	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Map", meta = (MapParam = "TargetMap", MapKeyParam = "Key"))
	static bool Map_Contains(const TMap<int32, int32>& TargetMap, const int32& Key);
	DECLARE_FUNCTION(execMap_Contains);

	// Removes the pair of Key; false when the map has none.
	UFUNCTION(BlueprintCallable, CustomThunk, Category = "Utilities|Map", meta = (MapParam = "TargetMap", MapKeyParam = "Key"))
	static bool Map_Remove(UPARAM(ref) TMap<int32, int32>& TargetMap, const int32& Key);
	DECLARE_FUNCTION(execMap_Remove);

	// Every key of the map, in the map's order, replacing Keys' content.
	UFUNCTION(BlueprintPure, CustomThunk, Category = "Utilities|Map", meta = (MapParam = "TargetMap", MapKeyParam = "Keys"))
	static void Map_Keys(const TMap<int32, int32>& TargetMap, TArray<int32>& Keys);
	DECLARE_FUNCTION(execMap_Keys);

	// The operations behind the thunks, on a map of MapProperty's type.
	static void GenericMap_Add(void* TargetMap, const FMapProperty* MapProperty, const void* Key, const void* Value);
	static bool GenericMap_Find(const void* TargetMap, const FMapProperty* MapProperty, const void* Key, void* OutValue);
	// Keys is an array of the map's key type.
	static void GenericMap_Keys(const void* TargetMap, const FMapProperty* MapProperty, void* Keys, const FArrayProperty* ArrayProperty);
};
