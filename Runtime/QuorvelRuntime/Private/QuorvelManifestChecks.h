#pragma once

#include "CoreMinimal.h"

class FProperty;

// Texts of the manifest's payload, compatibility and catalog checks. A text that ends in ": " is
// followed by the item it names.

namespace QuorvelPayloadMessages
{
	inline constexpr const TCHAR* ExceedsLimits = TEXT("QV1102: payload exceeds configured limits");
	inline constexpr const TCHAR* SizeMismatch = TEXT("QV1103: payload size mismatch: ");
	inline constexpr const TCHAR* DigestMismatch = TEXT("QV1104: payload SHA-256 mismatch: ");
}

// The type text of a reflected property, as member signatures of the Contract record it; "" for
// null. Containers spell their element types ("TMap<K,V>"), references append "@" and the full
// path of the referenced class, struct or enum, and a static array appends "[N]".
FString PropertyTypeText(const FProperty* Property);
