/*
 * Builds the module's menu and toolbar entries and connects each to an action of the module or to
 * a tab of the global tab manager. RegisterMenus does the one-time work: it applies the trim,
 * opens an owner scope, then extends the engine's menus. The Mod menu's content is not built there
 * but in FillModMenu, which is bound as a callback for both the registered menu and the submenu
 * under Tools. The lambdas capture the module pointer, while the FillModMenu callbacks hold this
 * object raw, so both must outlive the entries.
 */
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPackagingActions.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Panels/QuorvelResources.h"
#include "Common/QuorvelModProject.h"

#include "QuorvelText.h"

#include "ContentBrowserModule.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/FileManager.h"
#include "Styling/AppStyle.h"
#include "ToolMenus.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	using namespace QuorvelEditorTexts;

	const TCHAR* const ResourcesTip = TEXT("Browse online plugins by source, publisher, and category");

	FSlateIcon Icon(const TCHAR* Brush)
	{
		return FSlateIcon(FAppStyle::GetAppStyleSetName(), Brush);
	}

	// Shared by the documentation menu entry and the toolbar button, so both grey out together
	// when the address is empty.
	bool HasDocumentation()
	{
		return !QuorvelResources::GetDocumentationUrl().IsEmpty();
	}

	// The button keeps this pointer, not a copy, so it has to refer to the style that the style
	// set owns.
	const FButtonStyle* SimpleButtonStyle()
	{
		return &FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton"));
	}

	// The icon-and-label layout of every toolbar button of the module.
	TSharedRef<SButton> MakeToolbarButton(const FText& Label, const FText& ToolTip, FName IconBrush, const FOnClicked& OnClicked)
	{
		// The fixed 20 by 20 box makes the icon's size independent of its brush, and the label's
		// left padding of 6 forms the gap between them.
		return SNew(SButton)
			.ButtonStyle(SimpleButtonStyle())
			.ContentPadding(FMargin(8.0f, 4.0f))
			.ToolTipText(ToolTip)
			.OnClicked(OnClicked)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(SBox).WidthOverride(20.0f).HeightOverride(20.0f)
					[
						SNew(SImage).Image(FAppStyle::GetBrush(IconBrush))
					]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
				[
					SNew(STextBlock).Text(Label)
				]
			];
	}
}

// Needs a started module: the trim object it dereferences first is created in StartupModule.
void FQuorvelEditorMenus::RegisterMenus()
{
	Module.GetEditorTrim().Apply();
	// Entries added while this object is in scope are tagged with the module as owner. It must
	// stay ahead of the first addition, or that entry would be missed when entries are removed by
	// owner.
	FToolMenuOwnerScoped Owner(&Module);
	UToolMenus* Menus = UToolMenus::Get();
	FQuorvelEditorModule* Self = &Module;

	// Tools is used until the end of the method. It refers into the menu's array of sections, so
	// adding another section to this same menu in between could leave the reference dangling.
	FToolMenuSection& Tools = Menus->ExtendMenu(ToolsMenu)->FindOrAddSection(Section);
	Tools.AddMenuEntry(TEXT("QuorvelSDKCompatibility"), FQuorvelEditorModule::LocalizedLiteral(TEXT("SDK compatibility issues"), TEXT("SDK 兼容性问题")), FText::GetEmpty(),
		FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([Self]() { Self->RunSourceCheck(true); })));
	Tools.AddMenuEntry(TEXT("QuorvelResources"), Make(ResourcesMenu), QuorvelText::FromSource(ResourcesTip), Icon(TEXT("LevelEditor.OpenContentBrowser")),
		FUIAction(FExecuteAction::CreateLambda([]() { FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Resources)); })));

	FToolMenuSection& ToolBar = Menus->ExtendMenu(UserToolBar)->FindOrAddSection(Section);
	// Takes out an entry of this name if the section already has one; nothing below adds it back.
	Menus->RemoveEntry(UserToolBar, Section, TEXT("OpenQuorvelDeveloper"));
	AddToolbarTabButton(ToolBar, TEXT("OpenQuorvelPackaging"), Make(PackagingContent), Make(PackagingTip), TEXT("LevelEditor.OpenContentBrowser"),
		FQuorvelAuthoringTabs::Packaging);
	AddToolbarTabButton(ToolBar, TEXT("OpenQuorvelResources"), Make(ResourcesToolbar), QuorvelText::FromSource(ResourcesTip), TEXT("LevelEditor.OpenContentBrowser"),
		FQuorvelAuthoringTabs::Resources);

	// The menu entry gets its enabled state from the action's can-execute test, which is asked
	// again whenever the menu needs it.
	const FUIAction Documentation(FExecuteAction::CreateLambda([Self]() { Self->OpenDocumentation(); }), FCanExecuteAction::CreateStatic(&HasDocumentation));
	Tools.AddMenuEntry(TEXT("OpenQuorvelDocumentation"), Make(DocumentationToolbar), Make(DocumentationTip), Icon(TEXT("Icons.Help")), Documentation);
	const TSharedRef<SButton> DocumentationButton = MakeToolbarButton(Make(DocumentationToolbar), Make(DocumentationTip), TEXT("Icons.Help"),
		FOnClicked::CreateLambda([Self]() {
			Self->OpenDocumentation();
			return FReply::Handled();
		}));
	// The toolbar button is a plain widget with no action behind it, so the same test is bound as
	// an attribute instead. A plain bool would freeze the state found at registration.
	DocumentationButton->SetEnabled(TAttribute<bool>::CreateLambda([]() { return HasDocumentation(); }));

	// As a dynamic section this runs each time the context menu is generated, so the packaging
	// code can decide by the current selection.
	Menus->ExtendMenu(FContentBrowserModule::AssetContextMenuName)
		->AddDynamicSection(TEXT("QuorvelPackaging"), FNewToolMenuDelegate::CreateLambda([Self](UToolMenu* Menu) { Self->GetPackaging().AddMenuEntry(Menu); }));

	AddToolbarTabButton(ToolBar, TEXT("OpenQuorvelTranslations"), Make(LocalizationToolbar), Make(LocalizationTip), TEXT("Icons.Edit"), FQuorvelAuthoringTabs::Translations);
	AddToolbarTabButton(ToolBar, TEXT("OpenQuorvelEditorSettings"), Make(EditorSettingsToolbar), Make(EditorSettingsToolbarTip), TEXT("EditorPreferences.TabIcon"),
		FQuorvelAuthoringTabs::EditorSettings);
	// The button was built earlier but is added here, which places documentation after the tab
	// buttons. The flags mean no indent, searchable, and no in-menu custom widget styling.
	ToolBar.AddEntry(FToolMenuEntry::InitWidget(TEXT("OpenQuorvelDocumentation"), DocumentationButton, Make(DocumentationToolbar), true, true, false));

	// ExtendMenu accepts a name that is not registered yet, so neither Edit menu has to exist at
	// this point.
	for (const TCHAR* EditMenu : {TEXT("MainFrame.MainMenu.Edit"), TEXT("LevelEditor.MainMenu.Edit")})
	{
		FillPreferencesSection(Menus->ExtendMenu(EditMenu)->FindOrAddSection(PreferencesSection));
	}

	UToolMenu* Registered = Menus->RegisterMenu(ModMenu, NAME_None, EMultiBoxType::Menu, true);
	Registered->StyleName = TEXT("Menu");
	// The fill method runs on each generation of the menu, not now. The raw binding does not keep
	// this object alive.
	Registered->AddDynamicSection(TEXT("QuorvelAuthoringEntries"), FNewToolMenuDelegate::CreateRaw(this, &FQuorvelEditorMenus::FillModMenu));
	Tools.AddSubMenu(TEXT("QuorvelAuthoring"), Make(AuthoringMenu), Make(AuthoringMenuTip), FNewToolMenuDelegate::CreateRaw(this, &FQuorvelEditorMenus::FillModMenu),
		false, Icon(TEXT("MainFrame.PackageProject")), true);
}

// The click handler runs long after this call returns, so it captures TabId by value.
void FQuorvelEditorMenus::AddToolbarTabButton(FToolMenuSection& MenuSection, FName EntryName, const FText& Label, const FText& ToolTip, FName IconBrush, FName TabId)
{
	const TSharedRef<SButton> Button = MakeToolbarButton(Label, ToolTip, IconBrush, FOnClicked::CreateLambda([TabId]() {
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TabId));
		return FReply::Handled();
	}));
	MenuSection.AddEntry(FToolMenuEntry::InitWidget(EntryName, Button, Label, true, true, false));
}

// Opening goes through the module, which also switches the panel to its first page; the toolbar's
// settings button only invokes its tab.
void FQuorvelEditorMenus::FillPreferencesSection(FToolMenuSection& MenuSection)
{
	FQuorvelEditorModule* Self = &Module;
	MenuSection.AddMenuEntry(TEXT("OpenQuorvelLanguage"), Make(EditorSettingsMenu), Make(EditorSettingsTip), Icon(TEXT("EditorPreferences.TabIcon")),
		FUIAction(FExecuteAction::CreateLambda([Self]() { Self->OpenEditorSettingsTab(); })));
}

void FQuorvelEditorMenus::FillModMenu(UToolMenu* Menu)
{
	if (Menu == nullptr)
	{
		return;
	}
	FQuorvelEditorModule* Self = &Module;
	// Read once per fill, so this text describes the moment the menu was opened, whereas CanRun
	// below is evaluated live.
	const FText BlockReason = Module.GetModActionBlockReason();
	const FCanExecuteAction CanRun = FCanExecuteAction::CreateLambda([Self]() { return Self->CanRunModAction(); });
	// Turns a parameterless module method into an action guarded by CanRun. CanRun can be captured
	// by reference because Action is used only during this call and each FUIAction stores its own
	// copy. Entries that need another test build their action in full.
	const auto Action = [Self, &CanRun](void (FQuorvelEditorModule::*Method)()) {
		return FUIAction(FExecuteAction::CreateLambda([Self, Method]() { (Self->*Method)(); }), CanRun);
	};

	FToolMenuSection& Publish = Menu->AddSection(TEXT("QuorvelPublish"), Make(ModExportSection));
	// If a Mod operation is running when the menu opens, the tooltip gives that reason in place of
	// the usual description.
	Publish.AddMenuEntry(TEXT("ExportQuorvel"), Make(ExportModMenu), BlockReason.IsEmpty() ? Make(OfflineExportModTip) : BlockReason, Icon(TEXT("MainFrame.PackageProject")),
		Action(&FQuorvelEditorModule::ShowExportDialog));
	// Exporting again has its own enable test, and its tooltip is an attribute, so both can change
	// while the menu is open.
	Publish.AddMenuEntry(TEXT("RebuildQuorvel"), Make(RebuildModMenu), TAttribute<FText>::CreateLambda([Self]() { return Self->GetExportAgainTooltip(); }),
		Icon(TEXT("Icons.Refresh")),
		FUIAction(FExecuteAction::CreateLambda([Self]() { Self->ExportAgain(); }), FCanExecuteAction::CreateLambda([Self]() { return Self->CanExportAgain(); })));

	FToolMenuSection& Management = Menu->AddSection(TEXT("QuorvelManagement"), Make(ModManagementSection));
	Management.AddMenuEntry(TEXT("ConfigureQuorvelInfo"), Make(ModInfoMenu), Make(ModInfoTip), Icon(TEXT("Icons.Settings")),
		FUIAction(FExecuteAction::CreateLambda([]() { FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::ModInfo)); }), CanRun));
	// Besides the usual guard the launcher must exist on disk, because switching Mods hands over
	// to it.
	Management.AddMenuEntry(TEXT("ReturnToQuorvelBrowser"), Make(SwitchModMenu), Make(SwitchModTip), Icon(TEXT("Icons.FolderOpen")),
		FUIAction(FExecuteAction::CreateLambda([Self]() { Self->ReopenModBrowser(); }), FCanExecuteAction::CreateLambda([Self]() {
			return Self->CanRunModAction() && IFileManager::Get().FileExists(*FQuorvelEditorModule::GetLauncherPath());
		})));
	Management.AddMenuEntry(TEXT("CreateQuorvel"), Make(CreateModMenu), Make(CreateOfflineModTip), Icon(TEXT("Icons.Plus")), Action(&FQuorvelEditorModule::ReopenModBrowser));
	Management.AddMenuEntry(TEXT("LoadQuorvel"), Make(LoadModMenu), Make(InstallModGameOptionalTip), Icon(TEXT("Icons.Import")),
		Action(&FQuorvelEditorModule::InstallModPackage));

	FToolMenuSection& Update = Menu->AddSection(TEXT("QuorvelUpdate"), FText::GetEmpty());
	// Carries no enable test, so it stays available while the Mod actions are blocked.
	Update.AddMenuEntry(TEXT("UpdateQuorvelEditor"), Make(UpdateEditorMenu), Make(UpdateEditorTip), Icon(TEXT("Icons.Refresh")),
		FUIAction(FExecuteAction::CreateLambda([Self]() { Self->OpenEditorUpdater(); })));

	FToolMenuSection& Lifecycle = Menu->AddSection(TEXT("QuorvelLifecycle"), Make(Lifecycle::Section));
	// Disabled for a translation Mod even when the other Mod actions can run.
	Lifecycle.AddMenuEntry(TEXT("OpenModLifecycle"), Make(Lifecycle::Menu), Make(Lifecycle::MenuTip), Icon(TEXT("ClassIcon.Blueprint")),
		FUIAction(FExecuteAction::CreateLambda([Self]() { Self->OpenModLifecycle(); }),
			FCanExecuteAction::CreateLambda([Self]() { return Self->CanRunModAction() && !QuorvelModProject::IsTranslationMod(); })));
}
