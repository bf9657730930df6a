#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Modules/ModuleInterface.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtr.h"

class AActor;

// Delegates kept in order and removed by the handle their addition gave.
template <typename DelegateType>
class TDelegatesByHandle
{
public:
	FDelegateHandle Add(const DelegateType& Delegate)
	{
		const FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
		Entries.Add(TPair<FDelegateHandle, DelegateType>(Handle, Delegate));
		return Handle;
	}
	void Remove(FDelegateHandle Handle)
	{
		Entries.RemoveAll([Handle](const TPair<FDelegateHandle, DelegateType>& Entry) { return Entry.Key == Handle; });
	}
	int32 Num() const { return Entries.Num(); }
	void Reset() { Entries.Reset(); }
	const TArray<TPair<FDelegateHandle, DelegateType>>& GetEntries() const { return Entries; }

private:
	TArray<TPair<FDelegateHandle, DelegateType>> Entries;
};
class IDetailsView;
class ULevelEditorDragDropHandler;

// The module "LevelEditor": the level editor's menus and play toolbar, viewport context-menu
// extenders, the are-objects-editable list that its details view obeys, and the drag-drop handler.
//
// At start-up it registers the play-world commands, the play toolbar menu
// "LevelEditor.LevelEditorToolBar.PlayToolBar" with section "Play" and entry "LevelToolbarPlay"
// (the repeat-last-play command through the global play-world list), the menus
// "LevelEditor.MainMenu.Tools", "LevelEditor.MainMenu.Edit", "MainFrame.MainMenu.Edit" and
// "LevelEditor.LevelEditorToolBar.User", and the details view "LevelEditorSelectionDetails".
class LEVELEDITOR_API FLevelEditorModule : public IModuleInterface
{
public:
	static const FName PlayToolBarMenuName;
	static const FName SelectionDetailsName;

	DECLARE_DELEGATE_TwoParams(FLevelViewportMenuExtender, FMenuBuilder&, const TArray<AActor*>&);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FAreObjectsEditable, const TArray<TWeakObjectPtr<UObject>>&);

	FDelegateHandle AddLevelViewportContextMenuExtender(const FLevelViewportMenuExtender& Extender);
	void RemoveLevelViewportContextMenuExtender(FDelegateHandle Handle);
	int32 NumLevelViewportContextMenuExtenders() const { return MenuExtenders.Num(); }
	// The viewport context menu for the selected actors, with every extender's entries.
	TSharedRef<SWidget> MakeLevelViewportContextMenu(const TArray<AActor*>& SelectedActors) const;

	FDelegateHandle AddAreObjectsEditable(const FAreObjectsEditable& Delegate);
	void RemoveAreObjectsEditable(FDelegateHandle Handle);
	// True when every delegate allows editing the objects.
	bool AreObjectsEditable(const TArray<TWeakObjectPtr<UObject>>& Objects) const;

	// The drag-drop handler, made once and kept until the class changes: by the factory delegate when
	// one is bound, else from the handler class. A factory bound after the handler was made has no
	// effect until the cached handler is released.
	DECLARE_DELEGATE_RetVal(ULevelEditorDragDropHandler*, FCreateDragDropHandler);
	FCreateDragDropHandler& OnCreateLevelEditorDragDropHandler() { return CreateDragDropHandler; }
	ULevelEditorDragDropHandler* GetLevelEditorDragDropHandler();
	void SetLevelEditorDragDropHandlerClass(TSubclassOf<ULevelEditorDragDropHandler> InClass);
	int32 GetDragDropHandlersMade() const { return HandlersMade; }

	TSharedPtr<IDetailsView> GetSelectionDetailsView() const { return SelectionDetails; }

	void StartupModule() override;
	void ShutdownModule() override;

private:
	void RegisterMenus();
	void ReleaseDragDropHandler();

	TDelegatesByHandle<FLevelViewportMenuExtender> MenuExtenders;
	TDelegatesByHandle<FAreObjectsEditable> EditableDelegates;
	TSubclassOf<ULevelEditorDragDropHandler> DragDropHandlerClass;
	ULevelEditorDragDropHandler* DragDropHandler = nullptr;
	FCreateDragDropHandler CreateDragDropHandler;
	int32 HandlersMade = 0;
	TSharedPtr<IDetailsView> SelectionDetails;
};
