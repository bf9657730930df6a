#pragma once

#include "CoreMinimal.h"

class UEdGraphNode;

namespace QuorvelCompiler
{
	// The body of an entry node: the start node, every node its execution reaches (through the
	// exec output named ExecPin only, when one is named, then through every exec output) before
	// another event or input entry, and every node that feeds a data input of those, transitively,
	// again stopping at entries.
	void CollectReachableNodes(UEdGraphNode* Start, FName ExecPin, TSet<UEdGraphNode*>& OutNodes);
}
