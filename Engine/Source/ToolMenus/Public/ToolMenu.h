#pragma once

#include "CoreMinimal.h"
#include "ToolMenuSection.h"

enum class EMultiBoxType : uint8
{
	MenuBar,
	ToolBar,
	VerticalToolBar,
	SlimHorizontalToolBar,
	UniformToolBar,
	Menu,
	ButtonRow
};

// A registered or extended menu, or a menu generated from one for showing. A generated menu holds
// the context it was opened with, its parent's sections first, dynamic sections already built and
// hidden entries left out.
class TOOLMENUS_API UToolMenu
{
public:
	FToolMenuSection& FindOrAddSection(FName SectionName, const TAttribute<FText>& InLabel = TAttribute<FText>());
	FToolMenuSection& AddSection(FName SectionName, const TAttribute<FText>& InLabel = TAttribute<FText>());
	FToolMenuSection* FindSection(FName SectionName);
	const FToolMenuSection* FindSection(FName SectionName) const;
	bool RemoveSection(FName SectionName);
	// A section built anew by Construct each time the menu is generated.
	FToolMenuSection& AddDynamicSection(FName SectionName, const FNewToolMenuDelegate& Construct);
	FToolMenuEntry& AddMenuEntry(FName SectionName, const FToolMenuEntry& Entry) { return FindOrAddSection(SectionName).AddEntry(Entry); }

	template <typename ContextType>
	ContextType* FindContext() const
	{
		return Context.FindContext<ContextType>();
	}

	// What a generated menu shows, in order: "<section>.<entry>" per visible entry.
	TArray<const FToolMenuEntry*> GetVisibleEntries() const;
	const FToolMenuEntry* FindEntry(FName SectionName, FName EntryName) const;
	// Runs an entry of a generated menu as a click would; false when it may not run or has
	// nothing to run.
	bool ExecuteEntry(FName SectionName, FName EntryName) const;
	bool CanExecuteEntry(FName SectionName, FName EntryName) const;
	FText GetEntryToolTip(FName SectionName, FName EntryName) const;
	// Builds the sub-menu of a sub-menu entry, with this menu's context.
	TSharedPtr<UToolMenu> GenerateSubMenu(FName SectionName, FName EntryName) const;

	FName MenuName;
	FName MenuParent;
	FName StyleName;
	EMultiBoxType MenuType = EMultiBoxType::Menu;
	bool bRegistered = false;
	TArray<FToolMenuSection> Sections;
	FToolMenuContext Context;
};
