#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_CreateWidget.generated.h"

// Makes a widget of the class on "Class" for the player on "OwningPlayer": "execute", "then",
// "Class", "OwningPlayer" and "ReturnValue" (typed as the chosen class). The compiler expands it into
// a call of the widget library's Create, with the object running the graph as its world context.
UCLASS()
class UMGEDITOR_API UK2Node_CreateWidget : public UK2Node_ConstructObjectFromClass
{
	GENERATED_BODY()

public:
	static const FName PN_OwningPlayer;

	void AllocateDefaultPins() override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	UClass* GetClassPinBaseClass() const override;
};
