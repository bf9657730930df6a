#pragma once

#include "CoreMinimal.h"

class FProperty;
class UFunction;

// The type text of a reflected property, as member signatures record it; "" for null. Containers
// spell their element types ("TMap<K,V>"), references append "@" and the full path of the
// referenced class, struct or enum, and a static array appends "[N]". The runtime's compatibility
// checks and the editor's type compiler write the same text.
QUORVELRUNTIME_API FString PropertyTypeText(const FProperty* Property);

// "Name(" + "param:type:flags;" per parameter in declaration order, the return value included,
// + ")": the signature text of a function. Flags are the parameter's property flags within the
// const, parameter, out, return and reference flags (0x8000582), in decimal.
QUORVELRUNTIME_API FString FunctionSignatureText(const UFunction* Function);
