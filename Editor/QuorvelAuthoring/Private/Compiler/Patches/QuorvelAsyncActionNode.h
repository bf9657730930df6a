#pragma once

#include "CoreMinimal.h"
#include "K2Node_BaseAsyncTask.h"
#include "QuorvelAsyncActionNode.generated.h"

// The asynchronous action of an event executor's body. It expands as the engine's action does,
// then hands the operation to the executor (RegisterAsyncOperation) before the action's own
// continuation runs, so the Mod's execution scope owns and can cancel it. Only executor
// Blueprints hold it; author graphs keep the engine's node.
UCLASS()
class UQuorvelAsyncActionNode : public UK2Node_BaseAsyncTask
{
	GENERATED_BODY()

public:
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
};
