#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelFunctionPatch.generated.h"

// One host function that a Mod's function patch replaces.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelFunctionReplacement
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FName FunctionName;

	// The host event the replacement serves.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString EventId;

	// Set for a stateful event replacement, which runs on an isolated executor of this class.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftClassPath ExecutorClass;
};

// A Mod-owned Blueprint function patch asset: the host functions it replaces. The manifest's signed
// metadata must declare every stateful replacement it carries.
UCLASS()
class QUORVELRUNTIME_API UQuorvelFunctionPatch : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelFunctionReplacement> Functions;
};
