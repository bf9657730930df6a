#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class UBlueprint;
class UEdGraphNode;

// The host events of a Blueprint's event graphs, each with a stable identity, the function the
// compiled Blueprint runs for it, its signatures, the digest of the graph part it drives and the
// baselines of the nodes it shares with other events. Input axis events are event nodes.
namespace QuorvelAssetPolicy
{
	// Mask of the parameter flags a signature keeps: const, parm, out, return and reference.
	inline constexpr uint64 EventParameterFlagMask = 0x8000582ull;

	// Event, input key and input action nodes start host events.
	bool IsHostEventNode(const UEdGraphNode* Node);
	// "<Blueprint path>::<guid in lower case>::<exec pin or None>".
	FString HostEventId(const UBlueprint* Blueprint, const UEdGraphNode* Node, FName ExecPin);

	// Appends the records; OutEvents is not cleared.
	void CaptureHostEvents(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelEventInfo>& OutEvents);
	// The function the compiled Blueprint runs for the event, or None when none or several match.
	FName ResolveEventFunctionName(const UBlueprint* Blueprint, const UEdGraphNode* Node, FName ExecPin);

	inline constexpr const TCHAR* SharedEventNodeReadOnly = TEXT("QV2326: shared host event node is read-only: ");
	inline constexpr const TCHAR* ProtectedEventModified = TEXT("QV2324: protected host event modified: ");
	inline constexpr const TCHAR* EventDeclarationAdded = TEXT("QV2324: host event declaration added: ");

	// The Blueprint's present events against the published ones: shared nodes stay as published,
	// an event keeps its signature and function (and its body unless it is open to overriding), and
	// no event is added.
	bool ValidateHostEvents(UBlueprint* Blueprint, const FQuorvelAssetInfo& Policy, FString& Error);
}
