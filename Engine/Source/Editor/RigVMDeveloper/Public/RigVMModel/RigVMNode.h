#pragma once

#include "CoreMinimal.h"
#include "UObject/MathVariantStructs.h"
#include "RigVMModel/RigVMPin.h"
#include "UObject/Class.h"
#include "RigVMNode.generated.h"

// A node of a RigVM graph with its top-level pins.
UCLASS()
class RIGVMDEVELOPER_API URigVMNode : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FVector2D Position;

	UPROPERTY()
	TArray<TObjectPtr<URigVMPin>> Pins;

	// Adds a pin below the node or below a parent pin.
	URigVMPin* AddPin(FName Name, const FString& CPPType, UObject* CPPTypeObject = nullptr, URigVMPin* Parent = nullptr);
};

// A node that runs a rig unit structure; its pins stand for the structure's members.
UCLASS()
class RIGVMDEVELOPER_API URigVMUnitNode : public URigVMNode
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UScriptStruct> ScriptStruct;

	UPROPERTY()
	FName MethodName;
};

// Reads or writes a variable of the rig.
UCLASS()
class RIGVMDEVELOPER_API URigVMVariableNode : public URigVMNode
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FName VariableName;

	UPROPERTY()
	bool bIsGetter = true;
};

UCLASS()
class RIGVMDEVELOPER_API URigVMArrayNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMIfNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMRerouteNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMFunctionEntryNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMFunctionReturnNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMCollapseNode : public URigVMNode
{
	GENERATED_BODY()
};

UCLASS()
class RIGVMDEVELOPER_API URigVMFunctionReferenceNode : public URigVMNode
{
	GENERATED_BODY()
};

// A comment node: a node kind whose pins stand for no property.
UCLASS()
class RIGVMDEVELOPER_API URigVMCommentNode : public URigVMNode
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FString CommentText;
};
