#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "UObject/Object.h"
#include "DetailsTestTypes.generated.h"

// A data table row shown in row details.
USTRUCT()
struct FDetailsTestRow : public FTableRowBase
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	int32 Damage = 0;
	UPROPERTY(EditAnywhere)
	FString Secret;
	UPROPERTY(EditAnywhere)
	float Range = 0.0f;
};

// An object shown in details views; it counts the edit notices it gets.
UCLASS()
class UDetailsTestObject : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Main")
	int32 Count = 1;
	UPROPERTY(EditAnywhere, Category = "Main")
	FString Label;
	UPROPERTY(EditAnywhere, Category = "Flags")
	bool bFlag = false;
	UPROPERTY(VisibleAnywhere, Category = "Main")
	int32 Shown = 0;
	UPROPERTY()
	int32 NotEditable = 0;

	void PreEditChange(FProperty* Property) override;
	void PostEditChangeProperty(FPropertyChangedEvent& Event) override;
	TArray<FString> Notices;
};
