#pragma once

#include "CoreMinimal.h"
#include "SKismetInspector.h"
#include "Toolkits/AssetEditorToolkit.h"

class UBlueprint;
class UEdGraphNode;

// The editor of a Blueprint ("BlueprintEditor"): its inspector and the node it last brought into
// view. Nothing is drawn.
class KISMET_API FBlueprintEditor : public FAssetEditorToolkit
{
public:
	explicit FBlueprintEditor(UBlueprint* InBlueprint);

	UBlueprint* GetBlueprintObj() const;
	TSharedPtr<SKismetInspector> GetInspector() const { return Inspector; }
	// A node of the Blueprint's graphs is brought into view; anything else focuses the editor.
	void JumpToHyperlink(const UObject* ObjectReference, bool bRequestRename = false) override;
	void JumpToNode(const UEdGraphNode* Node, bool bRequestRename = false);
	// The node last brought into view, while it exists.
	const UEdGraphNode* GetLastJumpedToNode() const;
	bool WasRenameRequested() const { return bLastRenameRequested; }

private:
	TSharedPtr<SKismetInspector> Inspector;
	TWeakObjectPtr<UEdGraphNode> LastJumpedToNode;
	bool bLastRenameRequested = false;
};
