#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "K2Node_AddComponent.generated.h"

class UActorComponent;

// Adds a component made from a template the Blueprint holds (UBlueprint::ComponentTemplates) to the
// actor on "self" (the actor running the graph unless linked): "execute", "then", "self",
// "TemplateName" (hidden; the template's object name), "bManualAttachment", "RelativeTransform" (the
// identity unless linked) and "ReturnValue" (typed as the template's class). The compiler expands it
// into a call of the actor's AddComponent with the template name and the generated class, which
// holds the template's copy.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_AddComponent : public UK2Node
{
	GENERATED_BODY()

public:
	static const FName PN_TemplateName;
	static const FName PN_ManualAttachment;
	static const FName PN_RelativeTransform;

	void AllocateDefaultPins() override;
	// Naming a template types "ReturnValue" as its class.
	void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	// Names Template (one of the Blueprint's component templates) on "TemplateName".
	void SetTemplate(const UActorComponent* Template);
	// The Blueprint's template named on "TemplateName", or null.
	UActorComponent* GetTemplateFromNode() const;
};
