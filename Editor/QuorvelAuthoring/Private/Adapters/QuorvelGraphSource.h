#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectPtr.h"

class UEdGraph;
class UEdGraphNode;
class UObject;

namespace QuorvelAssetAdapters
{
	class FCaptureScope;
}

// The graph source of an asset: one digest over the canonical records of every graph it owns (its
// nodes, pins, links and pin defaults) and of its material expressions, sound nodes and behaviour
// tree nodes. The order in which the engine stores graphs, nodes, pins and links does not matter.
namespace QuorvelAssetAdapters
{
	inline constexpr const TCHAR* EmptySourceDigest = TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

	[[nodiscard]] bool CaptureGraphSource(UObject* Asset, FString& OutDigest, FString& OutError);

	// A large graph's nodes and pins lie far apart in memory and are each reached through a
	// pointer: in a pass over the nodes, at node Index, asks for what is read a few nodes ahead
	// (the node, then its pins' list and its canonical result's index slot, then its pins).
	void PrefetchGraphNodes(const FCaptureScope& Scope, const TArray<TObjectPtr<UEdGraphNode>>& Nodes, int32 Index, const UObject* Root);

	// The domain that governs edits of the graph: "$Semantic.RigVM" for a Control Rig graph,
	// "$Semantic.Graphs" for an animation graph, otherwise the empty text.
	FString GraphDomain(const UObject* Asset, const UEdGraph* Graph);
}
