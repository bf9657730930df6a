/*
 * Helpers that node expansions call while a Blueprint compiles. One hands a node's pin links over
 * to another node, the other checks that the node has an actor to work on. Both report a failure
 * on the node through the compiler's message log and return false.
 */
#include "Nodes/NodeExpansion.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "K2Node.h"
#include "KismetCompiler.h"

bool K2NodeExpansion::MovePinsTo(FKismetCompilerContext& CompilerContext, UEdGraphNode& Source, UEdGraphNode& Target, TArrayView<const TPair<FName, FName>> Moves)
{
	for (const TPair<FName, FName>& Move : Moves)
	{
		// Pairs are handled in order, so those before a missing pin have already moved when false
		// is returned.
		UEdGraphPin* From = Source.FindPin(Move.Key);
		UEdGraphPin* To = Target.FindPin(Move.Value);
		if (!From || !To)
		{
			CompilerContext.MessageLog.Error(TEXT("@@ cannot be expanded: the function it calls lacks a parameter"), &Source);
			return false;
		}
		CompilerContext.MovePinLinksToIntermediate(*From, *To);
	}
	return true;
}

bool K2NodeExpansion::HasActorTarget(FKismetCompilerContext& CompilerContext, UK2Node& Node)
{
	const UEdGraphPin* Target = Node.FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input);
	const UBlueprint* Blueprint = Node.GetBlueprint();
	// A null Blueprint or parent class counts as no actor, while a node without a "self" input
	// passes.
	if (Target && Target->LinkedTo.IsEmpty() && (!Blueprint || !Blueprint->ParentClass || !Blueprint->ParentClass->IsChildOf(AActor::StaticClass())))
	{
		CompilerContext.MessageLog.Error(TEXT("@@ must have an actor to add the component to: link its target"), &Node);
		return false;
	}
	return true;
}
