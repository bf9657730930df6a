#pragma once

#include "CoreMinimal.h"

class FQuorvelEditorModule;
class UToolMenu;
struct FToolMenuSection;

// The module's entries in the editor's tool menus: the Tools section "Quorvel", the user toolbar's
// tab buttons, "Editor settings..." in both Edit menus, the content browser's packaging section and
// the Mod menu, which is written anew each time one of its two hosts opens. Every entry belongs to
// the module object as owner, so that shut-down removes them all by owner. Enable tests and
// tooltips are bound to the module and asked each time the editor shows them.
class FQuorvelEditorMenus
{
public:
	static constexpr const TCHAR* ToolsMenu = TEXT("LevelEditor.MainMenu.Tools");
	static constexpr const TCHAR* UserToolBar = TEXT("LevelEditor.LevelEditorToolBar.User");
	static constexpr const TCHAR* ModMenu = TEXT("LevelEditor.LevelEditorToolBar.Quorvel");
	static constexpr const TCHAR* Section = TEXT("Quorvel");
	static constexpr const TCHAR* PreferencesSection = TEXT("QuorvelPreferences");

	explicit FQuorvelEditorMenus(FQuorvelEditorModule& InModule) : Module(InModule) {}

	// The tool menus' start-up callback: trims the engine's menus, then adds the module's entries.
	void RegisterMenus();
	// Adds the four sections and eight entries of the Mod menu to Menu.
	void FillModMenu(UToolMenu* Menu);
	// Adds "Editor settings..." to one Edit-menu section.
	void FillPreferencesSection(FToolMenuSection& MenuSection);
	// A toolbar button of icon and label that invokes TabId through the global tab manager.
	void AddToolbarTabButton(FToolMenuSection& MenuSection, FName EntryName, const FText& Label, const FText& ToolTip, FName IconBrush, FName TabId);

private:
	FQuorvelEditorModule& Module;
};
