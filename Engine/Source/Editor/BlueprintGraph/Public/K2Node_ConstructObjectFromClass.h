#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "K2Node_ConstructObjectFromClass.generated.h"

// Makes an object of the class on "Class" inside "Outer": "execute", "then", "Class", "Outer" and
// "ReturnValue", typed as the class chosen on "Class". The compiler expands it into a call of the
// engine's object spawning function.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_ConstructObjectFromClass : public UK2Node
{
	GENERATED_BODY()

public:
	static const FName PN_Class;
	static const FName PN_Outer;

	void AllocateDefaultPins() override;
	// Choosing a class types "ReturnValue" as that class.
	void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	// The class chosen on "Class" (its default object), or null when it is wired or unset.
	UClass* GetClassToSpawn() const;
	// The classes "Class" accepts and the type of "ReturnValue" while none is chosen.
	virtual UClass* GetClassPinBaseClass() const { return UObject::StaticClass(); }

protected:
	// "execute", "then", "Class" and "ReturnValue".
	void CreateCommonPins();
	// Moves the links and defaults of this node's pins (first of each pair) to Target's (second);
	// false, with an error on this node, when either pin is missing.
	bool MovePinsTo(FKismetCompilerContext& CompilerContext, UEdGraphNode& Target, TArrayView<const TPair<FName, FName>> Moves);
};
