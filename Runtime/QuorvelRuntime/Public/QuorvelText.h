#pragma once

#include "CoreMinimal.h"

// The built-in message table: English source texts of the user interface mapped to localizable
// texts of the namespace "QuorvelMessages". The engine's localization shows the current culture's
// translation, or the English source when it has none. Callable from any thread.
namespace QuorvelText
{
	// The display text of a source string; a string the table does not hold comes back unchanged
	// and is not localizable. Look-ups ignore case. Placeholders are left for the caller to fill.
	QUORVELRUNTIME_API FText FromSource(const FString& Source);

	// The display string of FromSource(Source).
	QUORVELRUNTIME_API FString Localize(const FString& Source);

	// The key of a source text: "Message_" and the first 16 lower-case hexadecimal digits of the
	// SHA-1 of its UTF-8 bytes (a few entries keep keys fixed before this rule).
	QUORVELRUNTIME_API FString KeyOf(const FString& Source);
}
