/*
 * Passes JSON through the engine's serializer in both directions, and reads single members by
 * their exact type, with a missing or mistyped one reported through the return value.
 */
#include "Common/QuorvelEngineJson.h"

#include "Dom/JsonValue.h"
#include "Misc/FileHelper.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

TSharedPtr<FJsonObject> QuorvelEngineJson::ReadObjectFile(const FString& Path)
{
	FString Text;
	TSharedPtr<FJsonObject> Object;
	// The tests run left to right, so Text is loaded before the reader parses it.
	if (Path.IsEmpty() || !FFileHelper::LoadFileToString(Text, *Path) || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object))
	{
		return nullptr;
	}
	return Object;
}

bool QuorvelEngineJson::Write(const TSharedRef<FJsonObject>& Object, FString& OutText)
{
	// Drops the caller's earlier text, so OutText holds this object alone.
	OutText.Reset();
	return FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&OutText));
}

bool QuorvelEngineJson::GetString(const FJsonObject& Object, const TCHAR* Field, FString& OutValue)
{
	const TSharedPtr<FJsonValue> Value = Object.TryGetField(Field);
	// The type test comes first because TryGetString also converts: a member 5 would otherwise
	// pass as "5".
	return Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(OutValue);
}

bool QuorvelEngineJson::GetNumber(const FJsonObject& Object, const TCHAR* Field, double& OutValue)
{
	const TSharedPtr<FJsonValue> Value = Object.TryGetField(Field);
	// Likewise, the string "5" is refused here, though TryGetNumber alone would turn it into 5.
	return Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(OutValue);
}
