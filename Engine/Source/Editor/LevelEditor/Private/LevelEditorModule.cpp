/*
 * Runs the level editor module: start-up binds the play commands, registers the menus and creates
 * the details view, and shut-down releases them. Two lists of delegates keyed by handle feed the
 * context menu and the editability check, which the details view consults through its own
 * delegate. The drag-drop handler is made on first request and cached. Its default drop turns
 * static meshes into actors through the mesh factory.
 */
#include "LevelEditor.h"

#include "ActorFactories/ActorFactoryStaticMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Kismet2/DebuggerCommands.h"
#include "LevelEditorDragDropHandler.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

const FName FLevelEditorModule::PlayToolBarMenuName(TEXT("LevelEditor.LevelEditorToolBar.PlayToolBar"));
const FName FLevelEditorModule::SelectionDetailsName(TEXT("LevelEditorSelectionDetails"));
const TCHAR* const FActorFactoryStaticMesh::BasicShapeMaterialName = TEXT("BasicShapeMaterial");

// Accepts any drop and clears the hint. It overwrites bCanDrop, so a subclass that calls it must
// set its own refusal afterwards.
bool ULevelEditorDragDropHandler::PreviewDropObjectsAtCursor(ULevel*, const TArray<UObject*>&)
{
	bCanDrop = true;
	HintText = FText::GetEmpty();
	return true;
}

bool ULevelEditorDragDropHandler::PreDropObjectsAtCursor(ULevel*, const TArray<UObject*>&)
{
	return bCanDrop;
}

bool ULevelEditorDragDropHandler::PreviewDropObjectsAtCoordinates(int32, int32, UWorld* World, FViewport*, const FAssetData&)
{
	// Goes through the virtual cursor check, so a subclass that overrides only that one governs
	// this path too. Without a world the level passed on is null.
	return PreviewDropObjectsAtCursor(World != nullptr ? World->GetCurrentLevel() : nullptr, {});
}

bool ULevelEditorDragDropHandler::PreDropObjectsAtCoordinates(int32, int32, UWorld* World, FViewport*, const TArray<UObject*>& DroppedObjects,
	TArray<AActor*>& OutNewActors)
{
	// The base check returns the bCanDrop that the last preview left behind. A refusal leaves
	// OutNewActors untouched.
	if (!PreDropObjectsAtCursor(World != nullptr ? World->GetCurrentLevel() : nullptr, DroppedObjects))
	{
		return false;
	}
	for (UObject* Object : DroppedObjects)
	{
		// Cast gives null for anything but a static mesh, and PlaceStaticMesh answers a null mesh
		// with null, so other objects are skipped. One mesh and one texture append one actor, and
		// the drop still returns true.
		if (AActor* Actor = FActorFactoryStaticMesh::PlaceStaticMesh(Cast<UStaticMesh>(Object), World, FTransform()))
		{
			OutNewActors.Add(Actor);
		}
	}
	return true;
}

AStaticMeshActor* FActorFactoryStaticMesh::PlaceStaticMesh(UStaticMesh* Mesh, UWorld* World, const FTransform& Transform)
{
	if (!Mesh || !World)
	{
		return nullptr;
	}
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), Transform);
	if (!Actor)
	{
		return nullptr;
	}
	Actor->SetActorGuid(FGuid::NewGuid());
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	Component->SetStaticMesh(Mesh);
	// Case is ignored and the prefix ends in a slash: "/Engine/BasicShapes/Cube.Cube" matches,
	// "/Engine/BasicShapesExtra/Cube.Cube" does not.
	if (Mesh->GetPathName().StartsWith(TEXT("/Engine/BasicShapes/"), ESearchCase::IgnoreCase))
	{
		UPackage* Package = CreatePackage(TEXT("/Engine/BasicShapes/BasicShapeMaterial"));
		// Searching before creating lets later basic shapes share the object made for the first
		// one.
		UObject* Material = FindObject<UObject>(Package, BasicShapeMaterialName);
		if (!Material)
		{
			Material = NewObject<UObject>(Package, BasicShapeMaterialName, RF_Public | RF_Standalone);
		}
		Component->OverrideMaterials = {Material};
	}
	return Actor;
}

FDelegateHandle FLevelEditorModule::AddLevelViewportContextMenuExtender(const FLevelViewportMenuExtender& Extender)
{
	return MenuExtenders.Add(Extender);
}

void FLevelEditorModule::RemoveLevelViewportContextMenuExtender(FDelegateHandle Handle)
{
	MenuExtenders.Remove(Handle);
}

TSharedRef<SWidget> FLevelEditorModule::MakeLevelViewportContextMenu(const TArray<AActor*>& SelectedActors) const
{
	FMenuBuilder Menu(true);
	for (const TPair<FDelegateHandle, FLevelViewportMenuExtender>& Entry : MenuExtenders.GetEntries())
	{
		Entry.Value.ExecuteIfBound(Menu, SelectedActors);
	}
	return Menu.MakeWidget();
}

FDelegateHandle FLevelEditorModule::AddAreObjectsEditable(const FAreObjectsEditable& Delegate)
{
	return EditableDelegates.Add(Delegate);
}

void FLevelEditorModule::RemoveAreObjectsEditable(FDelegateHandle Handle)
{
	EditableDelegates.Remove(Handle);
}

bool FLevelEditorModule::AreObjectsEditable(const TArray<TWeakObjectPtr<UObject>>& Objects) const
{
	for (const TPair<FDelegateHandle, FAreObjectsEditable>& Entry : EditableDelegates.GetEntries())
	{
		// An unbound delegate has no say, and the first refusal ends the loop. With no delegates
		// at all, editing is allowed.
		if (Entry.Value.IsBound() && !Entry.Value.Execute(Objects))
		{
			return false;
		}
	}
	return true;
}

ULevelEditorDragDropHandler* FLevelEditorModule::GetLevelEditorDragDropHandler()
{
	// A factory that returns null is not final: the next block then makes a handler from the
	// class.
	if (!DragDropHandler && CreateDragDropHandler.IsBound())
	{
		DragDropHandler = CreateDragDropHandler.Execute();
		if (DragDropHandler)
		{
			// The cache is a plain pointer that the garbage collector does not see, so the root
			// set has to keep the handler alive.
			DragDropHandler->AddToRoot();
			++HandlersMade;
		}
	}
	if (!DragDropHandler)
	{
		UClass* Class = DragDropHandlerClass.Get() ? DragDropHandlerClass.Get() : ULevelEditorDragDropHandler::StaticClass();
		DragDropHandler = NewObject<ULevelEditorDragDropHandler>(GetTransientPackage(), Class);
		DragDropHandler->AddToRoot();
		++HandlersMade;
	}
	return DragDropHandler;
}

void FLevelEditorModule::SetLevelEditorDragDropHandlerClass(TSubclassOf<ULevelEditorDragDropHandler> InClass)
{
	if (DragDropHandlerClass.Get() != InClass.Get())
	{
		DragDropHandlerClass = InClass;
		ReleaseDragDropHandler();
	}
}

void FLevelEditorModule::ReleaseDragDropHandler()
{
	if (DragDropHandler)
	{
		// Unrooting lets the collector reclaim the handler. HandlersMade is not lowered, so it
		// counts handlers made, not handlers alive.
		DragDropHandler->RemoveFromRoot();
		DragDropHandler = nullptr;
	}
}

void FLevelEditorModule::RegisterMenus()
{
	UToolMenus* Menus = UToolMenus::Get();
	for (const TCHAR* Name : {TEXT("LevelEditor.MainMenu.Tools"), TEXT("LevelEditor.MainMenu.Edit"), TEXT("MainFrame.MainMenu.Edit"), TEXT("LevelEditor.LevelEditorToolBar.User")})
	{
		// The name decides the type: "LevelEditor.LevelEditorToolBar.User" contains "ToolBar" and
		// becomes a tool bar, while the other three become menus.
		Menus->RegisterMenu(Name, NAME_None, FName(Name).ToString().Contains(TEXT("ToolBar")) ? EMultiBoxType::ToolBar : EMultiBoxType::Menu, false);
	}
	UToolMenu* PlayToolBar = Menus->RegisterMenu(PlayToolBarMenuName, NAME_None, EMultiBoxType::ToolBar, false);
	FToolMenuSection& Play = PlayToolBar->FindOrAddSection(TEXT("Play"));
	FToolMenuEntry Entry = FToolMenuEntry::InitToolBarButton(FPlayWorldCommands::Get().RepeatLastPlay, FText::FromString(TEXT("Play")),
		FText::FromString(TEXT("Launch a game preview session in the current play mode")), FSlateIcon(), TEXT("LevelToolbarPlay"));
	Entry.CommandList = FPlayWorldCommands::GlobalPlayWorldActions;
	Play.AddEntry(Entry);
}

void FLevelEditorModule::StartupModule()
{
	// Must precede RegisterMenus, which reads the RepeatLastPlay command and copies the global
	// list pointer into the Play entry.
	FPlayWorldCommands::BindGlobalPlayWorldCommands();
	RegisterMenus();
	FDetailsViewArgs Args;
	Args.ViewIdentifier = SelectionDetailsName;
	SelectionDetails = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateDetailView(Args);
	// The view stores the delegate below, so capturing a shared pointer there would make the view
	// keep itself alive.
	TWeakPtr<IDetailsView> WeakView = SelectionDetails;
	SelectionDetails->SetIsPropertyEditingEnabledDelegate(FIsPropertyEditingEnabled::CreateLambda([this, WeakView]()
		{
			const TSharedPtr<IDetailsView> View = WeakView.Pin();
			return View.IsValid() && AreObjectsEditable(View->GetSelectedObjects());
		}));
}

void FLevelEditorModule::ShutdownModule()
{
	ReleaseDragDropHandler();
	MenuExtenders.Reset();
	EditableDelegates.Reset();
	SelectionDetails.Reset();
	FPlayWorldCommands::UnbindGlobalPlayWorldCommands();
}

IMPLEMENT_MODULE(FLevelEditorModule, LevelEditor)
