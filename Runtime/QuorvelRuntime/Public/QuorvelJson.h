#pragma once

#include "CoreMinimal.h"

class FJsonObject;

// The strict JSON reader. On top of the engine's reader it refuses what two readers of the same
// text could disagree on: a root that is not an object, a key repeated in one object (compared
// after escapes are decoded and without case), a number that is not finite, nesting deeper than 32
// containers, and text longer than the caller allows.
namespace QuorvelJson
{
	inline constexpr int32 MaxNesting = 32;

	// MaxLength counts UTF-16 units. On failure OutObject is empty and OutError holds one
	// QV1003 message.
	[[nodiscard]] QUORVELRUNTIME_API bool ParseObject(const FString& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError);
	// The same, reading the text in place (it is moved from).
	[[nodiscard]] QUORVELRUNTIME_API bool ParseObject(FString&& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError);
}
