#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "AssetImportData.generated.h"

// The record of the files an asset was imported from. Assets hold one for reimport; its contents
// are editor bookkeeping that no module reads.
UCLASS()
class ENGINE_API UAssetImportData : public UObject
{
	GENERATED_BODY()
};
