#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraphPin.h"

class UBlueprint;
class UEdGraph;
class UEdGraphNode;

// The variables and graphs of a readable Blueprint, built as the Blueprint editor builds them and
// compiled by the Kismet compiler into the generated class's script (see ReadableAssetCooker.h for
// the shape). The cooked package keeps the compiled classes, not the graphs: a game loads the
// package without the editor's node classes; the cooker drops the graphs once it has saved the
// editor's form of the package, if it saves one.
class FReadableBlueprintGraphs
{
public:
	FReadableBlueprintGraphs(UBlueprint& InBlueprint, const FString& InRelative) : Blueprint(InBlueprint), Relative(InRelative) {}

	// Whether the asset has variables or graphs to compile.
	static bool Describes(const FJsonObject& Asset);

	// Builds and compiles, keeping the graphs; false with the reason (the graph, node, pin or link
	// named) otherwise, the graphs dropped.
	bool Compile(const FJsonObject& Asset, FString& OutError);

	// Moves every graph, the compile's copies included, out of the Blueprint.
	static void DropGraphs(UBlueprint& Blueprint);

private:
	using FNodes = TMap<FString, UEdGraphNode*>;

	bool AddVariables(const FJsonObject& Asset);
	bool AddFunction(const TSharedPtr<FJsonValue>& Value, int32 Index);
	bool AddEventGraph(const FJsonObject& Body);
	bool AddParameters(const FJsonObject& Function, const TCHAR* Field, UEdGraphNode& Terminator, EEdGraphPinDirection Direction, const FString& Where);
	bool FillGraph(UEdGraph& Graph, const FJsonObject& Body, FNodes& Nodes, const FString& Where);
	bool AddNode(UEdGraph& Graph, const TSharedPtr<FJsonValue>& Value, int32 Index, FNodes& Nodes, const FString& Where);
	bool SetDefaults(UEdGraphNode& Node, const FJsonObject& Defaults, const FString& Where);
	bool AddLink(const TSharedPtr<FJsonValue>& Value, int32 Index, const FNodes& Nodes, const FString& Where);
	UEdGraphPin* FindPin(const FString& End, const FNodes& Nodes, const FString& Where);
	bool ReadType(const FJsonObject& Declaration, FEdGraphPinType& OutType, const FString& Where);
	bool Fail(const FString& Message);

	UBlueprint& Blueprint;
	FString Relative;
	FString Error;
};
