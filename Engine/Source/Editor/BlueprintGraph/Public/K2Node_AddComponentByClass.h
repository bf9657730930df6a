#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_AddComponentByClass.generated.h"

// Adds a component of the class on "Class" to the actor on "self" (the actor running the graph
// unless linked): "execute", "then", "Class", "self", "bManualAttachment", "RelativeTransform" (the
// identity unless linked) and "ReturnValue" (typed as the chosen class). The compiler expands it
// into a call of the actor's AddComponentByClass.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_AddComponentByClass : public UK2Node_ConstructObjectFromClass
{
	GENERATED_BODY()

public:
	static const FName PN_ManualAttachment;
	static const FName PN_RelativeTransform;

	void AllocateDefaultPins() override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	UClass* GetClassPinBaseClass() const override;
};
