#pragma once

#include "CoreMinimal.h"
#include "Curves/RichCurve.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "CurveTable.generated.h"

// A table of named curves. Only the class and its row names are modelled.
UCLASS(BlueprintType)
class ENGINE_API UCurveTable : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TMap<FName, FRichCurve> RichCurveRows;

	const TMap<FName, FRichCurve>& GetRichCurveRowMap() const { return RichCurveRows; }
	FRichCurve& AddRichCurve(FName RowName) { return RichCurveRows.FindOrAdd(RowName); }
	FRichCurve* FindRichCurve(FName RowName) { return RichCurveRows.Find(RowName); }
};
