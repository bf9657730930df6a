#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

// The engine's own JSON reader and writer, for the files that start-up and the editor's workspace
// checks read that way (the whole file as text, one root object, no size cap of its own).
namespace QuorvelEngineJson
{
	// Null when the file is missing, unreadable or not one JSON object.
	TSharedPtr<FJsonObject> ReadObjectFile(const FString& Path);
	// The object written with the engine's condensed writer; false when it cannot be serialised.
	[[nodiscard]] bool Write(const TSharedRef<FJsonObject>& Object, FString& OutText);
	// A string member, or false when absent or not a string.
	bool GetString(const FJsonObject& Object, const TCHAR* Field, FString& OutValue);
	bool GetNumber(const FJsonObject& Object, const TCHAR* Field, double& OutValue);
}
