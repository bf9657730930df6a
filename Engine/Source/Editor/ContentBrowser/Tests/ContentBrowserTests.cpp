/*
 * Exercises the content browser module from outside: generators are added and removed by handle,
 * sync calls are read back as recorded requests, and a dynamic menu section receives the selected
 * objects. The tests work on the one loaded module and the shared tool menus, so state would pass
 * from one test to the next without the resets in the fixture's teardown.
 */
#include "EditorTestFixture.h"
#include "SlateTestFixture.h"

#include "ContentBrowserMenuContexts.h"
#include "ContentBrowserModule.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	class ContentBrowser : public FEditorTestFixture
	{
	protected:
		void TearDown() override
		{
			Module().Get().ResetForTests();
			// The menu test leaves behind a section whose lambda refers to an array local to that
			// test, so the menus must not run it once the test has ended.
			UToolMenus::ResetForTests();
			SlateTest::ResetSlate();
			FEditorTestFixture::TearDown();
		}
		static FContentBrowserModule& Module() { return FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")); }
	};
}

TEST_F(ContentBrowser, GeneratorsAreAddedAndRemovedByHandleAndSyncIsRecorded)
{
	const FOnGenerateAssetViewExtraStateIndicators Make = FOnGenerateAssetViewExtraStateIndicators::CreateLambda([](const FAssetData&) -> TSharedRef<SWidget> { return SNew(STextBlock); });
	const FDelegateHandle First = Module().AddAssetViewExtraStateGenerator(FAssetViewExtraStateGenerator(Make, Make));
	const FDelegateHandle Second = Module().AddAssetViewExtraStateGenerator(FAssetViewExtraStateGenerator(Make, Make));
	Module().RemoveAssetViewExtraStateGenerator(First);
	ASSERT_EQ(Module().GetAllAssetViewExtraStateGenerators().Num(), 1);
	// Both generators wrap the same delegate, so the handle alone tells them apart; finding Second
	// here shows that the right one was removed.
	EXPECT_EQ(Module().GetAllAssetViewExtraStateGenerators()[0].Handle, Second);
	Module().RemoveAssetViewExtraStateGenerator(Second);
	EXPECT_EQ(Module().GetAllAssetViewExtraStateGenerators().Num(), 0);

	FAssetData Asset;
	Asset.ObjectPath = TEXT("/Game/A.A");
	Module().Get().SyncBrowserToAssets({Asset}, false, true);
	Module().Get().SyncBrowserToFolders({TEXT("/Game/Dir")});
	// Both kinds of sync land in one list in call order: index 0 is the asset request, index 1 the
	// folder request.
	ASSERT_EQ(Module().Get().GetSyncRequests().Num(), 2);
	EXPECT_EQ(Module().Get().GetSyncRequests()[0].Paths, TArray<FString>{TEXT("/Game/A.A")});
	EXPECT_FALSE(Module().Get().GetSyncRequests()[0].bAllowLockedBrowsers);
	EXPECT_TRUE(Module().Get().GetSyncRequests()[1].bFolders);
	FTestPump::Pump();
	EXPECT_TRUE(Module().IsReady());
}

TEST_F(ContentBrowser, TheAssetContextMenuGivesTheSelectedObjectsToDynamicSections)
{
	// The context class serves here as a plain object to select; it is not the context the menu is
	// built with.
	UObject* Selected = NewObject<UContentBrowserAssetContextMenuContext>(CreatePackage(TEXT("/Game/Picked")), TEXT("Picked"), RF_Standalone);
	Module().Get().SetSelectedAssets({FAssetData(Selected)});
	TArray<UObject*> Seen;
	UToolMenus::Get()->ExtendMenu(FContentBrowserModule::AssetContextMenuName)->AddDynamicSection(TEXT("Section"), FNewToolMenuDelegate::CreateLambda([&Seen](UToolMenu* Menu)
		{
			if (const UContentBrowserAssetContextMenuContext* Context = Menu->FindContext<UContentBrowserAssetContextMenuContext>())
			{
				// Seen stays empty if the section is not run or finds no context, so the last
				// comparison catches both.
				Seen = Context->GetSelectedObjects();
			}
		}));
	ASSERT_TRUE(Module().Get().GenerateAssetContextMenu().IsValid());
	EXPECT_EQ(Seen, TArray<UObject*>{Selected});
}
