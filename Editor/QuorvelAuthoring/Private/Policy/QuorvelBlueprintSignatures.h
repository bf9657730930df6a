#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UObject;
struct FQuorvelMemberInfo;

// The canonical texts of a Blueprint's authored structure, reduced to SHA-256 texts: the
// declaration lines and one signature per graph, per node and per host event's part of a graph.
// Every separator, number format and sort rule here is part of the stored baselines.
//
// Sorted lists order without regard to case and break ties by UTF-16 code unit, so that two loads
// of one asset give one digest whatever order the engine hands lines, entries, pins and links in.
//
// A pin that was trashed (taken off its node but perhaps still referenced) is left out of every
// text: the same one-bit pin flag for declarations, graph, node and event texts alike.
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* DeclarationsPath = TEXT("$Declarations");
	inline constexpr const TCHAR* DeclarationsSignature = TEXT("BlueprintDeclarations.v1");
	inline constexpr const TCHAR* BlueprintGraphSignature = TEXT("BlueprintGraph");
	inline constexpr const TCHAR* MissingTimeline = TEXT("|MissingTimeline");

	// Whether the pin takes part in the texts.
	bool IsSignaturePin(const UEdGraphPin* Pin);
	// The export text of the pin's type, relative to Owner (null for none).
	FString PinTypeText(const UEdGraphPin* Pin, UObject* Owner);
	// The node's canonical property text relative to Owner, or the capture's error text.
	FString NodeSourceText(const UObject* Node, const UObject* Owner);
	// Sorted ignoring case (ties by code unit) and joined with Separator.
	FString JoinSorted(TArray<FString>& Lines, const TCHAR* Separator);

	// The declaration lines of a Blueprint with a generated class, unsorted; empty otherwise.
	TArray<FString> DeclarationLines(const UBlueprint* Blueprint);
	// The SHA-256 text of the sorted declaration lines.
	FString DeclarationsDigest(const UBlueprint* Blueprint);

	FString GraphSignature(const UEdGraph* Graph);
	// Only the nodes in Nodes (all when null), and only their links among themselves.
	FString EventGraphSignature(const UEdGraph* Graph, const TSet<UEdGraphNode*>* Nodes);
	// The same text over Members, nodes of the graph's node list each named once in any order,
	// with links only to nodes of LinkScope (all when null): EventGraphSignature(Graph, Nodes) is
	// this over the graph's nodes in Nodes with Nodes as the scope. Linear in Members, so a caller
	// that signs many parts of one graph need not walk the whole graph for each.
	FString EventGraphSignatureOfMembers(const UEdGraph* Graph, const TArray<UEdGraphNode*>& Members, const TSet<UEdGraphNode*>* LinkScope);
	FString NodeSignature(const UEdGraphNode* Node, FName Name);
	bool MatchesGraphFunctionMember(const FString& GraphName, const FQuorvelMemberInfo& Member);
}
