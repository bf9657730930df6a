#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Misc/Guid.h"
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

// A struct that carries an authored text among other members.
USTRUCT()
struct FQuorvelPolicyTestDoor
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FString Label;

	UPROPERTY(EditAnywhere)
	int32 Width = 0;
};

// Two levels of struct around an authored text.
USTRUCT()
struct FQuorvelPolicyTestGate
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FQuorvelPolicyTestDoor Door;
};

// A host asset with authored texts beside a number and a struct, and texts held inside structs
// of a list and of a map.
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

	UPROPERTY(EditAnywhere)
	TArray<FQuorvelPolicyTestDoor> Doors;

	UPROPERTY(EditAnywhere)
	TMap<FName, FQuorvelPolicyTestGate> Gates;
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

// A part of a table row whose default is not the zero value.
USTRUCT()
struct FQuorvelPolicyTestRowPart
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FName Label;

	UPROPERTY(EditAnywhere)
	FVector Offset = FVector(1.0, 0.0, -2.5);
};

// A table row of the value kinds a row prints: numbers, names, texts, a nested struct, a struct
// with a text form of its own, a fixed-size array, a list, a reference and a field snapshots
// leave out.
USTRUCT()
struct FQuorvelPolicyTestRow
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	int32 Count = 0;

	UPROPERTY(EditAnywhere)
	float Weight = 0.0f;

	UPROPERTY(EditAnywhere)
	double Scale = 0.0;

	UPROPERTY(EditAnywhere)
	bool bEnabled = false;

	UPROPERTY(EditAnywhere)
	FName Name;

	UPROPERTY(EditAnywhere)
	FString Note;

	UPROPERTY(EditAnywhere)
	FQuorvelPolicyTestRowPart Part;

	UPROPERTY(EditAnywhere)
	FGuid Id;

	UPROPERTY(EditAnywhere)
	int32 Slots[3] = {};

	UPROPERTY(EditAnywhere)
	TArray<FString> Lines;

	UPROPERTY(EditAnywhere)
	TObjectPtr<UObject> Target = nullptr;

	UPROPERTY(Transient)
	int32 Scratch = 0;
};
