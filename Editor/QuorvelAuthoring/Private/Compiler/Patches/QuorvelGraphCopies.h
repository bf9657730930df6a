#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UObject;
struct FQuorvelEventInfo;

// Copies of host graphs that keep the node GUIDs by which the Contract's published events are
// known, and the conversion of a host event into an ordinary function of such a copy.
namespace QuorvelCompiler
{
	// The engine's duplicate of Source into NewOuter under NewName, every flag kept; each copied
	// graph node gets its source's NodeGuid.
	UObject* DuplicateKeepingNodeGuids(UObject* Source, UObject* NewOuter, FName NewName);

	// Turns the event named FunctionName (or, with Event, the node of Event's GUID) of
	// FunctionBlueprint's event graph pages into a function graph named ImplementationName that
	// runs the event's body; the event node's outputs feed from the function entry.
	bool ConvertEventToFunction(UBlueprint* FunctionBlueprint, FName FunctionName, FName ImplementationName, FString& OutError, const FQuorvelEventInfo* Event);

	inline constexpr const TCHAR* NoAuthoringEntry = TEXT("QV1651: changed event has no authoring entry: ");
	inline constexpr const TCHAR* ConversionFailed = TEXT("QV1651: event graph conversion failed");
	inline constexpr const TCHAR* AsynchronousBody = TEXT("QV1652: asynchronous event body cannot become a function patch: ");
	inline constexpr const TCHAR* LatentBody = TEXT("QV1652: latent event calls require a resumable function patch and cannot be exported: ");
}
