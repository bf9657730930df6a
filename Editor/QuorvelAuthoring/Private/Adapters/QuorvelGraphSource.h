#pragma once

#include "CoreMinimal.h"

class UEdGraph;
class UObject;

// The graph source of an asset: one digest over the canonical records of every graph it owns (its
// nodes, pins, links and pin defaults) and of its material expressions, sound nodes and behaviour
// tree nodes. The order in which the engine stores graphs, nodes, pins and links does not matter.
namespace QuorvelAssetAdapters
{
	inline constexpr const TCHAR* EmptySourceDigest = TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

	[[nodiscard]] bool CaptureGraphSource(UObject* Asset, FString& OutDigest, FString& OutError);

	// The domain that governs edits of the graph: "$Semantic.RigVM" for a Control Rig graph,
	// "$Semantic.Graphs" for an animation graph, otherwise the empty text.
	FString GraphDomain(const UObject* Asset, const UEdGraph* Graph);
}
