#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

// A JSON object. Values keeps insertion order: setting an existing field (the name compares
// ignoring ASCII case, as FString keys do) replaces its value in place and keeps the first
// spelling; removing a field and adding it again moves it to the end.
//
// The typed getters convert as FJsonValue describes. TryGet*Field fail for a missing field as for a
// failed conversion; Get*Field return the As* fallback (empty, 0, false, an object without keys).
class JSON_API FJsonObject
{
public:
	FJsonObject() = default;
	FJsonObject(const FJsonObject&) = default;
	FJsonObject(FJsonObject&&) = default;
	FJsonObject& operator=(const FJsonObject&) = default;
	FJsonObject& operator=(FJsonObject&&) = default;
	~FJsonObject();

	TMap<FString, TSharedPtr<FJsonValue>> Values;

	// The field whatever its kind, or null.
	TSharedPtr<FJsonValue> TryGetField(const FString& FieldName) const;
	// The field when it has exactly this kind (EJson::None: any kind), or null.
	template <EJson JsonType>
	TSharedPtr<FJsonValue> GetField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
		return Field.IsValid() && (JsonType == EJson::None || Field->Type == JsonType) ? Field : TSharedPtr<FJsonValue>();
	}

	bool HasField(const FString& FieldName) const;
	// True when the field exists and is stored as exactly this kind, no conversion (EJson::None:
	// any kind).
	template <EJson JsonType>
	bool HasTypedField(const FString& FieldName) const
	{
		return GetField<JsonType>(FieldName).IsValid();
	}
	// The stored kind, EJson::None when missing.
	EJson GetFieldType(const FString& FieldName) const;

	void SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value);
	void RemoveField(const FString& FieldName);

	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	FString GetStringField(const FString& FieldName) const;
	void SetStringField(const FString& FieldName, const FString& StringValue);

	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, float& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int64& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint64& OutNumber) const;
	double GetNumberField(const FString& FieldName) const;
	int32 GetIntegerField(const FString& FieldName) const;
	void SetNumberField(const FString& FieldName, double Number);

	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;
	bool GetBoolField(const FString& FieldName) const;
	void SetBoolField(const FString& FieldName, bool InValue);

	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;
	void SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array);
	// Every element converted to a string; false when the field is no array or an element does not
	// convert.
	bool TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const;

	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;
	TSharedPtr<FJsonObject> GetObjectField(const FString& FieldName) const;
	void SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject);
};
