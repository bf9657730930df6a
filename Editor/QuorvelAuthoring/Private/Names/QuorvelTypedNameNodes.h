#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "QuorvelNames.h"

class FKismetCompilerContext;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;

// The compile step of a Mod's Blueprint graphs: every place where a graph hands a socket, slot or
// slot group name to the engine, stores it or compares it gets the runtime name for the object the
// name lives on, and every object a creation node makes is tied to the Mod. It adds compiler
// intermediate nodes only; the author's graph is never changed. Errors go to the compile's results
// log against the node and do not stop the step.
namespace QuorvelNameMetadata
{
	namespace NodeMessages
	{
		inline constexpr const TCHAR* ReturnWithoutTarget = TEXT("QV2331: typed name return has no associated target in @@");
		inline constexpr const TCHAR* VariableWithoutTarget = TEXT("QV2331: typed name variable has no associated target in @@");
		inline constexpr const TCHAR* ParameterWithoutTarget = TEXT("QV2331: typed Mod name has no associated target parameter in @@");
		// Printf format: the pin's name.
		inline constexpr const TCHAR* UnsupportedPin = TEXT("QV2330: unsupported typed name field '%s' in @@");
		inline constexpr const TCHAR* CreationNode = TEXT("QV1712: creation node requires an ownership adapter: @@");
	}

	// One pin whose value must be converted, and where the object its names live on comes from: the
	// pin TargetPin supplies it; a TargetMember is an object member of that (resolved at run time)
	// or an asset path beginning with "/"; with bAttachmentParent the names live on its attach parent.
	struct FQuorvelTypedPin
	{
		UEdGraphPin* Pin = nullptr;
		UEdGraphPin* TargetPin = nullptr;
		EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
		FString TargetMember;
		bool bAttachmentParent = false;
	};

	// The step for one graph of the Blueprint being compiled; nothing for a zero GUID.
	void ExpandTypedNameNodes(FKismetCompilerContext& Context, UEdGraph* Graph, const FGuid& ModGuid);
	// After a creation node, TrackCreatedModObject and a branch that ends the path when it fails.
	void TrackCreationNode(FKismetCompilerContext& Context, UEdGraph* Graph, UEdGraphNode* Node, const FGuid& ModGuid);
	// Does the value on Pin come from a typed name, with which kind and target.
	bool IsTypedNameSource(UEdGraphPin* Pin, FQuorvelTypedPin& Out, TSet<UEdGraphPin*>& Visited, const FGuid& ModGuid);
	// Inserts the conversion for one pin; false (with an error) for a pin that holds no names.
	bool RouteTypedPin(FKismetCompilerContext& Context, UEdGraph* Graph, const FQuorvelTypedPin& Entry, const FGuid& ModGuid);
	// Is the pin's value already made by a runtime name function (directly, or through its one link).
	bool IsRoutedPin(const UEdGraphPin* Pin);
	// Makes To receive what From receives.
	void CopyPinSource(UEdGraphPin* From, UEdGraphPin* To);
}
