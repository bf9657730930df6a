/*
 * Declares the editor module's texts as compile-time constants, so code refers to a text by a
 * checked C++ name instead of repeating its namespace, key and wording. A local macro turns each
 * line into one constant and is undefined again after the last one, which keeps it out of the
 * including files. The constants are then collected by hand in one array, and a single function
 * turns any of them into a localizable text. A new text therefore needs three edits: its
 * declaration here, its entry in that array, and a row with the same English in the text table.
 */
#pragma once

#include "CoreMinimal.h"

// The module's localizable texts: namespace, key and English source, declared once. Code makes its
// texts from these identities (QuorvelEditorTexts::Make), and the editor text table carries a row
// for each with the same English, so the Chinese row replaces it under "zh-Hans" and "zh".
struct FQuorvelTextId
{
	// First half of the lookup identity. The macro fills this struct by position, so the order of
	// the three fields must stay as it is: all have the same type, and swapping two would still
	// compile while sending texts to the wrong namespace or key. The pointers refer to string
	// literals, which live as long as the process, so the struct owns and frees nothing.
	const TCHAR* Namespace;
	// Second half of the identity, compared with case by the table lookup. It is the constant's
	// own C++ name turned into a string, so renaming a constant also renames its key, and the
	// table row must be renamed with it; otherwise the text finds no Chinese and stays in English.
	const TCHAR* Key;
	// Source text, shown when no translation applies. It must equal the English of the table row
	// to the last character, including details that are easy to lose: ModActionBusy and
	// LoadModOperation end in a space, RebuildModTip contains a line break, and ModTaskProgress
	// has the placeholders {0} and {1}, which the code that shows the text has to fill in.
	const TCHAR* English;
};

namespace QuorvelEditorTexts
{
// QUORVEL_EDITOR_TEXT(CancelModTask, "QuorvelEditor", "Cancel") becomes a constant CancelModTask
// holding "QuorvelEditor", "CancelModTask" and "Cancel". The namespace and English must be plain
// string literals, because TEXT pastes a prefix onto them; the name of another constant would not
// compile. As the key is also the identifier, two namespaces cannot both declare the same key
// here: a second Title would be a redefinition. The inline keyword lets many source files include
// the header and share one object per text.
#define QUORVEL_EDITOR_TEXT(Name, Namespace, English) inline constexpr FQuorvelTextId Name{TEXT(Namespace), TEXT(#Name), TEXT(English)};
	// Mod action guard.
	QUORVEL_EDITOR_TEXT(ModActionBusy, "QuorvelEditor", "A Mod task is running. Wait for it to finish or cancel it. ")
	QUORVEL_EDITOR_TEXT(ModActionPIE, "QuorvelEditor", "Stop the SDK test first. ")
	QUORVEL_EDITOR_TEXT(ModActionNoProject, "QuorvelEditor", "Select a valid Mod project first. ")
	// Guards and filters.
	QUORVEL_EDITOR_TEXT(AssetReferenceNotPublished, "QuorvelEditor",
		"This asset is not published by this game's SDK. Choose a published SDK asset or an asset from this Mod.")
	QUORVEL_EDITOR_TEXT(SDKNoOfflineRuntime, "QuorvelEditor", "This SDK does not provide a test environment. Editing and export remain available.")
	// Game directory and package installation.
	QUORVEL_EDITOR_TEXT(ChooseGameForAction, "QuorvelEditor", "Choose game directory (installation or game validation only)")
	QUORVEL_EDITOR_TEXT(DesktopPlatformMissing, "QuorvelEditor", "Cannot open the Mod file picker.")
	QUORVEL_EDITOR_TEXT(LoadModDialog, "QuorvelEditor", "Load Quorvel")
	QUORVEL_EDITOR_TEXT(LoadModOperation, "QuorvelEditor", "Load Mod ")
	// The Mod tool runner.
	QUORVEL_EDITOR_TEXT(ModToolBusy, "QuorvelEditor", "A Mod operation is already running. See the Output Log.")
	QUORVEL_EDITOR_TEXT(QuorvelPluginMissing, "QuorvelEditor", "Quorvel plugin was not found.")
	QUORVEL_EDITOR_TEXT(PythonLaunchFailed, "QuorvelEditor", "Cannot start QuorvelTool. Check the editor installation and Output Log.")
	QUORVEL_EDITOR_TEXT(CancelModTask, "QuorvelEditor", "Cancel")
	QUORVEL_EDITOR_TEXT(RetryModTask, "QuorvelEditor", "Retry")
	QUORVEL_EDITOR_TEXT(ModTaskProgress, "QuorvelEditor", "{0}\nElapsed: {1} seconds")
	QUORVEL_EDITOR_TEXT(ModToolFinished, "QuorvelEditor", "{0}{1}")
	QUORVEL_EDITOR_TEXT(ModToolSucceeded, "QuorvelEditor", "Completed.")
	QUORVEL_EDITOR_TEXT(ModToolCancelled, "QuorvelEditor", "Mod task cancelled.")
	QUORVEL_EDITOR_TEXT(ModStageSDK, "QuorvelEditor", "Validate SDK and local Contract")
	QUORVEL_EDITOR_TEXT(ModStageSource, "QuorvelEditor", "Save Mod source package")
	QUORVEL_EDITOR_TEXT(ModStageWorkspace, "QuorvelEditor", "Prepare build workspace")
	QUORVEL_EDITOR_TEXT(ModStageValidate, "QuorvelEditor", "Validate permissions, references and assets")
	QUORVEL_EDITOR_TEXT(ModStageCompile, "QuorvelEditor", "Compile Blueprints and Mod changes")
	QUORVEL_EDITOR_TEXT(ModStageCook, "QuorvelEditor", "Cook Mod assets")
	QUORVEL_EDITOR_TEXT(ModStagePackage, "QuorvelEditor", "Package Mod and map changes")
	QUORVEL_EDITOR_TEXT(ModStagePublish, "QuorvelEditor", "Validate and write export file")
	QUORVEL_EDITOR_TEXT(ModStageWorking, "QuorvelEditor", "Working")
	// Tabs.
	QUORVEL_EDITOR_TEXT(ResourceCenterTab, "QuorvelEditor", "Plugin management")
	QUORVEL_EDITOR_TEXT(PackagingContent, "QuorvelEditor", "Packaging content")
	QUORVEL_EDITOR_TEXT(ModInfoTab, "QuorvelEditor", "Mod basic information")
	QUORVEL_EDITOR_TEXT(LocalizationTab, "QuorvelEditor", "Localization")
	QUORVEL_EDITOR_TEXT(EditorSettingsTab, "QuorvelEditor", "Editor settings")
	// Export targets, packaging and documentation.
	QUORVEL_EDITOR_TEXT(NoExportTarget, "QuorvelEditor", "Export the Mod in the current format once with Build and export first.")
	QUORVEL_EDITOR_TEXT(RebuildModMenu, "QuorvelEditor", "Export again")
	QUORVEL_EDITOR_TEXT(RebuildModTip, "QuorvelEditor", "Build and export the current Mod to this location again. A missing file will be recreated.\n{0}")
	QUORVEL_EDITOR_TEXT(RebuildMissingOutputTip, "QuorvelEditor", "Complete an export in the current format first.")
	QUORVEL_EDITOR_TEXT(ExportDialogMissing, "QuorvelEditor", "Cannot open the export file picker.")
	QUORVEL_EDITOR_TEXT(ExportExtensionMismatch, "QuorvelEditor", "The export extension does not match the selected format.")
	QUORVEL_EDITOR_TEXT(AddPackaging, "QuorvelEditor", "Add to packaging content")
	QUORVEL_EDITOR_TEXT(AddPackagingTip, "QuorvelEditor", "Add selected Mod assets as direct references. Dependencies are included automatically.")
	QUORVEL_EDITOR_TEXT(PackagingSave, "QuorvelEditor", "Save packaging content")
	QUORVEL_EDITOR_TEXT(SaveModInfoOperation, "QuorvelEditor", "Save Mod information")
	QUORVEL_EDITOR_TEXT(DocumentationToolbar, "QuorvelEditor", "Documentation")
	QUORVEL_EDITOR_TEXT(DocumentationTip, "QuorvelEditor", "Open the Quorvel documentation in your browser. Uses the current service address.")
	// Other namespaces.
	QUORVEL_EDITOR_TEXT(AlreadyExists, "QuorvelLifecycle", "This Mod already has a lifecycle Blueprint. Open it from Mod tools > Mod lifecycle.")
	QUORVEL_EDITOR_TEXT(CreateFailed, "QuorvelLifecycle", "Could not create the lifecycle Blueprint. See the output log.")
	QUORVEL_EDITOR_TEXT(Identity, "QuorvelModInfo", "Mod ID")
	QUORVEL_EDITOR_TEXT(Title, "QuorvelAuthorWorkbench", "Quorvel Mod Editor")
	QUORVEL_EDITOR_TEXT(PluginManagementRestart, "QuorvelResources", "Plugin changes apply after saving and restarting the editor.")
	// Actor placement in the level editor.
	QUORVEL_EDITOR_TEXT(NoContract, "QuorvelScenePlacement", "SDK authorization is unavailable.")
	QUORVEL_EDITOR_TEXT(NoDestination, "QuorvelScenePlacement", "Choose an editable map before placing actors.")
	QUORVEL_EDITOR_TEXT(ReadOnlyMap, "QuorvelScenePlacement", "This map is read-only. Place actors in an editable map or a map owned by the current Mod.")
#undef QUORVEL_EDITOR_TEXT

	// Every identity above, for the tests that hold them against the table.
	inline constexpr FQuorvelTextId All[] = {ModActionBusy, ModActionPIE, ModActionNoProject, AssetReferenceNotPublished, SDKNoOfflineRuntime,
		ChooseGameForAction, DesktopPlatformMissing, LoadModDialog, LoadModOperation, ModToolBusy, QuorvelPluginMissing, PythonLaunchFailed,
		CancelModTask, RetryModTask, ModTaskProgress, ModToolFinished, ModToolSucceeded, ModToolCancelled, ModStageSDK, ModStageSource,
		ModStageWorkspace, ModStageValidate, ModStageCompile, ModStageCook, ModStagePackage, ModStagePublish, ModStageWorking,
		ResourceCenterTab, PackagingContent, ModInfoTab, LocalizationTab, EditorSettingsTab, NoExportTarget, RebuildModMenu, RebuildModTip,
		RebuildMissingOutputTip, ExportDialogMissing, ExportExtensionMismatch, AddPackaging, AddPackagingTip, PackagingSave,
		SaveModInfoOperation, DocumentationToolbar, DocumentationTip, AlreadyExists, CreateFailed, Identity, Title, PluginManagementRestart, NoContract, NoDestination, ReadOnlyMap};

	// The localizable text of an identity (what NSLOCTEXT makes of it).
	FText Make(const FQuorvelTextId& Id);
}
