/*
 * Edits a RigVM graph by name and by pin path. An operation first checks its own arguments, then
 * asks the source-operation slot through IsChangeAllowed, then calls Modify, and only then writes.
 * The order matters: a bad argument does not reach the slot or the log, and a refusal leaves no
 * trace in a transaction. FindPin returns null when there is no graph, so operations that begin
 * with it may use Graph afterwards.
 */
#include "RigVMModel/RigVMController.h"

#include "UObject/ObjectHookSlots.h"
#include "UObject/UnrealType.h"

DEFINE_LOG_CATEGORY_STATIC(LogRigVMController, Log, All);

const TCHAR* const URigVMController::SourceOperation = TEXT("$Semantic.RigVM");

namespace
{
	URigVMNode* FindNode(const URigVMGraph& Graph, const FString& Name)
	{
		for (URigVMNode* Node : Graph.Nodes)
		{
			if (Node && Node->GetName() == Name)
			{
				return Node;
			}
		}
		return nullptr;
	}

	URigVMPin* FindChild(const TArray<TObjectPtr<URigVMPin>>& Pins, const FString& Name)
	{
		for (URigVMPin* Pin : Pins)
		{
			if (Pin && Pin->GetName() == Name)
			{
				return Pin;
			}
		}
		return nullptr;
	}

	// The dot ends the name, so node "A" owns "A.Value" but not "AB.Value".
	bool IsPathOfNode(const FString& PinPath, const FString& NodeName)
	{
		return PinPath.StartsWith(NodeName + TEXT("."), ESearchCase::CaseSensitive);
	}
}

bool URigVMController::IsChangeAllowed() const
{
	// Without a graph the answer is false, and the slot is not asked.
	if (Graph == nullptr)
	{
		return false;
	}
	FString Error;
	if (!FObjectHookSlots::IsSourceOperationAllowed(Graph, SourceOperation, Error))
	{
		UE_LOG(LogRigVMController, Warning, TEXT("%s"), *Error);
		return false;
	}
	return true;
}

URigVMPin* URigVMController::FindPin(const FString& PinPath) const
{
	TArray<FString> Parts;
	// Empty parts are kept, so "A..B" looks for a pin with an empty name and does not pass as
	// "A.B".
	PinPath.ParseIntoArray(Parts, TEXT("."), false);
	// A path needs a node and a pin at least: "Set" alone gives null, and "Set.Weight" is settled
	// before the loop for sub-pins begins.
	URigVMNode* Node = Graph && Parts.Num() >= 2 ? FindNode(*Graph, Parts[0]) : nullptr;
	URigVMPin* Pin = Node ? FindChild(Node->Pins, Parts[1]) : nullptr;
	for (int32 Index = 2; Pin && Index < Parts.Num(); ++Index)
	{
		Pin = FindChild(Pin->SubPins, Parts[Index]);
	}
	return Pin;
}

URigVMUnitNode* URigVMController::AddUnitNode(UScriptStruct* ScriptStruct, const FName& MethodName, const FVector2D& Position, const FString& NodeName)
{
	if (Graph == nullptr || ScriptStruct == nullptr)
	{
		return nullptr;
	}
	FName Name = NodeName.IsEmpty() ? MakeUniqueObjectName(Graph, URigVMUnitNode::StaticClass(), ScriptStruct->GetFName()) : FName(*NodeName);
	// The second lookup covers objects under the graph that are not in its node list, since a new
	// node must not take the name of an existing one.
	if (FindNode(*Graph, Name.ToString()) != nullptr || StaticFindObjectFast(UObject::StaticClass(), Graph, Name) != nullptr || !IsChangeAllowed())
	{
		return nullptr;
	}
	Graph->Modify();
	URigVMUnitNode* Node = Graph->AddNode<URigVMUnitNode>(Name);
	Node->ScriptStruct = ScriptStruct;
	Node->MethodName = MethodName;
	Node->Position = Position;
	for (TFieldIterator<FProperty> It(ScriptStruct); It; ++It)
	{
		// An array pin's type object is its element's structure.
		const FArrayProperty* Array = CastField<FArrayProperty>(*It);
		const FStructProperty* Struct = CastField<FStructProperty>(Array ? Array->Inner : *It);
		FString Extended;
		// For an array, GetCPPType returns "TArray" and puts the element type with its angle
		// brackets in Extended; joined they give the full type.
		const FString Type = It->GetCPPType(&Extended) + Extended;
		URigVMPin* Pin = Node->AddPin(It->GetFName(), Type, Struct ? Struct->Struct : nullptr);
		Pin->DisplayName = FName(*It->GetDisplayNameText().ToString());
	}
	return Node;
}

bool URigVMController::RemoveNodeByName(const FName& NodeName)
{
	URigVMNode* Node = Graph ? FindNode(*Graph, NodeName.ToString()) : nullptr;
	if (Node == nullptr || !IsChangeAllowed())
	{
		return false;
	}
	Graph->Modify();
	const FString Name = Node->GetName();
	// Links hold pin paths as text, not pointers, so they must be dropped here or they would go on
	// naming a removed node. Null entries go with them.
	Graph->Links.RemoveAll([&Name](const URigVMLink* Link) { return !Link || IsPathOfNode(Link->SourcePinPath, Name) || IsPathOfNode(Link->TargetPinPath, Name); });
	Graph->Nodes.Remove(Node);
	Graph->SelectedNodes.Remove(NodeName);
	// Moving the node out of the graph frees its name there for a later AddUnitNode.
	Node->Rename(nullptr, GetTransientPackage());
	Node->MarkAsGarbage();
	return true;
}

bool URigVMController::SetPinDefaultValue(const FString& PinPath, const FString& DefaultValue)
{
	URigVMPin* Pin = FindPin(PinPath);
	if (Pin == nullptr || !IsChangeAllowed())
	{
		return false;
	}
	// The default lives on the pin, so the pin is recorded and not the graph.
	Pin->Modify();
	Pin->DefaultValue = DefaultValue;
	return true;
}

bool URigVMController::AddLink(const FString& OutputPinPath, const FString& InputPinPath)
{
	if (FindPin(OutputPinPath) == nullptr || FindPin(InputPinPath) == nullptr)
	{
		return false;
	}
	for (const URigVMLink* Link : Graph->Links)
	{
		// Only the same pair of paths is a duplicate; one output may feed several inputs.
		if (Link && Link->SourcePinPath == OutputPinPath && Link->TargetPinPath == InputPinPath)
		{
			return false;
		}
	}
	if (!IsChangeAllowed())
	{
		return false;
	}
	Graph->Modify();
	Graph->AddLink(OutputPinPath, InputPinPath);
	return true;
}
