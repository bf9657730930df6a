#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "UObject/LazyObjectPtr.h"
#include "UObject/SoftObjectPtr.h"
#include "SampleItemRow.generated.h"

// How rare an item of the sample game is.
UENUM(BlueprintType)
enum class ESampleRarity : uint8
{
	Common,
	Rare,
	Epic,
};

// How an item handles.
USTRUCT(BlueprintType)
struct SAMPLEGAME_API FSampleItemStats
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Stats")
	float Speed = 1.0f;

	UPROPERTY(EditAnywhere, Category = "Stats")
	int32 Level = 1;
};

// One row of the sample game's item table.
USTRUCT(BlueprintType)
struct SAMPLEGAME_API FSampleItemRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Item")
	int32 Count = 1;

	UPROPERTY(EditAnywhere, Category = "Item")
	float Weight = 1.0f;

	UPROPERTY(EditAnywhere, Category = "Item")
	FName Tag;

	UPROPERTY(EditAnywhere, Category = "Item")
	ESampleRarity Rarity = ESampleRarity::Common;

	UPROPERTY(EditAnywhere, Category = "Item")
	TSoftObjectPtr<UObject> Mesh;

	// The item's display model, kept by a lazy reference: its path, resolved when it is loaded.
	UPROPERTY(EditAnywhere, Category = "Item")
	TLazyObjectPtr<UObject> Model;

	UPROPERTY(EditAnywhere, Category = "Item")
	FSampleItemStats Stats;

	UPROPERTY(EditAnywhere, Category = "Item")
	TArray<int32> Upgrades;
};
