#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "QuorvelTranslationTestTypes.generated.h"

USTRUCT()
struct FQuorvelTextTestRecord
{
	GENERATED_BODY()

	UPROPERTY()
	FText Label;

	UPROPERTY()
	int32 Count = 0;
};

// A Mod asset holding texts in every place gathering looks: a plain property, an array, a map's
// values, a struct field, a sub-object it refers to, and editor-only data.
UCLASS()
class UQuorvelTextTestAsset : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FText Title;

	UPROPERTY()
	TArray<FText> Lines;

	UPROPERTY()
	TMap<FString, FText> ByName;

	UPROPERTY()
	FQuorvelTextTestRecord Record;

	UPROPERTY()
	TObjectPtr<UObject> Part;

	UPROPERTY()
	int32 Plain = 0;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FText EditorNote;
#endif
};
