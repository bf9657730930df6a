#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "K2Node_SpawnActor.generated.h"

class UBlueprint;

// Spawns an actor of the generated class of the Blueprint on "Blueprint" in the world of
// "WorldContextObject" (the object running the graph unless linked): "execute", "then",
// "Blueprint", "WorldContextObject", "SpawnTransform" (must be linked), "SpawnEvenIfColliding" and
// "ReturnValue" (typed as the chosen Blueprint's class). The compiler expands it into the engine's
// spawn from a Blueprint followed by the finish of the spawn.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_SpawnActor : public UK2Node
{
	GENERATED_BODY()

public:
	static const FName PN_Blueprint;
	static const FName PN_WorldContextObject;
	static const FName PN_SpawnTransform;
	static const FName PN_SpawnEvenIfColliding;

	void AllocateDefaultPins() override;
	// Choosing a Blueprint types "ReturnValue" as its generated class.
	void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	// The actor class of the Blueprint chosen on "Blueprint", or null when it is wired, unset or
	// not an actor Blueprint that was compiled.
	UClass* GetClassToSpawn() const;
};
