#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"

class UK2Node;

// The findings of one compile. "@@" in a message stands for the node it is reported against (its
// name); an error fails the compile, and when the compile ends it marks the author's node behind
// the one it was reported against.
class KISMETCOMPILER_API FCompilerResultsLog
{
public:
	enum class ESeverity
	{
		Note,
		Warning,
		Error,
	};
	struct FMessage
	{
		ESeverity Severity;
		FString Text;
		UEdGraphNode* Node;
	};

	virtual ~FCompilerResultsLog() = default;

	void Error(const TCHAR* Format, UEdGraphNode* Node = nullptr) { Add(ESeverity::Error, Format, Node); }
	void Warning(const TCHAR* Format, UEdGraphNode* Node = nullptr) { Add(ESeverity::Warning, Format, Node); }
	void Note(const TCHAR* Format, UEdGraphNode* Node = nullptr) { Add(ESeverity::Note, Format, Node); }

	int32 NumErrors = 0;
	int32 NumWarnings = 0;
	TArray<FMessage> Messages;

private:
	// Virtual, as every member that node expansion reaches: nodes of the graph module expand
	// themselves without linking the compiler.
	virtual void Add(ESeverity Severity, const TCHAR* Format, UEdGraphNode* Node);
};

// One compile of a Blueprint: the generated class "<Asset>_C" and its skeleton "SKEL_<Asset>_C" in
// the Blueprint's package, a property per variable, a function per function graph, the event graph
// as one ubergraph function with a stub per event, input binding records and the class default
// object. The compiler works on transient copies of the author's graphs: each copy is offered to
// the compile-graph slot, then every node expands itself (ExpandNode) into the kinds the code
// generator knows. A compile with an error reports BS_Error and leaves every function of the class
// without code.
class KISMETCOMPILER_API FKismetCompilerContext
{
public:
	FKismetCompilerContext(UBlueprint* InBlueprint, FCompilerResultsLog& InMessageLog);
	virtual ~FKismetCompilerContext();

	// True when the class was generated without an error.
	bool Compile();

	// A node of class T added to the graph being expanded, with a new GUID; its creation is
	// recorded against SourceNode. The caller sets the node up, then makes its pins
	// (AllocateDefaultPins), as with every node.
	template <typename T>
	T* SpawnIntermediateNode(UEdGraphNode* SourceNode, UEdGraph* ParentGraph = nullptr)
	{
		UEdGraph* Graph = ParentGraph ? ParentGraph : (SourceNode ? SourceNode->GetGraph() : nullptr);
		checkf(Graph, TEXT("SpawnIntermediateNode may only be called with a graph"));
		T* Node = Graph->CreateIntermediateNode<T>();
		RecordIntermediate(Node, SourceNode);
		return Node;
	}
	// Moves SourcePin's links and default value to IntermediatePin.
	virtual bool MovePinLinksToIntermediate(UEdGraphPin& SourcePin, UEdGraphPin& IntermediatePin);
	// Copies SourcePin's links and default value to IntermediatePin.
	virtual bool CopyPinLinksToIntermediate(UEdGraphPin& SourcePin, UEdGraphPin& IntermediatePin);
	// The author's node behind a copied or intermediate node (the node itself otherwise).
	virtual UEdGraphNode* GetSourceNode(UEdGraphNode* Node) const;
	void MapToSource(UEdGraphNode* Copy, UEdGraphNode* Source);

	UBlueprint* Blueprint;
	FCompilerResultsLog& MessageLog;
	UBlueprintGeneratedClass* NewClass = nullptr;
	// The copies the compile works on, by the author's graph.
	TMap<UEdGraph*, UEdGraph*> GraphCopies;

protected:
	virtual void RecordIntermediate(UEdGraphNode* Node, UEdGraphNode* SourceNode);

private:
	TMap<UEdGraphNode*, UEdGraphNode*> IntermediateSources;
};
