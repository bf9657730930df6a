#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "AnimGraphNode_Slot.generated.h"

// What a slot node plays: the montages of one slot of the skeleton.
USTRUCT()
struct BLUEPRINTGRAPH_API FAnimNode_Slot
{
	GENERATED_BODY()

	UPROPERTY()
	FName SlotName;
};

// The slot node of an Animation Blueprint's animation graph. Animation graphs are edited and
// saved here; they are not compiled.
UCLASS()
class BLUEPRINTGRAPH_API UAnimGraphNode_Slot : public UEdGraphNode
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FAnimNode_Slot Node;
};
