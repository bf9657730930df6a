#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "RigVMPin.generated.h"

UENUM()
enum class ERigVMPinDirection : uint8
{
	Input,
	Output,
	IO,
	Visible,
	Hidden,
};

// One pin of a RigVM node. Sub-pins of a structure or array pin are its outers' children: a pin's
// outer is its node or its parent pin. The display name is derived from the property behind the
// pin unless an author renamed it.
UCLASS()
class RIGVMDEVELOPER_API URigVMPin : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FName DisplayName;

	UPROPERTY()
	ERigVMPinDirection Direction = ERigVMPinDirection::Input;

	UPROPERTY()
	FString DefaultValue;

	UPROPERTY()
	FString CPPType;

	UPROPERTY()
	TObjectPtr<UObject> CPPTypeObject;

	UPROPERTY()
	FName CPPTypeObjectPath;

	UPROPERTY()
	bool bIsExpanded = false;

	UPROPERTY()
	TArray<TObjectPtr<URigVMPin>> SubPins;
};

// A connection from one pin to another, by pin path ("Node.Pin.SubPin").
UCLASS()
class RIGVMDEVELOPER_API URigVMLink : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FString SourcePinPath;

	UPROPERTY()
	FString TargetPinPath;
};
