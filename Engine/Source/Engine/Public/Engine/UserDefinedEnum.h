#pragma once

#include "CoreMinimal.h"
#include "Internationalization/Text.h"
#include "UObject/Class.h"
#include "UserDefinedEnum.generated.h"

// An enumeration made in the editor as an asset: its enumerators come from SetEnums, and the text
// the editor shows for each is kept by enumerator name.
UCLASS()
class ENGINE_API UUserDefinedEnum : public UEnum
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TMap<FName, FText> DisplayNameMap;

	UPROPERTY()
	int32 UniqueNameIndex = 0;
};
