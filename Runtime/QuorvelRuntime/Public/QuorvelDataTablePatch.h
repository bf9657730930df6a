#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "Misc/Guid.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelDataTablePatch.generated.h"

// One cell of a host data table that a Mod's patch sets: a row, a field inside it and the value.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelTableCell
{
	GENERATED_BODY()

	// The row; a row the table lacks is added when the patch is applied.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FName Row;

	// Property names joined by "."; each name after the first is a member of the struct before it.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Field;

	// The field's type word as the engine's type-name query gives it without extended text.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Signature;

	// The new value in the engine's property text form.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Value;
};

// A Mod-owned data-table patch asset: cells of one host data table that it sets and the assets
// its values reference. The runtime trusts nothing in it; every use validates it against the
// game's Contract first.
UCLASS()
class QUORVELRUNTIME_API UQuorvelDataTablePatch : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FGuid ModGuid;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftObjectPath TargetTable;

	// The schema text of the table's row struct when the patch was built.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString RowSchema;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelTableCell> Cells;

	// Every asset the cell values reference, so that cooking keeps them as dependencies.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FSoftObjectPath> ReferencedAssets;
};
