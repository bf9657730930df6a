/*
 * Lets the engine expand the action, then splices two nodes in behind the factory call: a call of
 * RegisterAsyncOperation that takes the factory's return value, and a branch on its answer.
 * Control then runs from factory to register to branch, and goes on only when the answer is true.
 */
#include "Compiler/Patches/QuorvelAsyncActionNode.h"

#include "Compiler/Patches/QuorvelEventExecutors.h"
#include "QuorvelEventExecutor.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"
#include "KismetCompiler.h"

namespace
{
	const FName OperationPin(TEXT("Operation"));
	const FName RegisterFunction(TEXT("RegisterAsyncOperation"));

	// The call of Factory among the nodes that the engine's expansion added (the last one wins).
	UK2Node_CallFunction* FindFactoryCall(const UEdGraph& Graph, const TSet<UEdGraphNode*>& Before, const UFunction* Factory)
	{
		UK2Node_CallFunction* Found = nullptr;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
			if (Call != nullptr && !Before.Contains(Node) && Factory != nullptr && Call->GetTargetFunction() == Factory)
			{
				Found = Call;
			}
		}
		return Found;
	}
}

void UQuorvelAsyncActionNode::ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph)
{
	// Recorded before the expansion, because the graph may already hold a call of the same factory
	// that belongs to another action.
	const TSet<UEdGraphNode*> Before(SourceGraph->Nodes);
	const UFunction* Factory = QuorvelCompiler::FindProxyFactory(this);
	Super::ExpandNode(CompilerContext, SourceGraph);

	UK2Node_CallFunction* FactoryCall = FindFactoryCall(*SourceGraph, Before, Factory);
	if (FactoryCall == nullptr)
	{
		CompilerContext.MessageLog.Error(QuorvelCompiler::ProxyFactoryNotFound, this);
		return;
	}
	UK2Node_CallFunction* Register = CompilerContext.SpawnIntermediateNode<UK2Node_CallFunction>(this, SourceGraph);
	// Its unlinked self pin is the executor running the body.
	Register->FunctionReference.SetExternalMember(RegisterFunction, AQuorvelEventExecutor::StaticClass());
	// The pins come from the function's signature, so the reference has to be set before this
	// call.
	Register->AllocateDefaultPins();
	UK2Node_IfThenElse* Branch = CompilerContext.SpawnIntermediateNode<UK2Node_IfThenElse>(this, SourceGraph);
	Branch->AllocateDefaultPins();

	FactoryCall->GetReturnValuePin()->MakeLinkTo(Register->FindPin(OperationPin, EGPD_Input));
	Register->GetReturnValuePin()->MakeLinkTo(Branch->GetConditionPin());
	UEdGraphPin* FactoryThen = FactoryCall->GetThenPin();
	// Copied, because breaking the links empties LinkedTo. The branch's else pin stays unlinked,
	// so a refused operation ends the flow here.
	const TArray<UEdGraphPin*> Continuation(FactoryThen->LinkedTo);
	FactoryThen->BreakAllPinLinks();
	for (UEdGraphPin* Next : Continuation)
	{
		Branch->GetThenPin()->MakeLinkTo(Next);
	}
	FactoryThen->MakeLinkTo(Register->GetExecPin());
	Register->GetThenPin()->MakeLinkTo(Branch->GetExecPin());
}
