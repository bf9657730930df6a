#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UnnamedTypes.generated.h"

// Types that no test names in C++: tests reach them only by path, so they exist only because
// loading the module registered them.

UENUM()
enum class EUnnamedShade : uint8
{
	Light,
	Dark,
};

USTRUCT()
struct FUnnamedPair
{
	GENERATED_BODY()

	UPROPERTY()
	int32 First = 0;
};

UCLASS()
class UUnnamedBase : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class UUnnamedLeaf : public UUnnamedBase
{
	GENERATED_BODY()

	UPROPERTY()
	FUnnamedPair Pair;
};
