#pragma once

#include "CoreMinimal.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"

class UBlueprint;
class UClass;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UFunction;
class UK2Node;
class UQuorvelContract;
struct FQuorvelEventInfo;
struct FQuorvelFunctionReplacement;

// Changed host events whose body waits (a timeline, an asynchronous task or a latent call) run on
// a stateful executor instead of becoming plain functions: one executor Blueprint per host
// Blueprint, "__QuorvelFunctions/Executor_<h>", a child of the runtime's event executor holding a
// copy of each such body that reaches the host through the executor's execution host.
namespace QuorvelCompiler
{
	// The node of the Blueprint's event graph pages whose NodeGuid is the event's; null when none.
	UEdGraphNode* FindEventNode(UBlueprint* Blueprint, const FQuorvelEventInfo& Event);
	// Whether the published event's body reaches a timeline, an asynchronous task or a latent call.
	bool EventNeedsExecutor(UBlueprint* HostBlueprint, const FString& EventId, const UQuorvelContract& Contract);
	// Whether an executor can run the node: asynchronous actions whose operation the runtime can
	// cancel, no parent-function call, and of the latent calls only the engine's delays.
	bool IsExecutorNodeSupported(UEdGraphNode* Node);
	// The static factory that an asynchronous-task node names through its reflected properties.
	UFunction* FindProxyFactory(UK2Node* AsyncNode);
	// Adds the executor's host, cast to HostClass, to Graph; returns the cast's result pin.
	UEdGraphPin* AddExecutionHostNode(UEdGraph* Graph, UClass* HostClass);
	// Links the node's unset input self pin to HostPin.
	void WireSelfPinToHost(UEdGraphNode* Node, UEdGraphPin* HostPin);

	// True when no replacement needs an executor (nothing is created) or when the executor was built
	// (and saved, for EQuorvelPatchOutput::Saved); each such replacement then names the executor's class. False with
	// OutError on refusal; false without a message when the Contract publishes no policy for the host.
	bool BuildEventExecutors(UBlueprint* HostBlueprint, const UQuorvelContract& Contract, const FString& ModRoot, TArray<FQuorvelFunctionReplacement>& Functions,
		FString& OutError, EQuorvelPatchOutput Output);

	inline constexpr const TCHAR* UnsupportedExecutorNode = TEXT("QV1660: event node requires an execution adapter: ");
	inline constexpr const TCHAR* ExecutorDidNotCompile = TEXT("QV1661: event executor did not compile: ");
	inline constexpr const TCHAR* CannotSaveExecutor = TEXT("QV1661: cannot save event executor: ");
	inline constexpr const TCHAR* ProxyFactoryNotFound = TEXT("QV1664: asynchronous adapter cannot locate the proxy factory: @@");
}
