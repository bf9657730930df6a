#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_SpawnActorFromClass.generated.h"

// Spawns an actor of the class on "Class" in the world of "WorldContextObject" (the object running
// the graph unless linked): "execute", "then", "Class", "ReturnValue" (typed as the chosen class),
// "WorldContextObject", "SpawnTransform" (must be linked), "CollisionHandlingOverride" and
// "Owner". The compiler expands it into the engine's deferred spawn followed by its finish.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_SpawnActorFromClass : public UK2Node_ConstructObjectFromClass
{
	GENERATED_BODY()

public:
	static const FName PN_WorldContextObject;
	static const FName PN_SpawnTransform;
	static const FName PN_CollisionHandlingOverride;
	static const FName PN_Owner;

	void AllocateDefaultPins() override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	UClass* GetClassPinBaseClass() const override;
};
