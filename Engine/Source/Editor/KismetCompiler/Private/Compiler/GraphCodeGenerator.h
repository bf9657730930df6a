#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/ScriptAssembler.h"

class FCompilerResultsLog;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UK2Node_AddDelegate;
class UK2Node_CallFunction;
class UK2Node_DynamicCast;
class UK2Node_Variable;

// Turns one expanded graph into the bytecode of one function. Execution follows the exec links
// from the given starting pins; every impure node is emitted once under a label and reached again
// by a jump, so loops need nothing special. Data inputs become expressions: literals for unlinked
// pins, variables, self, pure calls and casts inline, and the locals that earlier statements wrote.
// A node the generator does not know, or a data pin it cannot express, is an error on that node.
class FGraphCodeGenerator
{
public:
	FGraphCodeGenerator(UFunction* InFunction, UClass* InSelfClass, FCompilerResultsLog& InLog);

	// Maps an output pin to a parameter or local of the function (entry and event parameters).
	void BindPin(const UEdGraphPin* Pin, FProperty* Property) { PinTerms.Add(Pin, Property); }
	// Creates the locals that impure nodes of Graph write (call results and out parameters).
	void CreateTemporaries(UEdGraph* Graph);

	// A local set to Value (default text of Type) whenever the function starts.
	void AddLocalDefault(FProperty* Local, const FEdGraphPinType& Type, const FString& Value, UEdGraphNode* Node) { LocalDefaults.Add({Local, Type, Value, Node}); }
	// Emits the code that starts at Label and runs from the node ExecOut leads to.
	void EmitEntry(const FString& Label, const UEdGraphPin* ExecOut);
	// Ends the script; false when an error was reported.
	bool Finish();
	// Offset of a label emitted so far.
	int32 GetLabelOffset(const FString& Label) const { return LabelOffsets.FindRef(Label); }

	// Resume points of latent calls: a function name per label, filled as latent calls are emitted.
	struct FLatentResume
	{
		FString Label;
		FName FunctionName;
	};
	TArray<FLatentResume> LatentResumes;
	// The name prefix of resume functions.
	FString ResumeFunctionPrefix;

private:
	void EmitChain(const UEdGraphPin* ExecOut);
	void EmitNode(UEdGraphNode* Node);
	void EmitCallStatement(UK2Node_CallFunction* Node);
	// Pure calls with outputs besides the return value run as statements before the statement
	// that reads them (depth first, each once per statement), writing their outputs to locals.
	void HoistPureCalls(UEdGraphNode* Node, TSet<UEdGraphNode*>& Done);
	// A call whose results are written to its locals (the return value, when it has one).
	void EmitCallIntoLocals(UK2Node_CallFunction* Node);
	void EmitAddDelegate(UK2Node_AddDelegate* Node);
	void EmitImpureCast(UK2Node_DynamicCast* Node);
	void EmitCall(UK2Node_CallFunction* Node, FProperty* ResultTerm);
	void EmitLatentInfo(const FString& ResumeLabel, FName ResumeFunction);
	// The value an input pin reads.
	void EmitInput(const UEdGraphPin* Pin);
	void EmitOutputValue(const UEdGraphPin* Output);
	// The value of an output of a variable read, a knot, a pure call or a pure cast, generated in
	// place.
	void EmitPureOutputValue(const UEdGraphPin* Output, UEdGraphNode* Node);
	void EmitLiteral(const UEdGraphPin* Pin);
	void EmitLiteralValue(const FEdGraphPinType& Type, const FString& Value, UObject* DefaultObject, UEdGraphNode* Node);
	void EmitStructLiteral(UScriptStruct* Struct, const FString& Value, UEdGraphNode* Node);
	void EmitStructValue(UScriptStruct* Struct, const void* Data, UEdGraphNode* Node);
	void EmitMemberValue(const FProperty* Property, const void* Value, UEdGraphNode* Node);
	// A variable of the running function (parameter or local) rather than of an object.
	bool IsFunctionVariable(const FProperty* Property) const;
	void EmitVariableRead(UK2Node_Variable* Node);
	// A property of the object on SelfPin when it is linked, else of the object running the code.
	void EmitMemberOf(const UEdGraphPin* SelfPin, FProperty* Property);
	FProperty* ResolveVariable(UK2Node_Variable* Node) const;
	// Assignment to a variable node's variable: Let(...) and the variable expression.
	void EmitVariableAssign(UK2Node_Variable* Node, FProperty* Property, const UEdGraphPin* ValuePin);
	FString LabelOf(UEdGraphNode* Node);
	void Fail(const TCHAR* Message, UEdGraphNode* Node);
	void Label(const FString& Name);

	UFunction* Function;
	UClass* SelfClass;
	FCompilerResultsLog& Log;
	FScriptAssembler A;
	TMap<const UEdGraphPin*, FProperty*> PinTerms;
	// Never-written locals that unlinked inputs read as their type's default value: containers
	// (empty) and structures without a default text (as the structure constructs itself).
	TMap<const UEdGraphPin*, FProperty*> DefaultValueLocals;
	struct FLocalDefault
	{
		FProperty* Local;
		FEdGraphPinType Type;
		FString Value;
		UEdGraphNode* Node;
	};
	TArray<FLocalDefault> LocalDefaults;
	TMap<UEdGraphNode*, FString> NodeLabels;
	TMap<FString, int32> LabelOffsets;
	// The pure nodes whose values are being generated, innermost last: one reached again takes its
	// value from itself through a cycle.
	TArray<const UEdGraphNode*> PureNodesInProgress;
	int32 NextLabel = 0;
	int32 NextLatent = 0;
	bool bFailed = false;
	static inline const TCHAR* EndLabel = TEXT("__End");
};
