/*
 * Checks where the editor ends up when it is sent to a diagnostic: in an asset editor, in the
 * Content Browser, at a Blueprint node or the class defaults, or at an actor in a level. The
 * fixture makes a new Blueprint and a new map for each test; a test fills a diagnostic with a path
 * and, where needed, a field and a node GUID, calls NavigateToDiagnostic and then inspects the
 * state of the editor. Level actors need two steps, because the map opens during the call while
 * the selection follows on the next tick. The result and the error text are checked apart, since a
 * refusal can come without any text.
 */
#include "Editor/QuorvelDiagnosticNavigation.h"

#include "BlueprintEditor.h"
#include "Components/StaticMeshComponent.h"
#include "ContentBrowserModule.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "LevelEditorTestFixture.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/Package.h"

namespace
{
	// A headless level editor with the Blueprint editor, a Blueprint with an "Ammo" variable and a
	// map of its own that is not the open one, holding a mesh actor.
	class QuorvelDiagnosticNavigationTest : public FLevelEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FLevelEditorTestFixture::SetUp();
			FModuleManager::Get().LoadModule(TEXT("Kismet"));
			// The counter outlives the fixture objects and gives every test its own names,
			// BP_Rifle1 and Arena1 and then BP_Rifle2 and Arena2. CreatePackage returns an
			// existing package for a known name, so repeated names would run into the objects of
			// an earlier test.
			static int32 Count = 0;
			Suffix = FString::FromInt(++Count);
			const FString RifleName = TEXT("BP_Rifle") + Suffix;
			Rifle = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(TEXT("/Game/Nav/") + RifleName)), FName(*RifleName), BPTYPE_Normal);
			const FEdGraphPinType IntType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false);
			FBlueprintEditorUtils::AddMemberVariable(Rifle, FName(TEXT("Ammo")), IntType);
			// Adding the variable changes only the Blueprint. Compiling is what gives the
			// generated class its Ammo property, which the class defaults test expects to see
			// highlighted.
			FKismetEditorUtilities::CompileBlueprint(Rifle, EBlueprintCompileOptions::SkipGarbageCollection);
			Node = Rifle->UbergraphPages[0]->CreateIntermediateNode<UEdGraphNode>();
			Rifle->UbergraphPages[0]->AddNode(Node, false, false);

			const FString MapName = TEXT("Arena") + Suffix;
			Map = UWorld::CreateWorld(EWorldType::Editor, false, FName(*MapName), CreatePackage(*(TEXT("/Game/Nav/") + MapName)), false);
			// The actor exists before its map is opened, so a test can take its path while another
			// world is still the editor world.
			Actor = Map->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
		}

		FString RiflePath() const { return Rifle->GetPathName(); }
		UAssetEditorSubsystem& AssetEditors() const { return *GEditor->GetEditorSubsystem<UAssetEditorSubsystem>(); }
		// Passing false only looks the editor up and does not bring it to the front. The cast is
		// valid because the asset is a Blueprint, and a null result stays null, which the tests
		// use to tell that no editor is open.
		FBlueprintEditor* RifleEditor() const { return static_cast<FBlueprintEditor*>(AssetEditors().FindEditorForAsset(Rifle, false)); }
		static TSharedPtr<IDetailsView> SelectionDetails()
		{
			return FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).FindDetailView(TEXT("LevelEditorSelectionDetails"));
		}
		// An empty field and a default GUID, which is all zeros and so invalid, stand for a
		// diagnostic that names no field and no node.
		static FQuorvelDiagnostic Diagnostic(const FString& AssetPath, const FString& Field = FString(), const FGuid& NodeGuid = FGuid())
		{
			FQuorvelDiagnostic Result;
			Result.AssetPath = AssetPath;
			Result.Field = Field;
			Result.NodeGuid = NodeGuid;
			return Result;
		}

		FString Suffix;
		UBlueprint* Rifle = nullptr;
		UEdGraphNode* Node = nullptr;
		UWorld* Map = nullptr;
		AStaticMeshActor* Actor = nullptr;
	};
}

TEST_F(QuorvelDiagnosticNavigationTest, PathsAreNormalisedAndBadOnesRefused)
{
	const FString Package = TEXT("/Game/Nav/BP_Rifle") + Suffix;
	// Blanks and tabs around a path are dropped, and a bare package path is completed with the
	// object of the same name. The last case shows this in its message: /Game/Nav/Nowhere1 is
	// reported as /Game/Nav/Nowhere1.Nowhere1.
	const struct
	{
		FString Path;
		bool bOpened;
		FString Error;
	} Cases[] = {
		{TEXT("  ") + RiflePath() + TEXT("\t"), true, FString()},
		{Package, true, FString()},
		{FString(), false, TEXT("The diagnostic does not contain a valid asset path.")},
		{TEXT("Rifle with blanks"), false, TEXT("The diagnostic does not contain a valid asset path.")},
		{TEXT("/Game/Nav/Nowhere") + Suffix, false, TEXT("Diagnostic asset not found: /Game/Nav/Nowhere") + Suffix + TEXT(".Nowhere") + Suffix},
	};
	for (const auto& Case : Cases)
	{
		// The Rifle editor opened by one case would otherwise still be there in the next and break
		// the check that a refused path opens nothing.
		AssetEditors().CloseAllAssetEditors();
		FString Error;
		EXPECT_EQ(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(Case.Path), Error), Case.bOpened) << Utf8(Case.Path);
		EXPECT_EQ(Error, Case.Error) << Utf8(Case.Path);
		EXPECT_EQ(RifleEditor() != nullptr, Case.bOpened) << Utf8(Case.Path);
	}
}

TEST_F(QuorvelDiagnosticNavigationTest, AnObjectThatDoesNotLoadShowsItsPackageInTheContentBrowser)
{
	IContentBrowserSingleton& Browser = FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get();
	// Requests are recorded in the shared browser object, so clearing them first makes sure the
	// single request counted below comes from this call.
	Browser.ResetForTests();
	FString Error;
	// The package exists but has no object called Gone, so the call succeeds by pointing at the
	// package's real asset. A path whose package is missing as well, like Nowhere above, is an
	// error instead.
	EXPECT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(TEXT("/Game/Nav/BP_Rifle") + Suffix + TEXT(".Gone")), Error));
	EXPECT_TRUE(Error.IsEmpty());
	ASSERT_EQ(Browser.GetSyncRequests().Num(), 1);
	const IContentBrowserSingleton::FSyncRequest& Request = Browser.GetSyncRequests()[0];
	EXPECT_TRUE(Request.Paths.Contains(RiflePath()));
	EXPECT_FALSE(Request.bAllowLockedBrowsers);
	EXPECT_TRUE(Request.bFocusContentBrowser);
	EXPECT_FALSE(Request.bNewSpawnBrowser);
	EXPECT_EQ(RifleEditor(), nullptr);
	Browser.ResetForTests();
}

TEST_F(QuorvelDiagnosticNavigationTest, BlueprintNodesAndClassDefaultsOpenInTheBlueprintEditor)
{
	// A fresh GUID matches no node of the Blueprint, so it forces the fallback in the second call.
	FGuid Other = FGuid::NewGuid();
	FString Error;
	// The generated class opens its Blueprint; the matching node is focused, the defaults are not shown.
	ASSERT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(Rifle->GeneratedClass->GetPathName(), TEXT("Ammo"), Node->NodeGuid), Error));
	ASSERT_NE(RifleEditor(), nullptr);
	EXPECT_EQ(RifleEditor()->GetLastJumpedToNode(), Node);
	EXPECT_FALSE(RifleEditor()->WasRenameRequested());
	EXPECT_EQ(RifleEditor()->GetInspector()->GetPropertyView()->GetSelectedObjects().Num(), 0);

	// Another node falls through to the class defaults, highlighting the last segment of the field.
	ASSERT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(RiflePath(), TEXT("Default__BP_Rifle_C.Ammo"), Other), Error));
	const TSharedPtr<IDetailsView> View = RifleEditor()->GetInspector()->GetPropertyView();
	ASSERT_EQ(View->GetSelectedObjects().Num(), 1);
	EXPECT_EQ(View->GetSelectedObjects()[0].Get(), Rifle->GeneratedClass->GetDefaultObject(false));
	EXPECT_EQ(View->GetHighlightedProperty(), TEXT("Ammo"));
	EXPECT_TRUE(RifleEditor()->GetInspector()->GetLastOptions().bShowComponents);

	// A field the class lacks keeps the editor open and is not an error.
	EXPECT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(RiflePath(), TEXT("Ammo.")), Error));
	EXPECT_TRUE(Error.IsEmpty());
}

TEST_F(QuorvelDiagnosticNavigationTest, ALevelActorIsSelectedOnTheNextTickAfterItsMapOpens)
{
	// In a level the first segment of the field is highlighted, not the last as for class
	// defaults: "StaticMeshComponent.StaticMesh" on the actor gives "StaticMeshComponent". When
	// the path names the component, that component is selected too, and "StaticMesh.Extra" gives
	// "StaticMesh". The component has no property called StaticMeshComponent, so the third case
	// highlights nothing but still selects.
	const struct
	{
		UObject* Named;
		FString Field;
		FString Highlighted;
		bool bComponentSelected;
	} Cases[] = {
		{Actor, TEXT("StaticMeshComponent.StaticMesh"), TEXT("StaticMeshComponent"), false},
		{Actor->GetStaticMeshComponent(), TEXT("StaticMesh.Extra"), TEXT("StaticMesh"), true},
		{Actor->GetStaticMeshComponent(), TEXT("StaticMeshComponent"), FString(), true},
	};
	for (const auto& Case : Cases)
	{
		// Highlight and selection survive from one case to the next. Without clearing them, the
		// empty highlight of the third case and the empty selection before the pump could not be
		// checked.
		SelectionDetails()->HighlightProperty(FString());
		GEditor->SelectNone(false, true);
		FString Error;
		ASSERT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(Case.Named->GetPathName(), Case.Field), Error)) << Utf8(Case.Field);
		EXPECT_EQ(GEditor->GetEditorWorld(), Map);
		EXPECT_EQ(GEditor->GetSelectedActors().Num(), 0) << "selection waits for the next tick";
		FTestPump::Pump();
		EXPECT_TRUE(GEditor->GetSelectedActors().IsSelected(Actor)) << Utf8(Case.Field);
		EXPECT_EQ(GEditor->GetSelectedComponents().IsSelected(Actor->GetStaticMeshComponent()), Case.bComponentSelected) << Utf8(Case.Field);
		EXPECT_EQ(SelectionDetails()->GetHighlightedProperty(), Case.Highlighted) << Utf8(Case.Field);
	}
	// The camera moves are never cleared in the loop, so the total stands for one move in each of
	// the three cases.
	EXPECT_EQ(GEditor->GetViewportCameraMoves().Num(), 3);
}

TEST_F(QuorvelDiagnosticNavigationTest, ARefusedMapOrAVanishedActorSelectsNothing)
{
	// Only the map is refused. The call then returns false with an empty error, so a caller cannot
	// tell failure from the text alone.
	AssetEditors().CanOpenAssetForTesting = [this](UObject* Asset) { return Asset != Map; };
	FString Error;
	EXPECT_FALSE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(Actor->GetPathName()), Error));
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_NE(GEditor->GetEditorWorld(), Map);

	AssetEditors().CanOpenAssetForTesting = nullptr;
	ASSERT_TRUE(QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(Actor->GetPathName()), Error));
	// The actor disappears between the call, which has already succeeded by opening the map, and
	// the tick that would select it. The delayed step must find out that it is gone and neither
	// select anything nor move the camera.
	Actor->Destroy();
	FTestPump::Pump();
	EXPECT_EQ(GEditor->GetSelectedActors().Num(), 0);
	EXPECT_EQ(GEditor->GetViewportCameraMoves().Num(), 0);
}

TEST_F(QuorvelDiagnosticNavigationTest, WithoutAnEditorAssetsCannotBeOpened)
{
	UEditorEngine* Editor = GEditor;
	GEditor = nullptr;
	FString Error;
	const bool bOpened = QuorvelDiagnostics::NavigateToDiagnostic(Diagnostic(RiflePath()), Error);
	// The global is put back before anything is checked, because the fixture's helpers and the
	// following tests use it. RifleEditor, for one, would dereference the null pointer.
	GEditor = Editor;
	EXPECT_FALSE(bOpened);
	EXPECT_EQ(Error, TEXT("Could not open the asset editor."));
}
