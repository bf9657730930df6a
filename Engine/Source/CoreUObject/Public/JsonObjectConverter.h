#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "UObject/UnrealType.h"

// Reflected structs to JSON objects and back.
// - Keys: the property name with its first letter lower-cased; reading matches keys ignoring case.
// - bool → true/false; integers and floats → numbers (int64 and uint64 too; values beyond 2^53
//   lose precision); enums → the short name; FName, FString and FText → strings; FGuid → 32
//   upper-case hex digits; soft paths and object references → path strings (null for none);
//   structs → objects; arrays and sets → arrays; maps → objects keyed by the key's export text.
// - Reading: a field of the wrong JSON type fails in every mode; unknown keys are ignored; in
//   strict mode every property must be present, otherwise missing ones keep their values.
// - Delegates are skipped.
class COREUOBJECT_API FJsonObjectConverter
{
public:
	static FString StandardizeCase(const FString& StringIn);

	static bool UStructToJsonObject(const UStruct* StructDefinition, const void* Struct, TSharedRef<FJsonObject> OutJsonObject, int64 CheckFlags = 0,
		int64 SkipFlags = 0);
	template <typename T>
	static TSharedPtr<FJsonObject> UStructToJsonObject(const T& InStruct, int64 CheckFlags = 0, int64 SkipFlags = 0)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		return UStructToJsonObject(T::StaticStruct(), &InStruct, Object, CheckFlags, SkipFlags) ? TSharedPtr<FJsonObject>(Object) : TSharedPtr<FJsonObject>();
	}
	static TSharedPtr<FJsonValue> UPropertyToJsonValue(FProperty* Property, const void* Value, int64 CheckFlags = 0, int64 SkipFlags = 0);

	static bool JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, const UStruct* StructDefinition, void* OutStruct, int64 CheckFlags = 0,
		int64 SkipFlags = 0, const bool bStrictMode = false, FText* OutFailReason = nullptr);
	template <typename T>
	static bool JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, T* OutStruct, int64 CheckFlags = 0, int64 SkipFlags = 0,
		const bool bStrictMode = false, FText* OutFailReason = nullptr)
	{
		return JsonObjectToUStruct(JsonObject, T::StaticStruct(), OutStruct, CheckFlags, SkipFlags, bStrictMode, OutFailReason);
	}
	static bool JsonValueToUProperty(const TSharedPtr<FJsonValue>& JsonValue, FProperty* Property, void* OutValue, int64 CheckFlags = 0,
		int64 SkipFlags = 0, const bool bStrictMode = false, FText* OutFailReason = nullptr);
};
