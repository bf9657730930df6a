/*
 * Turns each localizable text of the module into a compile-time record of three string pointers,
 * so call sites name a C++ identifier instead of retyping literals. A macro builds the records, a
 * hand-written array gathers copies of them, and Make turns one record into an FText at run time.
 * Nothing links a record to its row in the bilingual table except equal strings: the table
 * declares the same three fields plus the Chinese, and its Register has to run before the engine
 * knows the Chinese forms. A change to a namespace, key or English text therefore has to be made
 * on both sides together.
 */
#pragma once

#include "CoreMinimal.h"

// The module's localizable texts: namespace, key and English source, declared once. Code makes its
// texts from these identities (QuorvelEditorTexts::Make), and the editor text table pairs each with
// its Chinese form, so the Chinese replaces the English under "zh-Hans" and "zh". Texts of the
// "QuorvelEditor" namespace sit at the top; every other namespace has its own inner namespace, named
// after it without the product prefix, since keys repeat across namespaces.
struct FQuorvelTextId
{
	// First half of the lookup identity. The three members are filled by position in the order
	// namespace, key, English, and they share one type, so reordering them or swapping two
	// initializers would still compile and silently mix the strings up. All three point at string
	// literals, which live as long as the module that holds them; the struct owns nothing and
	// copying it copies just the pointers. The elements of the All array are such copies, so an
	// identity is recognized by comparing its strings, not by comparing the address of an array
	// element with that of the named constant.
	const TCHAR* Namespace;
	// Unique only together with the namespace. "Title", for example, is the key of four texts
	// here, with the English "Quorvel Mod Editor", "Editor settings", "Mod basic information" and
	// "Packaging content", so a search by key alone could return the wrong one. The macro takes
	// the key from the C++ identifier, so renaming a constant also renames its key; the table row
	// then has to be renamed with it, or the pair no longer matches and the text stays English
	// under the Chinese cultures.
	const TCHAR* Key;
	// Source text, and also part of the match: the engine applies a translation only when the
	// source it was registered for equals the source of the text, so even a changed blank or line
	// break detaches the Chinese until the table's English is changed too. Numbered placeholders
	// are filled by argument position. ModExportFailure, for instance, needs four arguments, with
	// the seconds as {3}, while ModExportResult needs two, with the seconds as {1}.
	// ModToolFinished is just "{0}{1}" and adds no separator, so a blank between its parts has to
	// come from an argument.
	const TCHAR* English;
};

namespace QuorvelEditorTexts
{
// Declares one identity. Title in the first group becomes a constant named Title holding
// "QuorvelAuthorWorkbench", "Title" and "Quorvel Mod Editor"; the # operator makes the key from
// the name as spelled. Being inline, the constant is one object shared by all sources that include
// the header, and being constexpr it needs no run-time initialization, so other static
// initializers may read it. The semicolon is part of the macro, which is why uses have none.
// Repeating a name in the same C++ namespace is a compile error, which catches duplicate keys, but
// the text namespace is typed on each line and the compiler does not compare it with its
// neighbours.
#define QUORVEL_EDITOR_TEXT(Name, Namespace, English) inline constexpr FQuorvelTextId Name{TEXT(Namespace), TEXT(#Name), TEXT(English)};
	// clang-format off

	// "QuorvelAuthorWorkbench".
	namespace AuthorWorkbench
	{
		// The inner C++ namespace lets Title exist here as well as in three other groups; code
		// outside has to write AuthorWorkbench::Title to get this one. The C++ namespace drops the
		// product prefix, but the string passed to the macro keeps it, because that string is what
		// the table is searched with. LocalSdkValidationFailed ends in a colon and has no
		// placeholder, so formatting it with arguments would add nothing: any detail that should
		// follow has to be joined on after the text, together with its own separating blank or
		// line break.
		QUORVEL_EDITOR_TEXT(LocalSdkValidationFailed, "QuorvelAuthorWorkbench", "SDK validation failed:")
		QUORVEL_EDITOR_TEXT(Title, "QuorvelAuthorWorkbench", "Quorvel Mod Editor")
	}

	// "QuorvelContentBrowserBadges".
	namespace ContentBrowserBadges
	{
		// These are five pairs, a short label and a longer text whose name adds Help. Each help
		// text opens with the wording of its label, as "Inheritable: create a Mod subclass..."
		// does for "Inheritable", so rewording a label means rewording the start of its help text,
		// and both Chinese rows as well. The two read-only pairs are easy to confuse: ReadOnly is
		// for an SDK asset in general, while Dependency is for an asset that was exported because
		// public content references it, and its help adds that the asset can be referenced.
		QUORVEL_EDITOR_TEXT(Dependency, "QuorvelContentBrowserBadges", "Read-only dependency")
		QUORVEL_EDITOR_TEXT(DependencyHelp, "QuorvelContentBrowserBadges", "Read-only dependency: exported with the SDK because public content references it. You can reference this asset, but cannot modify, delete, or rename it.")
		QUORVEL_EDITOR_TEXT(Inheritance, "QuorvelContentBrowserBadges", "Inheritable")
		QUORVEL_EDITOR_TEXT(InheritanceHelp, "QuorvelContentBrowserBadges", "Inheritable: create a Mod subclass of this Blueprint. Member reads, writes, and function overrides still require their own published permissions.")
		QUORVEL_EDITOR_TEXT(Mod, "QuorvelContentBrowserBadges", "Mod content")
		QUORVEL_EDITOR_TEXT(ModHelp, "QuorvelContentBrowserBadges", "Mod content: editable content owned by the current Mod. The game's shared SDK remains unchanged.")
		QUORVEL_EDITOR_TEXT(Override, "QuorvelContentBrowserBadges", "Overridable")
		QUORVEL_EDITOR_TEXT(OverrideHelp, "QuorvelContentBrowserBadges", "Overridable: create a replacement at the same path in the current Mod workspace. Only approved values and function bodies are editable; SDK declarations cannot be deleted or changed.")
		QUORVEL_EDITOR_TEXT(ReadOnly, "QuorvelContentBrowserBadges", "Read-only SDK")
		QUORVEL_EDITOR_TEXT(ReadOnlyHelp, "QuorvelContentBrowserBadges", "Read-only SDK asset: cannot be modified, deleted, or renamed. Blueprint reads and calls still follow the published member permissions.")
	}

	// "QuorvelEditor".
	QUORVEL_EDITOR_TEXT(AddPackaging, "QuorvelEditor", "Add to packaging content")
	QUORVEL_EDITOR_TEXT(AddPackagingTip, "QuorvelEditor", "Add selected Mod assets as direct references. Dependencies are included automatically.")
	QUORVEL_EDITOR_TEXT(AssetReferenceNotPublished, "QuorvelEditor", "This asset is not published by this game's SDK. Choose a published SDK asset or an asset from this Mod.")
	QUORVEL_EDITOR_TEXT(AuthoringMenu, "QuorvelEditor", "Mod tools")
	QUORVEL_EDITOR_TEXT(AuthoringMenuTip, "QuorvelEditor", "Build and export, testing and Mod management.")
	QUORVEL_EDITOR_TEXT(BuildModOfflineOperation, "QuorvelEditor", "Build Mod")
	QUORVEL_EDITOR_TEXT(CancelModTask, "QuorvelEditor", "Cancel")
	QUORVEL_EDITOR_TEXT(ChooseGameForAction, "QuorvelEditor", "Choose game directory (installation or game validation only)")
	QUORVEL_EDITOR_TEXT(CreateModMenu, "QuorvelEditor", "New Mod...")
	QUORVEL_EDITOR_TEXT(CreateOfflineModTip, "QuorvelEditor", "Return to the picker and create an editable Mod in your chosen directory with the SDK.")
	QUORVEL_EDITOR_TEXT(DesktopPlatformMissing, "QuorvelEditor", "Cannot open the Mod file picker.")
	QUORVEL_EDITOR_TEXT(DocumentationTip, "QuorvelEditor", "Open the Quorvel documentation in your browser. Uses the current service address.")
	QUORVEL_EDITOR_TEXT(DocumentationToolbar, "QuorvelEditor", "Documentation")
	QUORVEL_EDITOR_TEXT(QuorvelPluginMissing, "QuorvelEditor", "Quorvel plugin was not found.")
	QUORVEL_EDITOR_TEXT(EditorSettingsMenu, "QuorvelEditor", "Editor settings...")
	QUORVEL_EDITOR_TEXT(EditorSettingsTab, "QuorvelEditor", "Editor settings")
	QUORVEL_EDITOR_TEXT(EditorSettingsTip, "QuorvelEditor", "Language, auto-save, viewport and Blueprint preferences.")
	QUORVEL_EDITOR_TEXT(EditorSettingsToolbar, "QuorvelEditor", "Editor settings")
	QUORVEL_EDITOR_TEXT(EditorSettingsToolbarTip, "QuorvelEditor", "Configure language, auto-save, viewport controls and Blueprint preferences")
	QUORVEL_EDITOR_TEXT(ExportDialogMissing, "QuorvelEditor", "Cannot open the export file picker.")
	QUORVEL_EDITOR_TEXT(ExportExtensionMismatch, "QuorvelEditor", "The export extension does not match the selected format.")
	QUORVEL_EDITOR_TEXT(ExportModDialog, "QuorvelEditor", "Export Mod")
	QUORVEL_EDITOR_TEXT(ExportModMenu, "QuorvelEditor", "Build and export...")
	QUORVEL_EDITOR_TEXT(ExportModOperation, "QuorvelEditor", "Exporting Mod...")
	QUORVEL_EDITOR_TEXT(ExportSaveFailed, "QuorvelEditor", "The export did not start: these packages could not be saved:\n{0}")
	QUORVEL_EDITOR_TEXT(ExportSourceConflict, "QuorvelEditor", "The source package changed outside the editor.\n\nYes: write the current edits to the source package and export again.\nNo: reload the source package, discard the current Mod workspace edits and return to the picker.\nCancel: preserve both versions and stop.")
	QUORVEL_EDITOR_TEXT(LoadModDialog, "QuorvelEditor", "Load Quorvel")
	QUORVEL_EDITOR_TEXT(InstallModGameOptionalTip, "QuorvelEditor", "Install a Mod package into the game's Mods folder. The game directory is asked for only when none is set.")
	QUORVEL_EDITOR_TEXT(LoadModMenu, "QuorvelEditor", "Install Mod package...")
	QUORVEL_EDITOR_TEXT(LoadModOperation, "QuorvelEditor", "Load Mod ")
	QUORVEL_EDITOR_TEXT(LocalizationTab, "QuorvelEditor", "Localization")
	QUORVEL_EDITOR_TEXT(LocalizationTip, "QuorvelEditor", "Manage Mod languages, translate published game text and preview translations.")
	QUORVEL_EDITOR_TEXT(LocalizationToolbar, "QuorvelEditor", "Localization")
	QUORVEL_EDITOR_TEXT(ModActionBusy, "QuorvelEditor", "A Mod task is running. Wait for it to finish or cancel it. ")
	QUORVEL_EDITOR_TEXT(ModActionNoProject, "QuorvelEditor", "Select a valid Mod project first. ")
	QUORVEL_EDITOR_TEXT(ModActionPIE, "QuorvelEditor", "Stop the SDK test first. ")
	QUORVEL_EDITOR_TEXT(ModExportCancelled, "QuorvelEditor", "Export cancelled.")
	QUORVEL_EDITOR_TEXT(ModExportFailed, "QuorvelEditor", "Export failed.")
	QUORVEL_EDITOR_TEXT(ModExportFailure, "QuorvelEditor", "{0}\n{1}\n{2}\nElapsed: {3} seconds")
	QUORVEL_EDITOR_TEXT(ModExportResult, "QuorvelEditor", "{0}\nElapsed: {1} seconds")
	QUORVEL_EDITOR_TEXT(ModExportSection, "QuorvelEditor", "Export")
	QUORVEL_EDITOR_TEXT(ModExportSucceeded, "QuorvelEditor", "Export succeeded.")
	QUORVEL_EDITOR_TEXT(ModInfoMenu, "QuorvelEditor", "Mod basic information...")
	QUORVEL_EDITOR_TEXT(ModInfoTab, "QuorvelEditor", "Mod basic information")
	QUORVEL_EDITOR_TEXT(ModInfoTip, "QuorvelEditor", "Configure the current Mod name, author, version, cover and supported game versions.")
	QUORVEL_EDITOR_TEXT(ModManagementSection, "QuorvelEditor", "Mod management")
	QUORVEL_EDITOR_TEXT(ModStageCompile, "QuorvelEditor", "Compile Blueprints and Mod changes")
	QUORVEL_EDITOR_TEXT(ModStageCook, "QuorvelEditor", "Cook Mod assets")
	QUORVEL_EDITOR_TEXT(ModStagePackage, "QuorvelEditor", "Package Mod and map changes")
	QUORVEL_EDITOR_TEXT(ModStagePublish, "QuorvelEditor", "Validate and write export file")
	QUORVEL_EDITOR_TEXT(ModStageSDK, "QuorvelEditor", "Validate SDK and local Contract")
	QUORVEL_EDITOR_TEXT(ModStageSource, "QuorvelEditor", "Save Mod source package")
	QUORVEL_EDITOR_TEXT(ModStageValidate, "QuorvelEditor", "Validate permissions, references and assets")
	QUORVEL_EDITOR_TEXT(ModStageWorking, "QuorvelEditor", "Working")
	QUORVEL_EDITOR_TEXT(ModStageWorkspace, "QuorvelEditor", "Prepare build workspace")
	QUORVEL_EDITOR_TEXT(ModTaskProgress, "QuorvelEditor", "{0}\nElapsed: {1} seconds")
	QUORVEL_EDITOR_TEXT(ModToolBusy, "QuorvelEditor", "A Mod operation is already running. See the Output Log.")
	QUORVEL_EDITOR_TEXT(ModToolCancelled, "QuorvelEditor", "Mod task cancelled.")
	QUORVEL_EDITOR_TEXT(ModToolFinished, "QuorvelEditor", "{0}{1}")
	QUORVEL_EDITOR_TEXT(ModToolSucceeded, "QuorvelEditor", "Completed.")
	QUORVEL_EDITOR_TEXT(NoExportTarget, "QuorvelEditor", "Export the Mod in the current format once with Build and export first.")
	QUORVEL_EDITOR_TEXT(OfflineExportModTip, "QuorvelEditor", "Save, compile, validate and export the Mod with the current SDK, without starting the game.")
	QUORVEL_EDITOR_TEXT(PackagingContent, "QuorvelEditor", "Packaging content")
	QUORVEL_EDITOR_TEXT(PackagingSave, "QuorvelEditor", "Save packaging content")
	QUORVEL_EDITOR_TEXT(PackagingTip, "QuorvelEditor", "View direct references and their dependencies, or add selected Mod assets.")
	QUORVEL_EDITOR_TEXT(PythonLaunchFailed, "QuorvelEditor", "Cannot start QuorvelTool. Check the editor installation and Output Log.")
	QUORVEL_EDITOR_TEXT(RebuildExtensionMismatch, "QuorvelEditor", "The export format changed. Choose a new export file.")
	QUORVEL_EDITOR_TEXT(RebuildMissingOutputTip, "QuorvelEditor", "Complete an export in the current format first.")
	QUORVEL_EDITOR_TEXT(RebuildModMenu, "QuorvelEditor", "Export again")
	QUORVEL_EDITOR_TEXT(RebuildModTip, "QuorvelEditor", "Build and export the current Mod to this location again. A missing file will be recreated.\n{0}")
	QUORVEL_EDITOR_TEXT(ResolveSourceOperation, "QuorvelEditor", "Resolve source conflict")
	QUORVEL_EDITOR_TEXT(ResourceCenterTab, "QuorvelEditor", "Plugin management")
	QUORVEL_EDITOR_TEXT(ResourcesMenu, "QuorvelEditor", "Plugin management")
	QUORVEL_EDITOR_TEXT(ResourcesToolbar, "QuorvelEditor", "Plugin management")
	QUORVEL_EDITOR_TEXT(RetryModTask, "QuorvelEditor", "Retry")
	QUORVEL_EDITOR_TEXT(SDKNoOfflineRuntime, "QuorvelEditor", "This SDK does not provide a test environment. Editing and export remain available.")
	QUORVEL_EDITOR_TEXT(SaveModInfoOperation, "QuorvelEditor", "Save Mod information")
	QUORVEL_EDITOR_TEXT(SourceConflictChoice, "QuorvelEditor", "The source package changed outside the editor.\n\nYes: write the current edits to the source package.\nNo: reload the source package, discard the current Mod workspace edits and return to the picker.\nCancel: preserve both versions and stop.")
	QUORVEL_EDITOR_TEXT(SourceReloadedClose, "QuorvelEditor", "Source package reloaded. Closing this editing session. Reopen the Mod from the picker.")
	QUORVEL_EDITOR_TEXT(SwitchModMenu, "QuorvelEditor", "Switch Mod...")
	QUORVEL_EDITOR_TEXT(SwitchModTip, "QuorvelEditor", "Save and close this editing session, then open another Mod from the picker.")
	QUORVEL_EDITOR_TEXT(UpdateEditorMenu, "QuorvelEditor", "Check editor updates...")
	QUORVEL_EDITOR_TEXT(UpdateEditorTip, "QuorvelEditor", "Open the updater to install the editor release compatible with this SDK.")

	// "QuorvelEditorSettings".
	namespace EditorSettings
	{
		// None of these texts has a placeholder, so they can be shown without formatting. Units
		// are part of the wording: a value of 5 beside SaveInterval reads as five minutes, but
		// beside SaveIdle or SaveWarning as five seconds, so the number shown has to be in the
		// unit its label names, and a change of unit needs new wording in both languages. Title
		// has the same English as EditorSettingsTab and EditorSettingsToolbar above, yet the three
		// are separate identities: each needs its own Chinese row, and changing one leaves the
		// others as they were.
		QUORVEL_EDITOR_TEXT(AutoSave, "QuorvelEditorSettings", "Enable auto-save")
		QUORVEL_EDITOR_TEXT(AutoSaveNotice, "QuorvelEditorSettings", "Changes are saved automatically. Reopen windows to update some language and name displays.")
		QUORVEL_EDITOR_TEXT(BlueprintDescription, "QuorvelEditorSettings", "Configure common options for Blueprint editing, compilation and debugging.")
		QUORVEL_EDITOR_TEXT(BlueprintTab, "QuorvelEditorSettings", "Blueprints")
		QUORVEL_EDITOR_TEXT(CompileDetails, "QuorvelEditorSettings", "Show detailed compile results")
		QUORVEL_EDITOR_TEXT(DefaultPreview, "QuorvelEditorSettings", "Use the game default language")
		QUORVEL_EDITOR_TEXT(DistanceSpeed, "QuorvelEditorSettings", "Scale camera speed by distance")
		QUORVEL_EDITOR_TEXT(FocusErrors, "QuorvelEditorSettings", "Focus error nodes after failed compilation")
		QUORVEL_EDITOR_TEXT(GraphHints, "QuorvelEditorSettings", "Show hints in empty Blueprint graphs")
		QUORVEL_EDITOR_TEXT(InspectPins, "QuorvelEditorSettings", "Show pin values during debugging")
		QUORVEL_EDITOR_TEXT(InvertLook, "QuorvelEditorSettings", "Invert vertical mouse look")
		QUORVEL_EDITOR_TEXT(InvertOrbit, "QuorvelEditorSettings", "Invert vertical orbit")
		QUORVEL_EDITOR_TEXT(InvertPan, "QuorvelEditorSettings", "Invert middle mouse pan")
		QUORVEL_EDITOR_TEXT(Language, "QuorvelEditorSettings", "Editor language")
		QUORVEL_EDITOR_TEXT(LanguageDescription, "QuorvelEditorSettings", "Choose an installed editor language and configure number formats, game preview and name display.")
		QUORVEL_EDITOR_TEXT(LanguageSaved, "QuorvelEditorSettings", "Settings saved. Reopen existing menus and windows to update their language and display.")
		QUORVEL_EDITOR_TEXT(LanguageTab, "QuorvelEditorSettings", "Language and region")
		QUORVEL_EDITOR_TEXT(Locale, "QuorvelEditorSettings", "Region and number format")
		QUORVEL_EDITOR_TEXT(LocalizedNodes, "QuorvelEditorSettings", "Use localized Blueprint node and pin names")
		QUORVEL_EDITOR_TEXT(LocalizedNumbers, "QuorvelEditorSettings", "Use localized numeric input")
		QUORVEL_EDITOR_TEXT(LocalizedProperties, "QuorvelEditorSettings", "Use localized property names")
		QUORVEL_EDITOR_TEXT(OrbitSelection, "QuorvelEditorSettings", "Orbit around the selection")
		QUORVEL_EDITOR_TEXT(ParentGraph, "QuorvelEditorSettings", "Navigate to parent graph on double-click")
		QUORVEL_EDITOR_TEXT(Preview, "QuorvelEditorSettings", "Game preview language")
		QUORVEL_EDITOR_TEXT(SDKTestDescription, "QuorvelEditorSettings", "The Play button uses this SDK environment. The current map's GameMode takes priority.")
		QUORVEL_EDITOR_TEXT(SDKTestMissing, "QuorvelEditorSettings", "This SDK has no test environment. Editing and export remain available.")
		QUORVEL_EDITOR_TEXT(SDKTestProfile, "QuorvelEditorSettings", "SDK test environment")
		QUORVEL_EDITOR_TEXT(SDKTestTab, "QuorvelEditorSettings", "Testing")
		QUORVEL_EDITOR_TEXT(SaveCompile, "QuorvelEditorSettings", "Save on compile")
		QUORVEL_EDITOR_TEXT(SaveContent, "QuorvelEditorSettings", "Auto-save assets")
		QUORVEL_EDITOR_TEXT(SaveDescription, "QuorvelEditorSettings", "Save maps and assets at regular intervals. Auto-save helps recover your work; save and compile your Mod before publishing.")
		QUORVEL_EDITOR_TEXT(SaveIdle, "QuorvelEditorSettings", "Wait after interaction (seconds)")
		QUORVEL_EDITOR_TEXT(SaveInterval, "QuorvelEditorSettings", "Save interval (minutes)")
		QUORVEL_EDITOR_TEXT(SaveMaps, "QuorvelEditorSettings", "Auto-save maps")
		QUORVEL_EDITOR_TEXT(SaveTab, "QuorvelEditorSettings", "Auto-save")
		QUORVEL_EDITOR_TEXT(SaveWarning, "QuorvelEditorSettings", "Warning before saving (seconds)")
		QUORVEL_EDITOR_TEXT(ScrollSpeed, "QuorvelEditorSettings", "Mouse wheel camera speed")
		QUORVEL_EDITOR_TEXT(Sensitivity, "QuorvelEditorSettings", "Mouse look sensitivity")
		QUORVEL_EDITOR_TEXT(SimulateViewport, "QuorvelEditorSettings", "Show viewport while simulating")
		QUORVEL_EDITOR_TEXT(Timezone, "QuorvelEditorSettings", "Display time zone")
		QUORVEL_EDITOR_TEXT(Title, "QuorvelEditorSettings", "Editor settings")
		QUORVEL_EDITOR_TEXT(ViewportDescription, "QuorvelEditorSettings", "Adjust camera and mouse controls for editing maps.")
		QUORVEL_EDITOR_TEXT(ViewportTab, "QuorvelEditorSettings", "Viewport controls")
		QUORVEL_EDITOR_TEXT(WireArrows, "QuorvelEditorSettings", "Show wire direction arrows")
	}

	// "QuorvelLifecycle".
	namespace Lifecycle
	{
		// AlreadyExists quotes a menu path, "Mod tools > Mod lifecycle", as plain words. The first
		// part is the English of AuthoringMenu and the second that of Menu below without its dots,
		// and nothing ties them together in code. Renaming either menu text therefore leaves this
		// message pointing to an entry the user cannot find, unless the path is edited too; the
		// Chinese row likewise has to quote the Chinese menu names. CompileFirst and OnlyOne both
		// speak of saving as well as exporting, so their wording fits a check made before either
		// of the two.
		QUORVEL_EDITOR_TEXT(AlreadyExists, "QuorvelLifecycle", "This Mod already has a lifecycle Blueprint. Open it from Mod tools > Mod lifecycle.")
		QUORVEL_EDITOR_TEXT(CompileFirst, "QuorvelLifecycle", "Compile the lifecycle Blueprint successfully before saving or exporting the Mod.")
		QUORVEL_EDITOR_TEXT(CreateFailed, "QuorvelLifecycle", "Could not create the lifecycle Blueprint. See the output log.")
		QUORVEL_EDITOR_TEXT(DefaultMissing, "QuorvelLifecycle", "The default lifecycle entry is missing. Reopen the Mod to restore it.")
		QUORVEL_EDITOR_TEXT(InvalidWorkspace, "QuorvelLifecycle", "Open a Mod before editing its lifecycle.")
		QUORVEL_EDITOR_TEXT(Menu, "QuorvelLifecycle", "Mod lifecycle...")
		QUORVEL_EDITOR_TEXT(MenuTip, "QuorvelLifecycle", "Open this Mod's existing lifecycle Blueprint to edit its start and stop events. Every Mod already has one.")
		QUORVEL_EDITOR_TEXT(OnlyOne, "QuorvelLifecycle", "A Mod can have only one lifecycle Blueprint. Remove the extra lifecycle Blueprints before saving or exporting.")
		QUORVEL_EDITOR_TEXT(Section, "QuorvelLifecycle", "Lifecycle")
		QUORVEL_EDITOR_TEXT(TranslationOnly, "QuorvelLifecycle", "Translation Mods do not use lifecycle Blueprints.")
	}

	// "QuorvelLocalization".
	namespace Localization
	{
		// Six texts here take arguments, and their order differs. Gathered takes the count first
		// and the source second, while SDKNative takes the language first and the count second.
		// LanguageProgress with 3 and 10 gives "3 / 10 translated"; swapped arguments would still
		// format, as "10 / 3 translated". SwitchDraft spells out what Yes and No do, as the source
		// conflict texts above do for Yes, No and Cancel, so the wording and the handling of the
		// answers must change together. ModTextCount holds a middle dot outside ASCII: the
		// header's encoding must keep it intact, or the English no longer equals the table's.
		QUORVEL_EDITOR_TEXT(AddLanguage, "QuorvelLocalization", "Add language...")
		QUORVEL_EDITOR_TEXT(CannotSaveExtension, "QuorvelLocalization", "The localization panel cannot save right now.")
		QUORVEL_EDITOR_TEXT(ChooseTarget, "QuorvelLocalization", "Select a target language")
		QUORVEL_EDITOR_TEXT(CloseDraft, "QuorvelLocalization", "Close without saving the current translation draft?")
		QUORVEL_EDITOR_TEXT(ClosedContext, "QuorvelLocalization", "The localization panel is closed.")
		QUORVEL_EDITOR_TEXT(ConfirmRemove, "QuorvelLocalization", "Remove {0} and its translations from this Mod?")
		QUORVEL_EDITOR_TEXT(ExportDialog, "QuorvelLocalization", "Export translations")
		QUORVEL_EDITOR_TEXT(ExportFiles, "QuorvelLocalization", "Export...")
		QUORVEL_EDITOR_TEXT(Exported, "QuorvelLocalization", "Translations exported.")
		QUORVEL_EDITOR_TEXT(ExtensionThread, "QuorvelLocalization", "Submit translations on the game thread.")
		QUORVEL_EDITOR_TEXT(GameNotPublished, "QuorvelLocalization", "This SDK contains no published game languages or texts. Enable Publish Localization Text in the developer tools, select the targets and languages, and export a new SDK.")
		QUORVEL_EDITOR_TEXT(GameSourceClosed, "QuorvelLocalization", "This SDK has no published game text catalog. Enable Publish Localization Text and export a new SDK to translate game texts.")
		QUORVEL_EDITOR_TEXT(GameSourceReady, "QuorvelLocalization", "Only game texts and source languages published in this SDK are shown.")
		QUORVEL_EDITOR_TEXT(GameTexts, "QuorvelLocalization", "Game texts")
		QUORVEL_EDITOR_TEXT(Gather, "QuorvelLocalization", "Gather source texts")
		QUORVEL_EDITOR_TEXT(GatherBothTip, "QuorvelLocalization", "Collect texts authored in this Mod, or the game texts published in the SDK. Mod assets are saved with stable, isolated text identities. Existing translations are kept.")
		QUORVEL_EDITOR_TEXT(GatherClosedCulture, "QuorvelLocalization", "This SDK language is not published for collection.")
		QUORVEL_EDITOR_TEXT(GatherEmpty, "QuorvelLocalization", "Add a target language, then collect the source language published in the SDK.")
		QUORVEL_EDITOR_TEXT(GatherNeedsTarget, "QuorvelLocalization", "Add a Mod target language before gathering source texts.")
		QUORVEL_EDITOR_TEXT(Gathered, "QuorvelLocalization", "Collected {0} source texts from {1}. Existing translations are kept.")
		QUORVEL_EDITOR_TEXT(ImportDialog, "QuorvelLocalization", "Import translations")
		QUORVEL_EDITOR_TEXT(ImportFiles, "QuorvelLocalization", "Import...")
		QUORVEL_EDITOR_TEXT(Imported, "QuorvelLocalization", "Translations imported. Save to keep them.")
		QUORVEL_EDITOR_TEXT(InvalidProviderText, "QuorvelLocalization", "The provider returned an unknown, duplicate or invalid text identity.")
		QUORVEL_EDITOR_TEXT(LanguageProgress, "QuorvelLocalization", "{0} / {1} translated")
		QUORVEL_EDITOR_TEXT(MissingModContext, "QuorvelLocalization", "Open a Mod project with a matching SDK before editing translations.")
		QUORVEL_EDITOR_TEXT(MissingSource, "QuorvelLocalization", "Cannot locate this Mod's source package. Your saved translation files remain in its workspace.")
		QUORVEL_EDITOR_TEXT(ModEmptyReady, "QuorvelLocalization", "Add a target language, then gather Mod texts. Game texts are available separately when published in the SDK.")
		QUORVEL_EDITOR_TEXT(ModGatherEmpty, "QuorvelLocalization", "Add a target language, then gather texts from this Mod's Blueprints, Widgets, String Tables and other assets. Use localizable Text (FText), rather than String.")
		QUORVEL_EDITOR_TEXT(ModOriginals, "QuorvelLocalization", "Mod asset originals")
		QUORVEL_EDITOR_TEXT(ModSourceReady, "QuorvelLocalization", "Gather texts from this Mod's own saved assets. Game publishing permissions do not restrict these texts.")
		QUORVEL_EDITOR_TEXT(ModTextCount, "QuorvelLocalization", "{0} Mod texts · Independent of game text publishing")
		QUORVEL_EDITOR_TEXT(ModTexts, "QuorvelLocalization", "Mod texts")
		QUORVEL_EDITOR_TEXT(NoPublishedLanguage, "QuorvelLocalization", "No language published")
		QUORVEL_EDITOR_TEXT(PreviewShort, "QuorvelLocalization", "Preview")
		QUORVEL_EDITOR_TEXT(ProviderCount, "QuorvelLocalization", "Too many submitted translations.")
		QUORVEL_EDITOR_TEXT(ReferenceSource, "QuorvelLocalization", "Collected source (read-only)")
		QUORVEL_EDITOR_TEXT(RemoveLanguageShort, "QuorvelLocalization", "Remove language")
		QUORVEL_EDITOR_TEXT(SDKNative, "QuorvelLocalization", "SDK native language: {0}   |   {1} published texts")
		QUORVEL_EDITOR_TEXT(Save, "QuorvelLocalization", "Save translations")
		QUORVEL_EDITOR_TEXT(Saved, "QuorvelLocalization", "Translations saved to this Mod's source package. Export the Mod to share them.")
		QUORVEL_EDITOR_TEXT(SavingSource, "QuorvelLocalization", "Saving translation files and updating this Mod's source package...")
		QUORVEL_EDITOR_TEXT(SearchShort, "QuorvelLocalization", "Search texts")
		QUORVEL_EDITOR_TEXT(SourceLanguage, "QuorvelLocalization", "Source language")
		QUORVEL_EDITOR_TEXT(SourceSaveFailed, "QuorvelLocalization", "Source package save failed. Workspace translations are kept; see Output Log and retry Save.")
		QUORVEL_EDITOR_TEXT(StaleEditsUnsaved, "QuorvelLocalization", "Typed translations not saved because their source text changed: {0}. They are kept in this draft; select each one marked Needs SDK compatibility repair, choose Accept current source text, then save again.")
		QUORVEL_EDITOR_TEXT(StaleProvider, "QuorvelLocalization", "The Mod, language or translation draft changed. Refresh the translation request.")
		QUORVEL_EDITOR_TEXT(StopPreviewShort, "QuorvelLocalization", "Stop preview")
		QUORVEL_EDITOR_TEXT(SwitchDraft, "QuorvelLocalization", "Save the current translation changes first? Yes saves them; No discards this draft.")
		QUORVEL_EDITOR_TEXT(Targets, "QuorvelLocalization", "Mod target languages")
		QUORVEL_EDITOR_TEXT(ToolFailed, "QuorvelLocalization", "Cannot start the source save task. Retry Save.")
		QUORVEL_EDITOR_TEXT(Translated, "QuorvelLocalization", "Translated")
		QUORVEL_EDITOR_TEXT(Translation, "QuorvelLocalization", "Translation")
		QUORVEL_EDITOR_TEXT(Untranslated, "QuorvelLocalization", "Untranslated")
	}

	// "QuorvelModInfo".
	namespace ModInfo
	{
		// CoverHint states its limits in words only: 2 MiB is 2 x 1024 x 1024 = 2,097,152 bytes,
		// and the size is 2048 pixels each way. The text is a literal, so it does not follow a
		// limit changed in code and has to be edited along with it, in both languages. Required
		// likewise lists the four things to be filled in by name. Save and Saved are also keys in
		// the Localization group with other wording, so they need their qualifier. The entry
		// called Name matches the macro's own parameter name, which is harmless: the argument is
		// substituted once and the key becomes "Name".
		QUORVEL_EDITOR_TEXT(Author, "QuorvelModInfo", "Author")
		QUORVEL_EDITOR_TEXT(ChooseCover, "QuorvelModInfo", "Choose cover...")
		QUORVEL_EDITOR_TEXT(ClearCover, "QuorvelModInfo", "Remove cover")
		QUORVEL_EDITOR_TEXT(Cover, "QuorvelModInfo", "Cover")
		QUORVEL_EDITOR_TEXT(CoverHint, "QuorvelModInfo", "PNG, up to 2 MiB and 2048 x 2048 pixels.")
		QUORVEL_EDITOR_TEXT(Description, "QuorvelModInfo", "Set how this Mod appears in the picker and exported packages.")
		QUORVEL_EDITOR_TEXT(Discard, "QuorvelModInfo", "Close without saving changes to Mod information?")
		QUORVEL_EDITOR_TEXT(GameVersions, "QuorvelModInfo", "Supported game versions")
		QUORVEL_EDITOR_TEXT(Identity, "QuorvelModInfo", "Mod ID")
		QUORVEL_EDITOR_TEXT(MissingProject, "QuorvelModInfo", "Open a Mod from the picker before configuring its information.")
		QUORVEL_EDITOR_TEXT(Name, "QuorvelModInfo", "Mod name")
		QUORVEL_EDITOR_TEXT(Ready, "QuorvelModInfo", "Changes are saved to this Mod. Its ID and source file location stay the same.")
		QUORVEL_EDITOR_TEXT(Required, "QuorvelModInfo", "Enter a Mod name, author, version and at least one supported game version.")
		QUORVEL_EDITOR_TEXT(Save, "QuorvelModInfo", "Save changes")
		QUORVEL_EDITOR_TEXT(SaveFailed, "QuorvelModInfo", "Save failed. Your changes are kept here; see the task notification or Output Log for the reason, then retry.")
		QUORVEL_EDITOR_TEXT(Saved, "QuorvelModInfo", "Mod information saved. Re-export to update a previously exported package.")
		QUORVEL_EDITOR_TEXT(Saving, "QuorvelModInfo", "Saving Mod information...")
		QUORVEL_EDITOR_TEXT(Title, "QuorvelModInfo", "Mod basic information")
		QUORVEL_EDITOR_TEXT(Version, "QuorvelModInfo", "Mod version")
		QUORVEL_EDITOR_TEXT(VersionsHint, "QuorvelModInfo", "Separate exact game versions with commas. These are game versions, not Unreal Engine versions.")
		QUORVEL_EDITOR_TEXT(WriteFailed, "QuorvelModInfo", "Cannot write Mod information. Check the project directory permissions.")
	}

	// "QuorvelPackagingPanel".
	namespace PackagingPanel
	{
		// All in this group is a single text, whereas All in the enclosing namespace is the array
		// of identities. The inner name hides the outer one, so code inside this namespace that
		// writes plain All gets the label, and code elsewhere has to write PackagingPanel::All to
		// reach it, as the array itself does. Count is the one text here with a placeholder: 12
		// gives "12 visible assets." followed by the fixed sentences. Description explains the
		// list with the words "direct references" and "indirect references", which are also the
		// labels Direct and Indirect, so these three should be reworded together.
		QUORVEL_EDITOR_TEXT(AddSelected, "QuorvelPackagingPanel", "Add selected assets")
		QUORVEL_EDITOR_TEXT(All, "QuorvelPackagingPanel", "All")
		QUORVEL_EDITOR_TEXT(AssetColumn, "QuorvelPackagingPanel", "Asset / path")
		QUORVEL_EDITOR_TEXT(Automatic, "QuorvelPackagingPanel", "Automatic")
		QUORVEL_EDITOR_TEXT(ChooseAssets, "QuorvelPackagingPanel", "Select assets in the Content Browser first.")
		QUORVEL_EDITOR_TEXT(ChooseRow, "QuorvelPackagingPanel", "Select an asset to inspect its source and dependencies.")
		QUORVEL_EDITOR_TEXT(Count, "QuorvelPackagingPanel", "{0} visible assets. SDK / game dependencies are provided by the game. Save edited assets before refreshing dependencies.")
		QUORVEL_EDITOR_TEXT(DeliveryColumn, "QuorvelPackagingPanel", "Packaging")
		QUORVEL_EDITOR_TEXT(Description, "QuorvelPackagingPanel", "Direct references include automatically published classes and manually added assets. Their dependencies appear as indirect references.")
		QUORVEL_EDITOR_TEXT(Details, "QuorvelPackagingPanel", "Reference details")
		QUORVEL_EDITOR_TEXT(Direct, "QuorvelPackagingPanel", "Direct references")
		QUORVEL_EDITOR_TEXT(InGame, "QuorvelPackagingPanel", "Provided by SDK / game")
		QUORVEL_EDITOR_TEXT(InMod, "QuorvelPackagingPanel", "Included in Mod")
		QUORVEL_EDITOR_TEXT(Indirect, "QuorvelPackagingPanel", "Indirect references")
		QUORVEL_EDITOR_TEXT(Manual, "QuorvelPackagingPanel", "Manual")
		QUORVEL_EDITOR_TEXT(NoContract, "QuorvelPackagingPanel", "Load a game SDK first.")
		QUORVEL_EDITOR_TEXT(ReferenceColumn, "QuorvelPackagingPanel", "Reference")
		QUORVEL_EDITOR_TEXT(ReferencedBy, "QuorvelPackagingPanel", "Referenced by")
		QUORVEL_EDITOR_TEXT(Refresh, "QuorvelPackagingPanel", "Refresh")
		QUORVEL_EDITOR_TEXT(RemoveSelected, "QuorvelPackagingPanel", "Remove manual references")
		QUORVEL_EDITOR_TEXT(Search, "QuorvelPackagingPanel", "Search asset names or paths")
		QUORVEL_EDITOR_TEXT(Title, "QuorvelPackagingPanel", "Packaging content")
	}

	// "QuorvelResources".
	namespace Resources
	{
		// Actions and states are kept as separate texts: EnablePlugin and DisablePlugin are
		// commands, PluginEnabled and PluginDisabled say how things stand. A translation may need
		// different words for the two, so one should not stand in for the other. InstalledPlugins
		// reads "Downloaded" on screen, so go by the English and not by the identifier when
		// choosing a text. NoDownloadedPlugins sends the user to "Online plugins", which is the
		// wording of OnlinePlugins; a new label there has to be copied into this sentence and its
		// Chinese row. PluginManagementRestart tells the user that a change does not apply until
		// the editor has been saved and restarted.
		QUORVEL_EDITOR_TEXT(DeveloperPluginDownloaded, "QuorvelResources", "The game developer plugin was downloaded and verified. Save and close this project in UE, then run the installer from the download directory. Update source repositories through source control.")
		QUORVEL_EDITOR_TEXT(DisablePlugin, "QuorvelResources", "Disable")
		QUORVEL_EDITOR_TEXT(EnablePlugin, "QuorvelResources", "Enable")
		QUORVEL_EDITOR_TEXT(InstalledPluginScope, "QuorvelResources", "Downloaded plugins for the current game and Mod. Activation is saved separately for each Mod.")
		QUORVEL_EDITOR_TEXT(InstalledPlugins, "QuorvelResources", "Downloaded")
		QUORVEL_EDITOR_TEXT(NoDownloadedPlugins, "QuorvelResources", "No downloaded plugins match. Open Online plugins to find and download plugins.")
		QUORVEL_EDITOR_TEXT(OnlinePlugins, "QuorvelResources", "Online plugins")
		QUORVEL_EDITOR_TEXT(OpenPluginDownload, "QuorvelResources", "Open download directory")
		QUORVEL_EDITOR_TEXT(PluginDisabled, "QuorvelResources", "Disabled")
		QUORVEL_EDITOR_TEXT(PluginEnabled, "QuorvelResources", "Enabled")
		QUORVEL_EDITOR_TEXT(PluginManagementRestart, "QuorvelResources", "Plugin changes apply after saving and restarting the editor.")
		QUORVEL_EDITOR_TEXT(UninstallPlugin, "QuorvelResources", "Uninstall")
	}

	// "QuorvelScenePlacement".
	namespace ScenePlacement
	{
		// NoContract also exists in the PackagingPanel group with different English, "Load a game
		// SDK first.", so the qualifier decides which message the user sees. NoDestination and
		// ReadOnlyMap are different cases: the first asks for an editable map to be chosen, the
		// second says that the map at hand cannot be changed. As in the other groups, the macro
		// only declares the constant. A text added here must also be entered by hand in the array
		// below; leaving it out still compiles, and a test that walks the array would then never
		// compare that text with the table.
		QUORVEL_EDITOR_TEXT(NoContract, "QuorvelScenePlacement", "SDK authorization is unavailable.")
		QUORVEL_EDITOR_TEXT(NoDestination, "QuorvelScenePlacement", "Choose an editable map before placing actors.")
		QUORVEL_EDITOR_TEXT(ReadOnlyMap, "QuorvelScenePlacement", "This map is read-only. Place actors in an editable map or a map owned by the current Mod.")
	}
	// clang-format on
#undef QUORVEL_EDITOR_TEXT

	// Every identity above, in table order, for the tests that hold them against the table.
	inline constexpr FQuorvelTextId All[] = {
		AuthorWorkbench::LocalSdkValidationFailed, AuthorWorkbench::Title, ContentBrowserBadges::Dependency, ContentBrowserBadges::DependencyHelp,
		ContentBrowserBadges::Inheritance, ContentBrowserBadges::InheritanceHelp, ContentBrowserBadges::Mod, ContentBrowserBadges::ModHelp,
		ContentBrowserBadges::Override, ContentBrowserBadges::OverrideHelp, ContentBrowserBadges::ReadOnly, ContentBrowserBadges::ReadOnlyHelp,
		AddPackaging, AddPackagingTip, AssetReferenceNotPublished, AuthoringMenu, AuthoringMenuTip, BuildModOfflineOperation, CancelModTask,
		ChooseGameForAction, CreateModMenu, CreateOfflineModTip, DesktopPlatformMissing, DocumentationTip, DocumentationToolbar, QuorvelPluginMissing,
		EditorSettingsMenu, EditorSettingsTab, EditorSettingsTip, EditorSettingsToolbar, EditorSettingsToolbarTip, ExportDialogMissing,
		ExportExtensionMismatch, ExportModDialog, ExportModMenu, ExportModOperation, ExportSaveFailed, ExportSourceConflict, InstallModGameOptionalTip, LoadModDialog, LoadModMenu, LoadModOperation,
		LocalizationTab, LocalizationTip, LocalizationToolbar, ModActionBusy, ModActionNoProject, ModActionPIE, ModExportCancelled, ModExportFailed,
		ModExportFailure, ModExportResult, ModExportSection, ModExportSucceeded, ModInfoMenu, ModInfoTab, ModInfoTip, ModManagementSection,
		ModStageCompile, ModStageCook, ModStagePackage, ModStagePublish, ModStageSDK, ModStageSource, ModStageValidate, ModStageWorking, ModStageWorkspace,
		ModTaskProgress, ModToolBusy, ModToolCancelled, ModToolFinished, ModToolSucceeded, NoExportTarget, OfflineExportModTip, PackagingContent,
		PackagingSave, PackagingTip, PythonLaunchFailed, RebuildExtensionMismatch, RebuildMissingOutputTip, RebuildModMenu, RebuildModTip,
		ResolveSourceOperation, ResourceCenterTab, ResourcesMenu, ResourcesToolbar, RetryModTask, SDKNoOfflineRuntime, SaveModInfoOperation,
		SourceConflictChoice, SourceReloadedClose, SwitchModMenu, SwitchModTip, UpdateEditorMenu, UpdateEditorTip, EditorSettings::AutoSave,
		EditorSettings::AutoSaveNotice, EditorSettings::BlueprintDescription, EditorSettings::BlueprintTab, EditorSettings::CompileDetails,
		EditorSettings::DefaultPreview, EditorSettings::DistanceSpeed, EditorSettings::FocusErrors, EditorSettings::GraphHints,
		EditorSettings::InspectPins, EditorSettings::InvertLook, EditorSettings::InvertOrbit, EditorSettings::InvertPan, EditorSettings::Language,
		EditorSettings::LanguageDescription, EditorSettings::LanguageSaved, EditorSettings::LanguageTab, EditorSettings::Locale,
		EditorSettings::LocalizedNodes, EditorSettings::LocalizedNumbers, EditorSettings::LocalizedProperties, EditorSettings::OrbitSelection,
		EditorSettings::ParentGraph, EditorSettings::Preview, EditorSettings::SDKTestDescription, EditorSettings::SDKTestMissing,
		EditorSettings::SDKTestProfile, EditorSettings::SDKTestTab, EditorSettings::SaveCompile, EditorSettings::SaveContent,
		EditorSettings::SaveDescription, EditorSettings::SaveIdle, EditorSettings::SaveInterval, EditorSettings::SaveMaps, EditorSettings::SaveTab,
		EditorSettings::SaveWarning, EditorSettings::ScrollSpeed, EditorSettings::Sensitivity, EditorSettings::SimulateViewport, EditorSettings::Timezone,
		EditorSettings::Title, EditorSettings::ViewportDescription, EditorSettings::ViewportTab, EditorSettings::WireArrows, Lifecycle::AlreadyExists,
		Lifecycle::CompileFirst, Lifecycle::CreateFailed, Lifecycle::DefaultMissing, Lifecycle::InvalidWorkspace, Lifecycle::Menu, Lifecycle::MenuTip,
		Lifecycle::OnlyOne, Lifecycle::Section, Lifecycle::TranslationOnly, Localization::AddLanguage, Localization::CannotSaveExtension,
		Localization::ChooseTarget, Localization::CloseDraft, Localization::ClosedContext, Localization::ConfirmRemove, Localization::ExportDialog,
		Localization::ExportFiles, Localization::Exported, Localization::ExtensionThread, Localization::GameNotPublished, Localization::GameSourceClosed,
		Localization::GameSourceReady, Localization::GameTexts, Localization::Gather, Localization::GatherBothTip, Localization::GatherClosedCulture,
		Localization::GatherEmpty, Localization::GatherNeedsTarget, Localization::Gathered, Localization::ImportDialog, Localization::ImportFiles,
		Localization::Imported, Localization::InvalidProviderText, Localization::LanguageProgress, Localization::MissingModContext,
		Localization::MissingSource, Localization::ModEmptyReady, Localization::ModGatherEmpty, Localization::ModOriginals, Localization::ModSourceReady,
		Localization::ModTextCount, Localization::ModTexts, Localization::NoPublishedLanguage, Localization::PreviewShort, Localization::ProviderCount,
		Localization::ReferenceSource, Localization::RemoveLanguageShort, Localization::SDKNative, Localization::Save, Localization::Saved,
		Localization::SavingSource, Localization::SearchShort, Localization::SourceLanguage, Localization::SourceSaveFailed, Localization::StaleEditsUnsaved, Localization::StaleProvider,
		Localization::StopPreviewShort, Localization::SwitchDraft, Localization::Targets, Localization::ToolFailed, Localization::Translated,
		Localization::Translation, Localization::Untranslated, ModInfo::Author, ModInfo::ChooseCover, ModInfo::ClearCover, ModInfo::Cover,
		ModInfo::CoverHint, ModInfo::Description, ModInfo::Discard, ModInfo::GameVersions, ModInfo::Identity, ModInfo::MissingProject, ModInfo::Name,
		ModInfo::Ready, ModInfo::Required, ModInfo::Save, ModInfo::SaveFailed, ModInfo::Saved, ModInfo::Saving, ModInfo::Title, ModInfo::Version,
		ModInfo::VersionsHint, ModInfo::WriteFailed, PackagingPanel::AddSelected, PackagingPanel::All, PackagingPanel::AssetColumn,
		PackagingPanel::Automatic, PackagingPanel::ChooseAssets, PackagingPanel::ChooseRow, PackagingPanel::Count, PackagingPanel::DeliveryColumn,
		PackagingPanel::Description, PackagingPanel::Details, PackagingPanel::Direct, PackagingPanel::InGame, PackagingPanel::InMod,
		PackagingPanel::Indirect, PackagingPanel::Manual, PackagingPanel::NoContract, PackagingPanel::ReferenceColumn, PackagingPanel::ReferencedBy,
		PackagingPanel::Refresh, PackagingPanel::RemoveSelected, PackagingPanel::Search, PackagingPanel::Title, Resources::DeveloperPluginDownloaded,
		Resources::DisablePlugin, Resources::EnablePlugin, Resources::InstalledPluginScope, Resources::InstalledPlugins, Resources::NoDownloadedPlugins,
		Resources::OnlinePlugins, Resources::OpenPluginDownload, Resources::PluginDisabled, Resources::PluginEnabled, Resources::PluginManagementRestart,
		Resources::UninstallPlugin, ScenePlacement::NoContract, ScenePlacement::NoDestination, ScenePlacement::ReadOnlyMap
	};

	// The localizable text of an identity (what NSLOCTEXT makes of it).
	FText Make(const FQuorvelTextId& Id);
}
