/*
 * Runs the editor's extension points end to end with a small probe module and one scenario. The
 * probe adds menu entries, a tab with an export button and a content browser badge, and wraps the
 * play commands and the Play tooltip so that bBlocked can veto them. The scenario loads the probe,
 * drives its panel with scripted dialog answers, edits a setting through a property view, then
 * unloads the probe and checks what is left. Because the wrappers capture the module, the probe
 * saves the originals and puts them back at shut-down.
 */
#include "LevelEditorTestFixture.h"

#include "ContentBrowserMenuContexts.h"
#include "ContentBrowserModule.h"
#include "DesktopPlatformModule.h"
#include "Editor/EditorHookSlots.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Kismet2/DebuggerCommands.h"
#include "Misc/MessageDialog.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "PropertyHandle.h"
#include "Settings/EditorLoadingSavingSettings.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// A neutral editor module that uses the editor's user interface as an editor extension would.
	class FEditorUiProbeModule : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			// RegisterMenus can run inside this call if the menus are already up, so it must not
			// depend on the steps below.
			UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(this, &FEditorUiProbeModule::RegisterMenus));
			FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("ProbePanel"), FOnSpawnTab::CreateRaw(this, &FEditorUiProbeModule::SpawnPanel))
				.SetDisplayName(FText::FromString(TEXT("Probe panel")));
			const FOnGenerateAssetViewExtraStateIndicators Badge = FOnGenerateAssetViewExtraStateIndicators::CreateLambda(
				[](const FAssetData&) -> TSharedRef<SWidget> { return SNew(STextBlock).Text(FText::FromString(TEXT("P"))); });
			// One delegate fills both generator arguments. The handle is kept because shut-down
			// removes the generator by it.
			GeneratorHandle = ContentBrowser().AddAssetViewExtraStateGenerator(FAssetViewExtraStateGenerator(Badge, Badge));
		}

		void ShutdownModule() override
		{
			// CreateRaw holds a bare pointer without tracking its lifetime, so the callback has to
			// be withdrawn while this object exists. The same holds for the tab spawner below.
			UToolMenus::UnRegisterStartupCallback(this);
			// This covers the entries added under this owner. The play actions and the Play
			// tooltip belong to the level editor and were changed in place, so they are restored
			// by hand below.
			UToolMenus::Get()->UnregisterOwner(this);
			for (const TPair<TSharedPtr<const FUICommandInfo>, FUIAction>& Saved : SavedPlayActions)
			{
				// Mapping the saved action again replaces the wrapper that captured this module.
				// When actions were saved, the global list must still exist here, so the probe has
				// to unload before the level editor drops that list.
				FPlayWorldCommands::GlobalPlayWorldActions->MapAction(Saved.Key, Saved.Value);
			}
			SavedPlayActions.Reset();
			// Without the flag, a run in which the Play entry was never found would write an unset
			// tooltip over the engine's own. The entry is looked up again instead of being held as
			// a pointer for the module's lifetime.
			if (bTooltipReplaced)
			{
				if (FToolMenuEntry* Entry = PlayEntry())
				{
					Entry->ToolTip = SavedPlayTooltip;
				}
			}
			FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(TEXT("ProbePanel"));
			ContentBrowser().RemoveAssetViewExtraStateGenerator(GeneratorHandle);
		}

		// Read each time a wrapped command or the tooltip is evaluated, so flipping it takes
		// effect without registering anything again.
		bool bBlocked = false;
		// The outcome of the last export: "cancelled", "no file" or the chosen path.
		FString LastChoice;

	private:
		static FContentBrowserModule& ContentBrowser() { return FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")); }

		// Gives null as soon as the menu, the section or the entry is missing, so callers have to
		// check the result.
		static FToolMenuEntry* PlayEntry()
		{
			UToolMenu* Menu = UToolMenus::Get()->FindMenu(FLevelEditorModule::PlayToolBarMenuName);
			FToolMenuSection* Section = Menu ? Menu->FindSection(TEXT("Play")) : nullptr;
			return Section ? Section->FindEntry(TEXT("LevelToolbarPlay")) : nullptr;
		}

		void RegisterMenus()
		{
			// While this object is in scope, new menu entries are recorded under this module,
			// which is what lets shut-down remove them with one call.
			FToolMenuOwnerScoped Owner(this);
			UToolMenus::Get()->ExtendMenu(TEXT("LevelEditor.MainMenu.Tools"))->FindOrAddSection(TEXT("Probe"))
				.AddMenuEntry(TEXT("OpenProbePanel"), FText::FromString(TEXT("Probe panel")), FText::GetEmpty(), FSlateIcon(),
					FUIAction(FExecuteAction::CreateLambda([]() { FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("ProbePanel"))); })));
			// A dynamic section runs its delegate whenever the menu is generated, so the entry
			// follows the selection of that moment and is absent when nothing is selected.
			UToolMenus::Get()->ExtendMenu(FContentBrowserModule::AssetContextMenuName)->AddDynamicSection(TEXT("Probe"), FNewToolMenuDelegate::CreateLambda([](UToolMenu* Menu)
				{
					const UContentBrowserAssetContextMenuContext* Context = Menu->FindContext<UContentBrowserAssetContextMenuContext>();
					if (Context && Context->GetSelectedObjects().Num() > 0)
					{
						Menu->FindOrAddSection(TEXT("Probe")).AddMenuEntry(TEXT("ProbeSelected"), FText::FromString(TEXT("Probe selected")), FText::GetEmpty(), FSlateIcon(),
							FUIAction(FExecuteAction::CreateLambda([]() {})));
					}
				}));
			for (const TSharedPtr<FUICommandInfo>& Command : FPlayWorldCommands::Get().GetCommandsInOrder())
			{
				const FUIAction* Action = FPlayWorldCommands::GlobalPlayWorldActions->GetActionForCommand(Command);
				if (!Action)
				{
					continue;
				}
				// Action points into the command list, and MapAction below replaces what is stored
				// there, so copies are taken first.
				SavedPlayActions.Add(TPair<TSharedPtr<const FUICommandInfo>, FUIAction>(Command, *Action));
				FUIAction Wrapped = *Action;
				const FUIAction Saved = *Action;
				// The veto sits in front of the original check. Blocked gives false at once;
				// otherwise the saved action decides, so a running play session still disables the
				// command. Saved is a copy of the unwrapped action, so the lambda does not call
				// itself.
				Wrapped.CanExecuteAction = FCanExecuteAction::CreateLambda([this, Saved]() { return !bBlocked && Saved.CanExecute(); });
				FPlayWorldCommands::GlobalPlayWorldActions->MapAction(Command, Wrapped);
			}
			if (FToolMenuEntry* Entry = PlayEntry())
			{
				SavedPlayTooltip = Entry->ToolTip;
				bTooltipReplaced = true;
				const TAttribute<FText> Saved = SavedPlayTooltip;
				// Captures the old attribute and not its current text, so a tooltip that was
				// itself computed stays live while the probe is not blocking.
				Entry->ToolTip = TAttribute<FText>::CreateLambda([this, Saved]() { return bBlocked ? FText::FromString(TEXT("Blocked by the probe")) : Saved.Get(); });
			}
		}

		TSharedRef<SDockTab> SpawnPanel(const FSpawnTabArgs&)
		{
			// The result text is bound through a lambda and follows LastChoice without a refresh
			// call. The tags are what the scenario finds the widgets by.
			return SNew(SDockTab).TabRole(ETabRole::NomadTab)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SButton).Tag(TEXT("Probe.Export")).Text(FText::FromString(TEXT("Export"))).OnClicked_Raw(this, &FEditorUiProbeModule::Export)
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock).Tag(TEXT("Probe.Result")).Text_Lambda([this]() { return FText::FromString(LastChoice); })
				]
			];
		}

		FReply Export()
		{
			const FText Title = FText::FromString(TEXT("Export Mod"));
			// Only Cancel ends the export here; Yes and No both go on to the file dialog.
			const EAppReturnType::Type Answer = FMessageDialog::Open(EAppMsgType::YesNoCancel, EAppReturnType::Cancel, FText::FromString(TEXT("Save first?")), &Title);
			if (Answer == EAppReturnType::Cancel)
			{
				LastChoice = TEXT("cancelled");
				return FReply::Handled();
			}
			IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
			TArray<FString> Files;
			// A missing platform and a dialog that returns false end the same way, as "no file".
			// The platform is tested first because the dialog is called through it.
			if (!Platform || !Platform->SaveFileDialog(FSlateApplication::Get().FindBestParentWindowHandleForDialogs(nullptr), TEXT("Export Mod"), TEXT(""), TEXT("Mod.umod"),
					TEXT("Public editable Mod (*.umod)|*.umod"), 0, Files))
			{
				LastChoice = TEXT("no file");
				return FReply::Handled();
			}
			// Reached only after the dialog reported success, which the access to the first
			// element relies on. The path is recorded and no file is written.
			LastChoice = Files[0];
			return FReply::Handled();
		}

		FDelegateHandle GeneratorHandle;
		TArray<TPair<TSharedPtr<const FUICommandInfo>, FUIAction>> SavedPlayActions;
		TAttribute<FText> SavedPlayTooltip;
		bool bTooltipReplaced = false;
	};

	class EditorUiScenario : public FLevelEditorTestFixture
	{
	protected:
		// Unloads the probe before the base tear-down. This also covers a scenario cut short by a
		// failed ASSERT, which returns before reaching its own unload.
		void TearDown() override
		{
			FModuleManager::Get().UnloadModule(TEXT("EditorUiProbe"));
			FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().ResetForTests();
			FLevelEditorTestFixture::TearDown();
		}
		// Loads the module when it is not loaded, so a call after the unload would bring the probe
		// back.
		static FEditorUiProbeModule& Probe() { return FModuleManager::LoadModuleChecked<FEditorUiProbeModule>(TEXT("EditorUiProbe")); }
	};

	// Returns the names of the visible entries of a newly generated menu. An invalid menu also
	// gives an empty array, so an empty result does not prove that the menu exists.
	TArray<FString> EntryNames(FName MenuName, UObject* Context = nullptr)
	{
		TArray<FString> Names;
		const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(MenuName, FToolMenuContext(Context));
		if (!Menu.IsValid())
		{
			return Names;
		}
		for (const FToolMenuEntry* Entry : Menu->GetVisibleEntries())
		{
			Names.Add(Entry->Name.ToString());
		}
		return Names;
	}
}

IMPLEMENT_MODULE(FEditorUiProbeModule, EditorUiProbe)

TEST_F(EditorUiScenario, AModuleRegistersItsInterfaceDrivesAPanelEditsASettingAndLeavesNothingBehind)
{
	// 1. Start-up under one owner: menus once the menus are ready, play commands wrapped, the Play
	// tooltip replaced, a tab spawner and an extra-state generator.
	// The menus became ready on the fixture's first tick, so the start-up callback runs at once.
	FModuleManager::Get().LoadModule(TEXT("EditorUiProbe"));
	EXPECT_EQ(EntryNames(TEXT("LevelEditor.MainMenu.Tools")), TArray<FString>{TEXT("OpenProbePanel")});
	UObject* Asset = NewObject<UObject>(CreatePackage(TEXT("/Game/Asset")), TEXT("Asset"), RF_Standalone);
	FContentBrowserModule& ContentBrowser = FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser"));
	// The probe's context entry appears only when the menu context reports a selected object, so
	// an asset is created and selected before the menu is generated.
	ContentBrowser.Get().SetSelectedAssets({FAssetData(Asset)});
	TArray<FString> ContextEntries;
	const TSharedPtr<UToolMenu> ContextMenu = ContentBrowser.Get().GenerateAssetContextMenu();
	for (const FToolMenuEntry* Entry : ContextMenu->GetVisibleEntries())
	{
		ContextEntries.Add(Entry->Name.ToString());
	}
	EXPECT_EQ(ContextEntries, TArray<FString>{TEXT("ProbeSelected")});
	EXPECT_EQ(ContentBrowser.GetAllAssetViewExtraStateGenerators().Num(), 1);

	TSharedPtr<UToolMenu> PlayBar = UToolMenus::Get()->GenerateMenu(FLevelEditorModule::PlayToolBarMenuName, FToolMenuContext());
	EXPECT_EQ(Utf8(PlayBar->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString()), "Launch a game preview session in the current play mode");
	EXPECT_TRUE(PlayBar->CanExecuteEntry(TEXT("Play"), TEXT("LevelToolbarPlay")));
	// PlayBar is not generated again after the flag changes, so the checks below show that the
	// action and the tooltip are evaluated on each query.
	Probe().bBlocked = true;
	EXPECT_FALSE(PlayBar->CanExecuteEntry(TEXT("Play"), TEXT("LevelToolbarPlay")));
	// Simulate is not the toolbar's command, so this shows that the veto reached the shared list
	// and not just the Play entry.
	EXPECT_FALSE(FPlayWorldCommands::GlobalPlayWorldActions->CanExecuteAction(FPlayWorldCommands::Get().Simulate.ToSharedRef()));
	EXPECT_EQ(Utf8(PlayBar->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString()), "Blocked by the probe");
	Probe().bBlocked = false;

	// 2. The panel, opened from the menu, with a scripted Yes/No/Cancel dialog and a file dialog.
	ASSERT_TRUE(UToolMenus::Get()->GenerateMenu(TEXT("LevelEditor.MainMenu.Tools"), FToolMenuContext())->ExecuteEntry(TEXT("Probe"), TEXT("OpenProbePanel")));
	FWidgetHarness Harness;
	const TSharedPtr<SWidget> Export = Harness.FindByTag(TEXT("Probe.Export"));
	ASSERT_TRUE(Export.IsValid());
	// The answer has to be scripted before the click, because Export opens its dialog while the
	// click is being handled.
	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	ASSERT_TRUE(Harness.Click(Export.ToSharedRef()));
	EXPECT_EQ(Utf8(FWidgetHarness::GetText(Harness.FindByTag(TEXT("Probe.Result")).ToSharedRef())), "cancelled");
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	// Yes leads on to the file dialog, so this click needs a second answer.
	FDialogScript::Get().AnswerFiles({TEXT("/Mods/Out.umod")});
	ASSERT_TRUE(Harness.Click(Export.ToSharedRef()));
	EXPECT_EQ(Utf8(FWidgetHarness::GetText(Harness.FindByTag(TEXT("Probe.Result")).ToSharedRef())), "/Mods/Out.umod");
	const TArray<FDialogScript::FRequest>& Requests = FDialogScript::Get().GetRequests();
	// The first click asked one message and the second a message and a file dialog, 1 + 2 = 3.
	// Index 0 is therefore the cancelled message and index 2 the file dialog.
	ASSERT_EQ(Requests.Num(), 3);
	EXPECT_EQ(Utf8(Requests[0].Title), "Export Mod");
	EXPECT_EQ(Requests[0].DefaultAnswer, EAppReturnType::Cancel);
	EXPECT_EQ(Utf8(Requests[2].FileTypes), "Public editable Mod (*.umod)|*.umod");

	// 3. A single-property view sets a setting; a refused edit keeps its value.
	UEditorLoadingSavingSettings* Settings = NewObject<UEditorLoadingSavingSettings>(GetTransientPackage(), NAME_None, RF_Transactional);
	FSinglePropertyParams Params;
	Params.NamePlacement = EPropertyNamePlacement::Hidden;
	const TSharedPtr<ISinglePropertyView> View =
		FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateSingleProperty(Settings, TEXT("AutoSaveTimeMinutes"), Params);
	ASSERT_TRUE(View.IsValid());
	FWidgetHarness ViewHarness(View.ToSharedRef());
	ASSERT_TRUE(ViewHarness.TypeText(ViewHarness.FindByTag(TEXT("AutoSaveTimeMinutes")).ToSharedRef(), TEXT("7")));
	EXPECT_EQ(Settings->AutoSaveTimeMinutes, 7);
	// From here on the hook refuses every property edit, so the 7 typed above has to survive the
	// attempts below.
	FEditorHookSlots::PropertyEdit.BindLambda([](const UObject*, const FProperty*, const FString&) { return false; });
	// The refused property shows read-only: its text box takes no typing.
	EXPECT_FALSE(View->GetPropertyHandle()->IsEditable());
	EXPECT_FALSE(ViewHarness.TypeText(ViewHarness.FindByTag(TEXT("AutoSaveTimeMinutes")).ToSharedRef(), TEXT("12")));
	EXPECT_EQ(Settings->AutoSaveTimeMinutes, 7);
	// Bypasses the text box and calls the handle directly, so the refusal is shown to hold below
	// the widget as well.
	EXPECT_EQ(View->GetPropertyHandle()->SetValue(12), FPropertyAccess::Fail);

	// 4. Shut-down removes every entry, spawner and generator of the owner and restores the engine's.
	const void* Owner = &Probe();
	// Owner was read beforehand because Probe() would load the module again. After this line it
	// serves only as a key to compare and must not be dereferenced.
	FModuleManager::Get().UnloadModule(TEXT("EditorUiProbe"));
	EXPECT_EQ(UToolMenus::Get()->NumEntriesOwnedBy(Owner), 0);
	EXPECT_TRUE(EntryNames(TEXT("LevelEditor.MainMenu.Tools")).IsEmpty());
	EXPECT_FALSE(FGlobalTabmanager::Get()->HasTabSpawner(TEXT("ProbePanel")));
	// The count was 1 while the probe was loaded, so 0 shows that shut-down removed the generator
	// by its handle.
	EXPECT_EQ(ContentBrowser.GetAllAssetViewExtraStateGenerators().Num(), 0);
	// The earlier PlayBar was generated while the tooltip was wrapped, so a new menu is needed to
	// read the entry as shut-down left it.
	PlayBar = UToolMenus::Get()->GenerateMenu(FLevelEditorModule::PlayToolBarMenuName, FToolMenuContext());
	EXPECT_EQ(Utf8(PlayBar->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString()), "Launch a game preview session in the current play mode");
}
