#pragma once

#include "CoreMinimal.h"
#include "EdGraphSchema_K2.h"
#include "AnimationGraphSchema.generated.h"

// The schema of an Animation Blueprint's animation graph. Pins and edits behave as in any
// Blueprint graph; what sets these graphs apart is the schema's package, "/Script/AnimGraph".
UCLASS()
class ANIMGRAPH_API UAnimationGraphSchema : public UEdGraphSchema_K2
{
	GENERATED_BODY()
};
