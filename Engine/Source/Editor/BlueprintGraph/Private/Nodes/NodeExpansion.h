#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

class FKismetCompilerContext;
class UEdGraphNode;
class UK2Node;

// Steps that several nodes' expansions share.
namespace K2NodeExpansion
{
	// Moves the links and defaults of Source's pins (first of each pair) to Target's (second);
	// false, with an error on Source, when either pin is missing.
	bool MovePinsTo(FKismetCompilerContext& CompilerContext, UEdGraphNode& Source, UEdGraphNode& Target, TArrayView<const TPair<FName, FName>> Moves);
	// True when Node's "self" pin is linked or the Blueprint running it is an actor; otherwise the
	// compile fails with an error on Node, which must then have a linked actor to add to.
	bool HasActorTarget(FKismetCompilerContext& CompilerContext, UK2Node& Node);
}
