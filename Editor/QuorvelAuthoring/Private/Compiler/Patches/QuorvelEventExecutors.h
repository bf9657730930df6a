#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UEdGraphNode;
class UQuorvelContract;
struct FQuorvelEventInfo;
struct FQuorvelFunctionReplacement;

// Changed host events whose body waits (a timeline, an asynchronous task or a latent call) run on
// a stateful executor instead of becoming plain functions.
namespace QuorvelCompiler
{
	// The node of the Blueprint's event graph pages whose NodeGuid is the event's; null when none.
	UEdGraphNode* FindEventNode(UBlueprint* Blueprint, const FQuorvelEventInfo& Event);
	// Whether the published event's body reaches a timeline, an asynchronous task or a latent call.
	bool EventNeedsExecutor(UBlueprint* HostBlueprint, const FString& EventId, const UQuorvelContract& Contract);
	// True when no replacement needs an executor. Executor Blueprints are not made by this build,
	// so a replacement that needs one is refused rather than shipped without its body.
	bool BuildEventExecutors(UBlueprint* HostBlueprint, const UQuorvelContract& Contract, const FString& ModRoot, TArray<FQuorvelFunctionReplacement>& Functions,
		FString& OutError, bool bSave);

	inline constexpr const TCHAR* ExecutorsUnavailable = TEXT("QV4399: event executors are not available in this build: ");
}
