#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "QuorvelNames.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/SoftObjectPtr.h"
#include "QuorvelNameUsage.generated.h"

class UScriptStruct;

// One custom name parameter: which member of which class or struct holds a typed name, of what
// kind, and where its target comes from. The editor's asset policy reads these; the runtime only
// defines them.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelNameUsageRule
{
	GENERATED_BODY()

	// The class that declares the custom Blueprint or native interface.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	FSoftClassPath OwnerClass;

	// Used instead of OwnerClass for a native or author-created row or value struct.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	TSoftObjectPtr<UScriptStruct> OwnerStruct;

	// None for a variable or a default, else the function's name.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	FName Function;

	// The variable or function parameter; ReturnValue marks a query result.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	FName Member;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	EQuorvelNameKind Kind = EQuorvelNameKind::Socket;

	// An object variable, a function's target parameter, or an asset object path.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	FString Target;
};

// Declares custom name parameters and their defaults.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelNameUsage : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Name usage")
	TArray<FQuorvelNameUsageRule> Rules;
};
