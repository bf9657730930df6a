#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/Object.h"
#include "QuorvelPolicyTestTypes.generated.h"

USTRUCT()
struct FQuorvelPolicyTestSettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	float Speed = 0.0f;

	UPROPERTY(EditAnywhere)
	int32 Secret = 0;
};

// A host asset with a nested settings value and a member whose name shares its start.
UCLASS()
class UQuorvelPolicyTestAsset : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere)
	FQuorvelPolicyTestSettings Settings;

	UPROPERTY(EditAnywhere)
	int32 SettingsExtra = 0;

	UPROPERTY(EditAnywhere)
	int32 Health = 0;
};

UCLASS()
class UQuorvelPolicyTestDerived : public UQuorvelPolicyTestAsset
{
	GENERATED_BODY()
};

// An object placed inside a host asset.
UCLASS()
class UQuorvelPolicyTestPart : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere)
	int32 Size = 0;
};

// A host asset with authored texts beside a number and a struct.
UCLASS()
class UQuorvelPolicyTestTexts : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere)
	FString Title;

	UPROPERTY(EditAnywhere)
	TArray<FString> Lines;

	UPROPERTY(EditAnywhere)
	int32 Health = 0;

	UPROPERTY(EditAnywhere)
	FQuorvelPolicyTestSettings Settings;
};

// A host actor placed in maps with an authored caption.
UCLASS()
class AQuorvelPolicyTestSign : public AActor
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere)
	FString Caption;
};
