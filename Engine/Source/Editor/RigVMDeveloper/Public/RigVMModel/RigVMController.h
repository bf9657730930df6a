#pragma once

#include "CoreMinimal.h"
#include "RigVMModel/RigVMGraph.h"
#include "UObject/Object.h"
#include "RigVMController.generated.h"

// The one way an editor changes a RigVM graph. Before each change the controller asks the object
// layer's source-operation slot with the graph and the operation "$Semantic.RigVM"; a refused
// operation changes nothing and answers null or false (the slot's text goes to the log). Each
// change marks what it touches as modified, so an open transaction records it.
UCLASS()
class RIGVMDEVELOPER_API URigVMController : public UObject
{
	GENERATED_BODY()

public:
	static const TCHAR* const SourceOperation;

	void SetGraph(URigVMGraph* InGraph) { Graph = InGraph; }
	URigVMGraph* GetGraph() const { return Graph; }

	// A node running ScriptStruct, with one input pin per member (C++ type, type object and the
	// member's display name). Null without a graph or structure, for a name already taken, or when
	// refused. An empty name gives the structure's name, numbered when taken.
	URigVMUnitNode* AddUnitNode(UScriptStruct* ScriptStruct, const FName& MethodName = FName(TEXT("Execute")), const FVector2D& Position = FVector2D(),
		const FString& NodeName = FString());
	// Removes the node and every link to or from its pins.
	bool RemoveNodeByName(const FName& NodeName);
	// Pin paths are "Node.Pin.SubPin".
	bool SetPinDefaultValue(const FString& PinPath, const FString& DefaultValue);
	// False when either pin is missing or the link exists.
	bool AddLink(const FString& OutputPinPath, const FString& InputPinPath);

	// The pin at a path of the graph; null when a part is missing.
	URigVMPin* FindPin(const FString& PinPath) const;

private:
	bool IsChangeAllowed() const;

	UPROPERTY()
	TObjectPtr<URigVMGraph> Graph;
};
