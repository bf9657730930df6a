#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimNode_Slot.h"
#include "EdGraph/EdGraphNode.h"
#include "AnimGraphNode_Slot.generated.h"

// The slot node of an Animation Blueprint's animation graph: it edits the runtime slot node it
// holds. Animation graphs are edited and saved here; they are not compiled.
UCLASS()
class ANIMGRAPH_API UAnimGraphNode_Slot : public UEdGraphNode
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FAnimNode_Slot Node;
};
