#include "Compiler/Patches/QuorvelEventExecutors.h"

#include "Compiler/QuorvelReachableNodes.h"
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"

namespace
{
	const FQuorvelAssetInfo* FindPolicy(const UQuorvelContract& Contract, const UBlueprint* Blueprint)
	{
		const FString Path = Blueprint->GetPathName();
		return Contract.AssetPolicies.FindByPredicate([&Path](const FQuorvelAssetInfo& Policy) { return Policy.ObjectPath.Equals(Path, ESearchCase::IgnoreCase); });
	}

	bool Waits(const UEdGraphNode* Node)
	{
		if (Node->IsA<UK2Node_Timeline>() || Node->IsA<UK2Node_BaseAsyncTask>())
		{
			return true;
		}
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
		const UFunction* Target = Call != nullptr ? Call->GetTargetFunction() : nullptr;
		return Target != nullptr && Target->HasMetaData(TEXT("Latent"));
	}
}

UEdGraphNode* QuorvelCompiler::FindEventNode(UBlueprint* Blueprint, const FQuorvelEventInfo& Event)
{
	for (UEdGraph* Page : Blueprint->UbergraphPages)
	{
		for (UEdGraphNode* Node : Page != nullptr ? Page->Nodes : TArray<UEdGraphNode*>())
		{
			if (Node != nullptr && Node->NodeGuid == Event.NodeGuid)
			{
				return Node;
			}
		}
	}
	return nullptr;
}

bool QuorvelCompiler::EventNeedsExecutor(UBlueprint* HostBlueprint, const FString& EventId, const UQuorvelContract& Contract)
{
	const FQuorvelAssetInfo* Policy = FindPolicy(Contract, HostBlueprint);
	const FQuorvelEventInfo* Event = Policy != nullptr
		? Policy->Events.FindByPredicate([&EventId](const FQuorvelEventInfo& Candidate) { return Candidate.EventId.Equals(EventId, ESearchCase::IgnoreCase); })
		: nullptr;
	UEdGraphNode* Node = Event != nullptr ? FindEventNode(HostBlueprint, *Event) : nullptr;
	if (Node == nullptr)
	{
		return false;
	}
	TSet<UEdGraphNode*> Body;
	CollectReachableNodes(Node, Event->ExecPin, Body);
	for (const UEdGraphNode* BodyNode : Body)
	{
		if (Waits(BodyNode))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelCompiler::BuildEventExecutors(UBlueprint* HostBlueprint, const UQuorvelContract& Contract, const FString&, TArray<FQuorvelFunctionReplacement>& Functions,
	FString& OutError, bool)
{
	if (FindPolicy(Contract, HostBlueprint) == nullptr)
	{
		return false;
	}
	for (const FQuorvelFunctionReplacement& Function : Functions)
	{
		if (!Function.EventId.IsEmpty() && EventNeedsExecutor(HostBlueprint, Function.EventId, Contract))
		{
			OutError = ExecutorsUnavailable + HostBlueprint->GetPathName();
			return false;
		}
	}
	return true;
}
