#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "Misc/Guid.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelFunctionPatch.generated.h"

// One host function that a Mod's function patch replaces.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelFunctionReplacement
{
	GENERATED_BODY()

	// The host function that is replaced.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FName FunctionName;

	// The replacement in the implementation class, or in the executor class when one is given.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FName ImplementationName;

	// The expected function signature text of the host function.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Signature;

	// The host event the replacement serves; empty for a plain function.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString EventId;

	// Set for a stateful event replacement, which runs on an isolated executor of this class.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftClassPath ExecutorClass;
};

// One class default of the host class that a Mod's function patch replaces.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelDefaultReplacement
{
	GENERATED_BODY()

	// Property names joined by "."; each name after the first is a member of the struct before it.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString PropertyPath;

	// The property's type name as the engine's type-name query gives it without extended text.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Signature;

	// The new value in the engine's property text form.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Value;
};

// A Mod-owned Blueprint function patch asset: the host functions and class defaults of one host
// Blueprint class that it replaces. The runtime trusts nothing in it; every use validates it
// against the game's Contract first. The manifest's signed metadata must declare every stateful
// replacement it carries.
UCLASS()
class QUORVELRUNTIME_API UQuorvelFunctionPatch : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FGuid ModGuid;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftClassPath TargetClass;

	// The Mod's Blueprint class, with the host class's parent, that holds the replacements.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FSoftClassPath ImplementationClass;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelFunctionReplacement> Functions;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelDefaultReplacement> Defaults;
};
