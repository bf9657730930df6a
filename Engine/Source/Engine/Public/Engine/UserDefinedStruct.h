#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Class.h"
#include "UserDefinedStruct.generated.h"

// A structure made in the editor as an asset; its members are the fields added to it.
UCLASS()
class ENGINE_API UUserDefinedStruct : public UScriptStruct
{
	GENERATED_BODY()

public:
	// Stays the same across renames of the asset.
	UPROPERTY()
	FGuid Guid;
};
