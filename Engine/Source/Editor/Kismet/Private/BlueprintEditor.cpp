/*
 * Implements the Blueprint editor without drawing: an inspector that wraps a details view, and
 * jumps that are remembered so they can be read back. The module registers a factory for the
 * Blueprint class, and through it the asset editor subsystem gets an editor for a Blueprint.
 */
#include "BlueprintEditor.h"

#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Subsystems/AssetEditorSubsystem.h"

void SKismetInspector::Construct(const FArguments& InArgs)
{
	(void)InArgs;
	// Loads the property editor module if needed. ShowDetailsForSingleObject uses the view without
	// a null check, so construction through SNew has to come first.
	PropertyView = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateDetailView(FDetailsViewArgs());
	ChildSlot[PropertyView.ToSharedRef()];
}

void SKismetInspector::ShowDetailsForSingleObject(UObject* Object, const FShowDetailsOptions& Options)
{
	LastOptions = Options;
	PropertyView->SetObject(Object, Options.bForceRefresh);
}

FBlueprintEditor::FBlueprintEditor(UBlueprint* InBlueprint)
	: FAssetEditorToolkit(InBlueprint, FName(TEXT("BlueprintEditor")))
{
	Inspector = SNew(SKismetInspector);
}

UBlueprint* FBlueprintEditor::GetBlueprintObj() const
{
	return Cast<UBlueprint>(GetEditingObject());
}

void FBlueprintEditor::JumpToHyperlink(const UObject* ObjectReference, bool bRequestRename)
{
	// The cast gives null for a null reference as well as for other kinds of object, so both
	// merely focus the window and leave the last jumped-to node as it was.
	if (const UEdGraphNode* Node = Cast<const UEdGraphNode>(ObjectReference))
	{
		JumpToNode(Node, bRequestRename);
		return;
	}
	FocusWindow();
}

void FBlueprintEditor::JumpToNode(const UEdGraphNode* Node, bool bRequestRename)
{
	FocusWindow();
	// The weak pointer holds a non-const node type, hence the cast; the getter returns the node as
	// const again. Being weak, it does not keep a deleted node alive.
	LastJumpedToNode = const_cast<UEdGraphNode*>(Node);
	bLastRenameRequested = bRequestRename;
}

const UEdGraphNode* FBlueprintEditor::GetLastJumpedToNode() const
{
	return LastJumpedToNode.Get();
}

// Registers the Blueprint editor as the editor of Blueprints while the module is loaded.
class FKismetModule : public IModuleInterface
{
public:
	void StartupModule() override
	{
		// The factory is keyed by class, so shutdown has to unregister with the same one.
		// CastChecked relies on the factory being given Blueprints only.
		UAssetEditorSubsystem::RegisterEditorFactory(UBlueprint::StaticClass(),
			[](UObject* Asset) -> TSharedRef<FAssetEditorToolkit> { return MakeShared<FBlueprintEditor>(CastChecked<UBlueprint>(Asset)); });
	}
	void ShutdownModule() override { UAssetEditorSubsystem::UnregisterEditorFactory(UBlueprint::StaticClass()); }
};

IMPLEMENT_MODULE(FKismetModule, Kismet)
