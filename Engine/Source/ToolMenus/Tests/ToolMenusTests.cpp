/*
 * Exercises the menu system through its public calls: start-up callbacks, generating and running
 * menus, tooltips, dynamic sections and removal by owner. The tests share the one UToolMenus
 * object, so the fixture empties it after each test. Menu tests register entries, generate the
 * menu and compare the names it lists. Counters captured by reference show how often a delegate
 * really ran.
 */
#include "SlateTestFixture.h"

#include "Misc/TestPump.h"
#include "TestScope.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using SlateTest::Utf8;

namespace
{
	class ToolMenus : public FSlateTestFixture
	{
	protected:
		// Registered delegates hold references to locals of the test body, which are gone once it
		// returns. Dropping the menus and callbacks here keeps a later test from running them.
		void TearDown() override
		{
			UToolMenus::ResetForTests();
			FSlateTestFixture::TearDown();
		}
	};

	// Copies the names into strings, so the result stays valid when Menu is a temporary that dies
	// at the end of the calling expression. Section names are left out.
	TArray<FString> Listing(const UToolMenu& Menu)
	{
		TArray<FString> Names;
		for (const FToolMenuEntry* Entry : Menu.GetVisibleEntries())
		{
			Names.Add(Entry->Name.ToString());
		}
		return Names;
	}
}

TEST_F(ToolMenus, StartupCallbacksRunOnceWhenTheMenusBecomeReady)
{
	int32 Runs = 0;
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateLambda([&Runs]() { ++Runs; }));
	struct FModule
	{
		int32 Runs = 0;
		void Start() { ++Runs; }
	} Module;
	// CreateRaw stores the address of Module without owning it, and the same address is the key
	// for removing the callback below. The lambda registered above is not tied to that address, so
	// it stays.
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(&Module, &FModule::Start));
	UToolMenus::UnRegisterStartupCallback(&Module);
	EXPECT_EQ(Runs, 0);
	FTestPump::Pump();
	EXPECT_EQ(Runs, 1);
	EXPECT_EQ(Module.Runs, 0) << "removed by its owner before the menus were ready";
	// A second tick must not run the callback again: Runs goes 0, 1, 1, then 2 from the late
	// registration.
	FTestPump::Pump();
	EXPECT_EQ(Runs, 1);
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateLambda([&Runs]() { ++Runs; }));
	EXPECT_EQ(Runs, 2) << "a callback registered once the menus are ready runs at once";
}

TEST_F(ToolMenus, GeneratedMenusListVisibleEntriesAndRunThem)
{
	int32 Runs = 0;
	bool bAllowed = false;
	UToolMenu* Menu = UToolMenus::Get()->RegisterMenu(TEXT("Test.Menu"), NAME_None, EMultiBoxType::Menu);
	FToolMenuSection& Section = Menu->FindOrAddSection(TEXT("Main"));
	Section.AddMenuEntry(TEXT("Run"), FText::FromString(TEXT("Run")), FText::FromString(TEXT("Runs it")), FSlateIcon(),
		FUIAction(FExecuteAction::CreateLambda([&Runs]() { ++Runs; }), FCanExecuteAction::CreateLambda([&bAllowed]() { return bAllowed; })));
	Section.AddMenuEntry(TEXT("Trimmed"), FText::FromString(TEXT("Trimmed")), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([]() {})));
	Section.AddSubMenu(TEXT("More"), FText::FromString(TEXT("More")), FText::GetEmpty(),
		FNewToolMenuDelegate::CreateLambda([](UToolMenu* SubMenu) { SubMenu->FindOrAddSection(TEXT("Sub")).AddSeparator(TEXT("Line")); }));
	// Hiding is by entry name and is set before generation, which is when hidden entries are left
	// out.
	UToolMenus::Get()->AddRuntimeMenuCustomization(TEXT("Test.Menu"))->HideEntry(TEXT("Trimmed"));

	TSharedPtr<UToolMenu> Shown = UToolMenus::Get()->GenerateMenu(TEXT("Test.Menu"), FToolMenuContext());
	// Run is listed although it may not run yet: being disabled does not hide an entry, only the
	// customisation does.
	EXPECT_EQ(Listing(*Shown), (TArray<FString>{TEXT("Run"), TEXT("More")}));
	EXPECT_FALSE(Shown->CanExecuteEntry(TEXT("Main"), TEXT("Run")));
	EXPECT_FALSE(Shown->ExecuteEntry(TEXT("Main"), TEXT("Run")));
	// The same generated menu is used again. The can-execute lambda reads bAllowed by reference at
	// each call, so the change counts at once, and Runs ends at 1 because the refused attempt ran
	// nothing.
	bAllowed = true;
	EXPECT_TRUE(Shown->ExecuteEntry(TEXT("Main"), TEXT("Run")));
	EXPECT_EQ(Runs, 1);
	// A separator counts as a visible entry, so the sub-menu lists Line.
	EXPECT_EQ(Listing(*Shown->GenerateSubMenu(TEXT("Main"), TEXT("More"))), TArray<FString>{TEXT("Line")});

	// The tooltip is replaced on the registered entry and read each time it is shown.
	int32 TipReads = 0;
	Menu->FindSection(TEXT("Main"))->FindEntry(TEXT("Run"))->ToolTip = TAttribute<FText>::CreateLambda([&TipReads]() { ++TipReads; return FText::FromString(TEXT("New tip")); });
	Shown = UToolMenus::Get()->GenerateMenu(TEXT("Test.Menu"), FToolMenuContext());
	// Generating must not evaluate the tooltip; the one read comes from GetEntryToolTip.
	EXPECT_EQ(TipReads, 0);
	EXPECT_EQ(Utf8(Shown->GetEntryToolTip(TEXT("Main"), TEXT("Run")).ToString()), "New tip");
	EXPECT_EQ(TipReads, 1);
}

TEST_F(ToolMenus, DynamicSectionsRebuildOnEachOpeningWithTheContext)
{
	FTestScope Scope(ETestScope::Packages, TEXT("/Temp/ToolMenusTest"));
	int32 Builds = 0;
	UObject* Selected = NewObject<UObject>(CreatePackage(TEXT("/Temp/ToolMenusTest")), TEXT("SelectedThing"));
	{
		FToolMenuOwnerScoped Scope(TEXT("Owner"));
		UToolMenus::Get()->ExtendMenu(TEXT("Test.Context"))->AddDynamicSection(TEXT("Dynamic"), FNewToolMenuDelegate::CreateLambda([&Builds](UToolMenu* InMenu)
			{
				++Builds;
				UObject* Context = InMenu->FindContext<UObject>();
				// The entry name records what the builder saw: an object named SelectedThing gives
				// For_SelectedThing, an empty context gives For_None.
				InMenu->FindOrAddSection(TEXT("Dynamic")).AddMenuEntry(FName(*(TEXT("For_") + (Context ? Context->GetName() : FString(TEXT("None"))))),
					FText::GetEmpty(), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([]() {})));
			}));
		UToolMenus::Get()->ExtendMenu(TEXT("Test.Context"))->FindOrAddSection(TEXT("Static")).AddMenuEntry(TEXT("Kept"), FText::GetEmpty(), FText::GetEmpty(), FSlateIcon(),
			FUIAction(FExecuteAction::CreateLambda([]() {})));
	}
	// Added after the owner scope has closed, so this entry does not belong to Owner.
	UToolMenus::Get()->ExtendMenu(TEXT("Test.Context"))->FindOrAddSection(TEXT("Static")).AddMenuEntry(TEXT("Others"), FText::GetEmpty(), FText::GetEmpty(), FSlateIcon(),
		FUIAction(FExecuteAction::CreateLambda([]() {})));

	EXPECT_EQ(Listing(*UToolMenus::Get()->GenerateMenu(TEXT("Test.Context"), FToolMenuContext(Selected))),
		(TArray<FString>{TEXT("For_SelectedThing"), TEXT("Kept"), TEXT("Others")}));
	// The empty context must leave no trace of the previous opening, and two generations make two
	// builds.
	EXPECT_EQ(Listing(*UToolMenus::Get()->GenerateMenu(TEXT("Test.Context"), FToolMenuContext())), (TArray<FString>{TEXT("For_None"), TEXT("Kept"), TEXT("Others")}));
	EXPECT_EQ(Builds, 2);

	EXPECT_EQ(UToolMenus::Get()->NumEntriesOwnedBy(TEXT("Owner")), 2);
	UToolMenus::Get()->UnregisterOwner(TEXT("Owner"));
	EXPECT_EQ(UToolMenus::Get()->NumEntriesOwnedBy(TEXT("Owner")), 0);
	// The Static section was first created inside the owner's scope, yet it must survive the
	// removal because it still holds Others.
	EXPECT_EQ(Listing(*UToolMenus::Get()->GenerateMenu(TEXT("Test.Context"), FToolMenuContext(Selected))), TArray<FString>{TEXT("Others")});
}
