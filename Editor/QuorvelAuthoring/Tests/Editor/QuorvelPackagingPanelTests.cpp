/*
 * Drives the packaging panel, its toolbar buttons and the asset context menu entry against a small
 * Mod saved to disk, then checks the rows shown and the files written. The fixture writes the
 * Mod's two descriptors, starts the editor module and saves three linked assets, so the panel has
 * one manual row and two that are listed only through references. Adding or removing starts a Mod
 * task that rewrites the `additionalAssets` list, so tests must wait for that task before reading
 * the descriptor or the refreshed rows. Panel, notification manager and Content Browser are
 * reached through process-wide objects, which is why selection and notifications are set or reset
 * explicitly.
 */
#include "Panels/QuorvelPackagingPanel.h"

#include "Editor/QuorvelAuthoringTabs.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelAdapterTestTypes.h"
#include "QuorvelEditorUiFixture.h"
#include "Workspace/QuorvelModTool.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelPackagingActions.h"
#include "Editor/QuorvelModTaskRunner.h"

#include "AssetThumbnail.h"

#include "ContentBrowserMenuContexts.h"
#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::PackagingPanel;

	FString Text(const FQuorvelTextId& Id)
	{
		return QuorvelEditorTexts::Make(Id).ToString();
	}

	// The author's editor on the fixture's Mod: a tree that uses a rock, both Mod meshes, and a
	// stone of the SDK; the tree is the Mod's one manual reference (listed twice, in two cases).
	class QuorvelPackagingPanelTest : public FQuorvelEditorUiFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelEditorUiFixture::SetUp();
			Workspace.WriteModProject(TEXT("{\"formatVersion\": 2, \"id\": \"hello-arena\", \"pluginName\": \"QV_Hello\", \"gameId\": \"arena\", \"modType\": \"content\", ")
									  TEXT("\"additionalAssets\": [\"/QV_Hello/Meshes/Tree\", \"/qv_hello/meshes/TREE\"]}"));
			// The id and namespace agree with the Mod project written above; a different id makes
			// saving a selection fail. The name, author and version come back in the selection
			// file that the add test reads.
			Workspace.WriteText(Workspace.ModDir() / TEXT("project.json"),
				FString::Printf(TEXT("{\"id\": \"hello-arena\", \"namespace\": \"QV_Hello\", \"gameId\": \"arena\", \"hostContract\": \"%s\", ")
								TEXT("\"cookProfile\": \"Windows\", \"engineVersion\": \"5.0.3\", \"apiVersion\": 1, \"name\": \"Hello\", \"authorName\": \"Ann\", ")
								TEXT("\"version\": \"1.0.0\", \"supportedGameVersions\": [\"1.0.0\"]}"),
					FQuorvelWorkspaceFixture::ContractId));
			Start();
			// Saved as a Mod action saves, so that no background source save is owed.
			const FQuorvelModWorkspace::FModActionSaveScope Saving(Module.GetModWorkspace());
			// Stone and Rock must exist before Tree, because Tree is saved with pointers to both.
			Stone = Save(TEXT("/Game/Props/Stone"));
			Rock = Save(TEXT("/QV_Hello/Meshes/Rock"));
			Tree = Save(TEXT("/QV_Hello/Meshes/Tree"), {Rock, Stone});
		}
		void TearDown() override
		{
			// The notification manager outlives the test, so its history is reset here to keep one
			// test's failures out of the next one's `Last()`.
			FSlateNotificationManager::Get().ResetForTests();
			FQuorvelEditorUiFixture::TearDown();
		}

		// Creates an asset named after the last part of the package path, links it to the given
		// assets and writes it to the package's file. A failed save is reported, but the asset is
		// returned all the same.
		static UObject* Save(const FString& PackageName, const TArray<UObject*>& References = {})
		{
			UPackage* Package = CreatePackage(*PackageName);
			const FString Name = FPackageName::GetShortName(PackageName);
			// An earlier test may have left an object of this name in the package, since packages
			// stay loaded between tests. Moving it out first lets NewObject make a fresh object
			// instead of rebuilding the old one in place; the counter keeps the moved names
			// distinct.
			if (UObject* Earlier = FindObject<UObject>(Package, *Name))
			{
				static int32 Moved = 0;
				Earlier->Rename(*FString::Printf(TEXT("%s_Earlier%d"), *Name, ++Moved), GetTransientPackage());
			}
			// RF_Public lets an asset in another package refer to this one, as Tree does to Rock.
			// RF_Standalone keeps it from garbage collection in the editor, which the fixture's
			// raw pointers depend on.
			UQuorvelCaptureTestAsset* Asset = NewObject<UQuorvelCaptureTestAsset>(Package, FName(*Name), RF_Public | RF_Standalone);
			for (UObject* Reference : References)
			{
				// These references are the only reason Rock and Stone reach the panel's list, as
				// neither is a manual reference at the start.
				Asset->Parts.Add(Reference);
			}
			const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
			EXPECT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public | RF_Standalone, *File)) << ToDisplay(File);
			return Asset;
		}

		TSharedRef<SQuorvelPackagingPanel> OpenPanel() const
		{
			const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Packaging));
			checkf(Tab.IsValid(), TEXT("Internal error: no packaging tab"));
			// The cast is unchecked, so the tab's content must be the panel itself and not a
			// widget wrapped around it.
			return StaticCastSharedRef<SQuorvelPackagingPanel>(Tab->GetContent().ToSharedRef());
		}
		static TSharedRef<SWidget> Find(const TSharedRef<SWidget>& Panel, const TCHAR* Tag)
		{
			const TSharedPtr<SWidget> Widget = FWidgetHarness(Panel).FindByTag(Tag);
			// A missing tag stops the run here, so callers can use the result without a test of
			// their own.
			checkf(Widget.IsValid(), TEXT("Internal error: no widget %s"), Tag);
			return Widget.ToSharedRef();
		}
		static FString Shown(const TSharedRef<SWidget>& Panel, const TCHAR* Tag) { return FWidgetHarness::GetText(Find(Panel, Tag)); }
		// Joins the visible rows in display order, so one comparison covers content, order and the
		// manual mark.
		static std::string Visible(const SQuorvelPackagingPanel& Panel)
		{
			TArray<FString> Paths;
			for (const TSharedPtr<FQuorvelPackagingItem>& Item : Panel.GetVisibleItems())
			{
				Paths.Add(FString::Printf(TEXT("%s%s"), *Item->PackagePath, Item->bManual ? TEXT(" manual") : TEXT("")));
			}
			return Utf8(FString::Join(Paths, TEXT(", ")));
		}
		// Builds the expected status from the same text the panel uses, so the tests don't depend
		// on its wording.
		static FString Count(int32 Visible) { return FText::Format(QuorvelEditorTexts::Make(Texts::Count), FText::AsNumber(Visible)).ToString(); }

		std::string ManualReferences() const
		{
			TSharedPtr<FJsonObject> Project;
			FString Error;
			TArray<FString> Assets;
			// The read is limited to 1 << 20 = 1,048,576 bytes. If it fails, the result is the
			// empty string, as for an empty list.
			if (QuorvelFiles::ReadJson(Workspace.ModProjectFile(), 1 << 20, Project, Error))
			{
				Project->TryGetStringArrayField(TEXT("additionalAssets"), Assets);
			}
			return Utf8(FString::Join(Assets, TEXT(", ")));
		}
		static void SelectInContentBrowser(const TArray<UObject*>& Objects)
		{
			TArray<FAssetData> Assets;
			for (const UObject* Object : Objects)
			{
				Assets.Add(FAssetData(Object));
			}
			FModuleManager::GetModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().SetSelectedAssets(Assets);
		}
		// Generates the registered menu with the selection as its context, so entries that depend
		// on the selected assets are decided as for a real right click.
		static TSharedPtr<UToolMenu> AssetContextMenu(const TArray<UObject*>& Selected)
		{
			UContentBrowserAssetContextMenuContext* Context = NewObject<UContentBrowserAssetContextMenuContext>();
			Context->SelectedObjects = Selected;
			return UToolMenus::Get()->GenerateMenu(FContentBrowserModule::AssetContextMenuName, FToolMenuContext(Context));
		}

		UObject* Stone = nullptr;
		UObject* Rock = nullptr;
		UObject* Tree = nullptr;
	};
}

TEST_F(QuorvelPackagingPanelTest, ListsFiltersSearchesAndShowsTheSelectedItem)
{
	const TSharedRef<SQuorvelPackagingPanel> Panel = OpenPanel();
	// Manual rows come first, and paths are in order within each group. The two spellings of the
	// tree give one row, in the first spelling.
	EXPECT_EQ(Visible(*Panel), "/QV_Hello/Meshes/Tree manual, /Game/Props/Stone, /QV_Hello/Meshes/Rock");
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.Status")), Count(3));
	EXPECT_EQ(Panel->GetThumbnailPool()->GetNumInPool(), 64u);

	FWidgetHarness Harness(Panel);
	const struct
	{
		const TCHAR* Filter;
		const TCHAR* Search;
		const char* Expected;
		int32 Count;
	} Cases[] = {
		{TEXT("Quorvel.Packaging.Filter1"), TEXT(""), "/QV_Hello/Meshes/Tree manual", 1},
		{TEXT("Quorvel.Packaging.Filter2"), TEXT(""), "/Game/Props/Stone, /QV_Hello/Meshes/Rock", 2},
		{TEXT("Quorvel.Packaging.Filter0"), TEXT("mESHES/r"), "/QV_Hello/Meshes/Rock", 1},
		{TEXT("Quorvel.Packaging.Filter1"), TEXT("rock"), "", 0},
	};
	for (const auto& Case : Cases)
	{
		// The panel keeps its filter and search between rounds, so every round sets both. In the
		// third, "mESHES/r" matches inside "/QV_Hello/Meshes/Rock" whatever the case, but neither
		// "Meshes/Tree" nor "Props/Stone".
		ASSERT_TRUE(Harness.Click(Find(Panel, Case.Filter))) << Utf8(Harness.GetLastError());
		ASSERT_TRUE(Harness.TypeText(Find(Panel, TEXT("Quorvel.Packaging.Search")), Case.Search)) << Utf8(Harness.GetLastError());
		EXPECT_EQ(Visible(*Panel), Case.Expected) << Utf8(Case.Filter) << " " << Utf8(Case.Search);
		EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.Status")), Count(Case.Count)) << Utf8(Case.Filter);
		EXPECT_EQ(FWidgetHarness::IsChecked(Find(Panel, Case.Filter)), TOptional<bool>(true));
	}

	// The details follow the selection, and a search that hides it clears them.
	ASSERT_TRUE(Harness.Click(Find(Panel, TEXT("Quorvel.Packaging.Filter0"))));
	// The last round left the manual filter and "rock" in place; only the full list has the rock
	// at index 2.
	ASSERT_TRUE(Harness.TypeText(Find(Panel, TEXT("Quorvel.Packaging.Search")), TEXT("")));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailPath")), Text(Texts::ChooseRow));
	ASSERT_TRUE(Harness.SelectItem(Find(Panel, TEXT("Quorvel.Packaging.List")), 2)) << Utf8(Harness.GetLastError());
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailPath")), TEXT("/QV_Hello/Meshes/Rock"));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailOrigin")), Text(Texts::Indirect));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailDelivery")), Text(Texts::InMod));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailReferencers")), TEXT("/QV_Hello/Meshes/Tree"));
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Find(Panel, TEXT("Quorvel.Packaging.Remove")))) << "no manual item selected";
	ASSERT_TRUE(Harness.TypeText(Find(Panel, TEXT("Quorvel.Packaging.Search")), TEXT("tree")));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailPath")), Text(Texts::ChooseRow));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.DetailOrigin")), TEXT(""));

	// Without a Contract the list keeps what it showed.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath();
	ASSERT_TRUE(Harness.Click(Find(Panel, TEXT("Quorvel.Packaging.Refresh"))));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.Status")), Text(Texts::NoContract));
	// The search is still "tree", which would show one row; GetItems counts the whole list, so all
	// three must remain.
	EXPECT_EQ(Panel->GetItems().Num(), 3);
}

TEST_F(QuorvelPackagingPanelTest, AddAndRemoveSaveTheWholeListThroughTheTool)
{
	const TSharedRef<SQuorvelPackagingPanel> Panel = OpenPanel();
	FWidgetHarness Harness(Panel);
	SelectInContentBrowser({});
	ASSERT_TRUE(Harness.Click(Find(Panel, TEXT("Quorvel.Packaging.Add"))));
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.Status")), Text(Texts::ChooseAssets));
	EXPECT_FALSE(Module.GetModTaskRunner().IsRunning());

	// The SDK stone is no Mod content: only the rock is added, and repeats of the tree go.
	SelectInContentBrowser({Stone, Rock});
	ASSERT_TRUE(Harness.Click(Find(Panel, TEXT("Quorvel.Packaging.Add"))));
	// Must be checked before the wait, while the task started by the click still holds the button
	// disabled.
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Find(Panel, TEXT("Quorvel.Packaging.Add")))) << "one Mod task at a time";
	ASSERT_TRUE(WaitForTask());
	EXPECT_EQ(ManualReferences(), "/QV_Hello/Meshes/Tree, /QV_Hello/Meshes/Rock");
	TSharedPtr<FJsonObject> Selection;
	FString Error;
	ASSERT_TRUE(QuorvelFiles::ReadJson(FQuorvelPackagingActions::GetSelectionFile(), 1 << 20, Selection, Error)) << Utf8(Error);
	EXPECT_EQ(Selection->GetStringField(TEXT("name")), TEXT("Hello"));
	EXPECT_EQ(Selection->GetStringField(TEXT("authorName")), TEXT("Ann"));
	EXPECT_EQ(Selection->GetStringField(TEXT("version")), TEXT("1.0.0"));
	// Rock is now manual too, so it moves ahead of Tree by path and Stone is the only indirect row
	// left.
	EXPECT_EQ(Visible(*Panel), "/QV_Hello/Meshes/Rock manual, /QV_Hello/Meshes/Tree manual, /Game/Props/Stone")
		<< "the run's end refreshed the panel";
	EXPECT_EQ(Shown(Panel, TEXT("Quorvel.Packaging.Status")), Count(3));

	// Both manual items selected: one save removes both.
	const TSharedRef<SWidget> List = Find(Panel, TEXT("Quorvel.Packaging.List"));
	ASSERT_TRUE(Harness.SelectItem(List, 0));
	// The second selection adds to the first. Rows 0 and 1 are the two manual ones.
	ASSERT_TRUE(Harness.SelectItem(List, 1));
	ASSERT_TRUE(Harness.Click(Find(Panel, TEXT("Quorvel.Packaging.Remove")))) << Utf8(Harness.GetLastError());
	ASSERT_TRUE(WaitForTask());
	EXPECT_EQ(ManualReferences(), "");
	// Stone was listed only because Tree uses it, so with no manual reference left nothing remains
	// to show.
	EXPECT_EQ(Visible(*Panel), "");
}

TEST_F(QuorvelPackagingPanelTest, TheAssetContextEntryAddsOnlyModAssets)
{
	EXPECT_EQ(AssetContextMenu({Stone})->FindEntry(TEXT("Quorvel"), TEXT("QuorvelAddPackaging")), nullptr);
	// One Mod asset in a mixed selection is enough for the entry to appear; the stone is dropped
	// later, when the list is saved.
	const TSharedPtr<UToolMenu> Menu = AssetContextMenu({Stone, Rock});
	const FToolMenuEntry* Entry = Menu->FindEntry(TEXT("Quorvel"), TEXT("QuorvelAddPackaging"));
	ASSERT_NE(Entry, nullptr);
	EXPECT_EQ(Entry->Label.Get().ToString(), QuorvelEditorTexts::AddPackaging.English);
	EXPECT_EQ(Entry->ToolTip.Get().ToString(), QuorvelEditorTexts::AddPackagingTip.English);
	ASSERT_TRUE(Menu->ExecuteEntry(TEXT("Quorvel"), TEXT("QuorvelAddPackaging")));
	ASSERT_TRUE(WaitForTask());
	EXPECT_EQ(ManualReferences(), "/QV_Hello/Meshes/Tree, /QV_Hello/Meshes/Rock");
	// This test never opens the panel, so the live tab shows that running the entry opened it.
	EXPECT_TRUE(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelAuthoringTabs::Packaging)).IsValid());

	// A project.json of another Mod: a failure notification and no tool run.
	Workspace.WriteText(Workspace.ModDir() / TEXT("project.json"), TEXT("{\"id\": \"other\", \"namespace\": \"QV_Hello\"}"));
	Module.GetPackaging().SaveSelection({});
	// The namespace still matches, so the id "other" against "hello-arena" is what refuses the
	// save. No wait is needed, because the refusal comes before a task starts.
	EXPECT_FALSE(Module.GetModTaskRunner().IsRunning());
	ASSERT_FALSE(FSlateNotificationManager::Get().GetHistory().IsEmpty());
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory().Last()->GetText().ToString(), QuorvelPackaging::MetadataMismatchError);
}
