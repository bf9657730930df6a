#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "PlainEnums.generated.h"

// An enum declared without specifiers.
UENUM()
enum class EReflectedPlain : uint8
{
	First,
	Second = 4,
};
