/*
 * Row types for table patch tests, covering scalars, an enum, object references, a nested struct
 * and containers. Several fields default to non-zero values, so a field left untouched can be told
 * from one set to zero.
 */
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "UObject/LazyObjectPtr.h"
#include "UObject/SoftObjectPtr.h"
#include "QuorvelTableTestTypes.generated.h"

UENUM(BlueprintType)
enum class EQuorvelTestGrade : uint8
{
	// Values run 0, 1, then 5, so an entry's position and its numeric value differ for Epic.
	Common,
	Rare,
	Epic = 5,
};

USTRUCT(BlueprintType)
struct FQuorvelTestStats
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Stats")
	float Speed = 1.5f;

	UPROPERTY(EditAnywhere, Category = "Stats")
	FName Kind = TEXT("walker");
};

// A row with a field of every kind that table patches meet.
USTRUCT(BlueprintType)
struct FQuorvelTestRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Row")
	int32 Count = 7;

	UPROPERTY(EditAnywhere, Category = "Row")
	float Weight = 0.5f;

	UPROPERTY(EditAnywhere, Category = "Row")
	FName Tag;

	UPROPERTY(EditAnywhere, Category = "Row")
	EQuorvelTestGrade Grade = EQuorvelTestGrade::Common;

	UPROPERTY(EditAnywhere, Category = "Row")
	TSoftObjectPtr<UObject> Mesh;

	UPROPERTY(EditAnywhere, Category = "Row")
	TLazyObjectPtr<UObject> Lazy;

	UPROPERTY(EditAnywhere, Category = "Row")
	TObjectPtr<UObject> Target;

	UPROPERTY(EditAnywhere, Category = "Row")
	FQuorvelTestStats Stats;

	UPROPERTY(EditAnywhere, Category = "Row")
	TArray<int32> Levels;

	UPROPERTY(EditAnywhere, Category = "Row")
	TSet<FName> Labels;

	UPROPERTY(EditAnywhere, Category = "Row")
	TMap<FName, int32> Limits;

	// Transient, unlike the other fields of the row, so normal serialization to disk leaves it
	// out.
	UPROPERTY(Transient)
	int32 Scratch = 0;
};
