/*
 * Drives the level editor module through the interface other editor code uses, on a module that
 * the fixture loads before each test and unloads after it. The tests cover the play toolbar and
 * its queued session request, the selection details view with its editable check, the context menu
 * extenders with the drag-drop handler, and the placing of static mesh actors. What a test adds to
 * shared editor state, such as a delegate or a play request, it takes back itself before it ends.
 */
#include "LevelEditorTestFixture.h"

#include "ActorFactories/ActorFactoryStaticMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Framework/Testing/WidgetHarness.h"
#include "IDetailsView.h"
#include "Kismet2/DebuggerCommands.h"
#include "LevelEditorDragDropHandler.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"



namespace
{
	using LevelEditor = FLevelEditorTestFixture;
}

TEST_F(LevelEditor, ThePlayToolbarEntryRunsTheGlobalPlayCommandWhichRequestsASession)
{
	const FPlayWorldCommands& Commands = FPlayWorldCommands::Get();
	TArray<FString> Names;
	for (const TSharedPtr<FUICommandInfo>& Command : Commands.GetCommandsInOrder())
	{
		Names.Add(Command->GetCommandName().ToString());
		// A command with no action in the global list could be shown in a menu but would do
		// nothing.
		EXPECT_NE(FPlayWorldCommands::GlobalPlayWorldActions->GetActionForCommand(Command), nullptr);
	}
	// The array comparison checks the order as well as the names, so a newly registered command
	// must be added here at its place.
	EXPECT_EQ(Names, (TArray<FString>{TEXT("Simulate"), TEXT("RepeatLastPlay"), TEXT("PlayInViewport"), TEXT("PlayInEditorFloating")}));

	TSharedPtr<UToolMenu> PlayBar = UToolMenus::Get()->GenerateMenu(FLevelEditorModule::PlayToolBarMenuName, FToolMenuContext());
	ASSERT_TRUE(PlayBar.IsValid());
	ASSERT_NE(PlayBar->FindEntry(TEXT("Play"), TEXT("LevelToolbarPlay")), nullptr);
	// Executing the entry only queues a request. The entry is enabled before that and disabled
	// while the request waits.
	EXPECT_TRUE(PlayBar->CanExecuteEntry(TEXT("Play"), TEXT("LevelToolbarPlay")));
	EXPECT_TRUE(PlayBar->ExecuteEntry(TEXT("Play"), TEXT("LevelToolbarPlay")));
	EXPECT_TRUE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_FALSE(PlayBar->CanExecuteEntry(TEXT("Play"), TEXT("LevelToolbarPlay"))) << "no second session while one waits";
	// Withdraws the request so that it is not still queued when the next test runs.
	GEditor->CancelRequestPlaySession();
}

TEST_F(LevelEditor, TheSelectionDetailsObeyTheAreObjectsEditableList)
{
	const TSharedPtr<IDetailsView> View = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).FindDetailView(FLevelEditorModule::SelectionDetailsName);
	ASSERT_TRUE(View.IsValid());
	EXPECT_EQ(View, LevelEditorModule().GetSelectionDetailsView());
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Mesh")), TEXT("Mesh"), RF_Standalone);
	View->SetObject(Mesh);
	EXPECT_TRUE(View->IsPropertyEditingEnabled());
	// The delegate captures this counter by reference, so it must be removed before the test
	// returns.
	int32 Asked = 0;
	const FDelegateHandle Handle = LevelEditorModule().AddAreObjectsEditable(FLevelEditorModule::FAreObjectsEditable::CreateLambda([&Asked](const TArray<TWeakObjectPtr<UObject>>& Objects)
		{
			++Asked;
			// True only for an empty list. The view holds one mesh, so the answer is false and
			// editing is refused.
			return Objects.Num() == 0;
		}));
	// The object is not set again, so the view has to take the new delegate into account by
	// itself.
	EXPECT_FALSE(View->IsPropertyEditingEnabled());
	EXPECT_GT(Asked, 0);
	LevelEditorModule().RemoveAreObjectsEditable(Handle);
	EXPECT_TRUE(View->IsPropertyEditingEnabled());
}

TEST_F(LevelEditor, ExtendersAddEntriesByHandleAndTheDragDropHandlerIsCached)
{
	const FDelegateHandle Handle = LevelEditorModule().AddLevelViewportContextMenuExtender(FLevelEditorModule::FLevelViewportMenuExtender::CreateLambda(
		[](FMenuBuilder& Menu, const TArray<AActor*>& Actors)
		{ Menu.AddMenuEntry(FText::FromString(FString::Printf(TEXT("Actors: %d"), Actors.Num())), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([]() {}))); }));
	// The empty actor list reaches the extender, which formats its count into the label "Actors:
	// 0".
	EXPECT_TRUE(FWidgetHarness(LevelEditorModule().MakeLevelViewportContextMenu({})).FindByText(TEXT("Actors: 0")).IsValid());
	LevelEditorModule().RemoveLevelViewportContextMenuExtender(Handle);
	EXPECT_EQ(LevelEditorModule().NumLevelViewportContextMenuExtenders(), 0);

	ULevelEditorDragDropHandler* Handler = LevelEditorModule().GetLevelEditorDragDropHandler();
	ASSERT_NE(Handler, nullptr);
	EXPECT_EQ(LevelEditorModule().GetLevelEditorDragDropHandler(), Handler);
	// Two calls have asked for the handler by now, yet only one was made.
	EXPECT_EQ(LevelEditorModule().GetDragDropHandlersMade(), 1);
	EXPECT_TRUE(Handler->PreviewDropObjectsAtCursor(nullptr, {}));
	EXPECT_TRUE(Handler->GetCanDrop());
}

TEST_F(LevelEditor, TheStaticMeshFactoryPlacesAnActorWithANewGuidAndBasicShapesGetTheirMaterial)
{
	struct FCase
	{
		const TCHAR* Package;
		bool bBasicShape;
	};
	for (const FCase& Case : {FCase{TEXT("/Game/Props/Rock"), false}, FCase{TEXT("/Engine/BasicShapes/Cube"), true}})
	{
		// Engine content stays for the process, so an earlier run may have made the basic shape.
		UPackage* Package = CreatePackage(Case.Package);
		// Reuses a mesh left by an earlier run and creates one only when the lookup finds none.
		UStaticMesh* Mesh = FindObject<UStaticMesh>(Package, TEXT("Mesh"));
		Mesh = Mesh != nullptr ? Mesh : NewObject<UStaticMesh>(Package, TEXT("Mesh"), RF_Standalone);
		AStaticMeshActor* Actor = FActorFactoryStaticMesh::PlaceStaticMesh(Mesh, GEditor->GetEditorWorld(), FTransform());
		ASSERT_NE(Actor, nullptr) << Utf8(Case.Package);
		EXPECT_TRUE(Actor->GetActorGuid().IsValid());
		EXPECT_EQ(Actor->GetStaticMeshComponent()->GetStaticMesh(), Mesh);
		const TArray<UObject*>& Materials = Actor->GetStaticMeshComponent()->OverrideMaterials;
		// The count is tested first, so Materials[0] is not read from an empty array. Rock expects
		// the whole condition to be false, Cube expects it to be true.
		EXPECT_EQ(Materials.Num() == 1 && Materials[0]->GetName() == FActorFactoryStaticMesh::BasicShapeMaterialName, Case.bBasicShape) << Utf8(Case.Package);
	}
	// Two separate placements must not share a guid.
	EXPECT_NE(FActorFactoryStaticMesh::PlaceStaticMesh(NewObject<UStaticMesh>(), GEditor->GetEditorWorld(), FTransform())->GetActorGuid(),
		FActorFactoryStaticMesh::PlaceStaticMesh(NewObject<UStaticMesh>(), GEditor->GetEditorWorld(), FTransform())->GetActorGuid());
}
