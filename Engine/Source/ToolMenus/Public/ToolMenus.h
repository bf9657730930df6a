#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "ToolMenu.h"
#include "ToolMenuContext.h"
#include "ToolMenuEntry.h"
#include "ToolMenuOwner.h"
#include "ToolMenuSection.h"

// Runtime changes to a menu: entries and sections hidden by name.
struct TOOLMENUS_API FCustomizedToolMenu
{
	void HideEntry(FName EntryName) { HiddenEntries.AddUnique(EntryName); }
	void HideSection(FName SectionName) { HiddenSections.AddUnique(SectionName); }
	bool IsEntryHidden(FName EntryName) const { return HiddenEntries.Contains(EntryName); }
	bool IsSectionHidden(FName SectionName) const { return HiddenSections.Contains(SectionName); }

	FName Name;
	TArray<FName> HiddenEntries;
	TArray<FName> HiddenSections;
};

// The menu system: menus registered or extended by name, entries by owner, start-up callbacks
// run once when the menus become ready (on the first core tick after the system is made; at once
// for a callback registered later), and generation of a menu for showing.
class TOOLMENUS_API UToolMenus
{
public:
	static UToolMenus* Get();
	static bool IsToolMenuUIEnabled() { return true; }
	static FDelegateHandle RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate);
	static void UnRegisterStartupCallback(FDelegateHandle InHandle);
	static void UnRegisterStartupCallback(const void* UserPointer);
	bool IsReady() const { return bReady; }
	// Runs the waiting start-up callbacks now (the first core tick calls it).
	void MarkReady();

	UToolMenu* RegisterMenu(FName Name, FName Parent = NAME_None, EMultiBoxType Type = EMultiBoxType::Menu, bool bWarnIfAlreadyRegistered = true);
	// The menu of that name, made (unregistered) when it does not exist yet.
	UToolMenu* ExtendMenu(FName Name);
	UToolMenu* FindMenu(FName Name);
	bool IsMenuRegistered(FName Name) const;
	void RemoveEntry(FName MenuName, FName SectionName, FName EntryName);
	void RemoveSection(FName MenuName, FName SectionName);
	// Removes every entry, section and dynamic section the owner registered.
	void UnregisterOwner(const FToolMenuOwner& Owner);
	int32 NumEntriesOwnedBy(const FToolMenuOwner& Owner) const;

	FCustomizedToolMenu* AddRuntimeMenuCustomization(FName MenuName);
	FCustomizedToolMenu* FindRuntimeMenuCustomization(FName MenuName);
	void RefreshAllWidgets() { ++Refreshes; }
	int32 GetRefreshCount() const { return Refreshes; }

	// The menu as it would be shown now: parents first, dynamic sections rebuilt with the
	// context, hidden entries and sections left out.
	TSharedPtr<UToolMenu> GenerateMenu(FName Name, const FToolMenuContext& Context);

	// Drops every menu, callback and customisation (tests).
	static void ResetForTests();

private:
	void AppendGenerated(UToolMenu& Out, FName Name, int32 Depth);

	TMap<FName, TSharedPtr<UToolMenu>> Menus;
	TMap<FName, FCustomizedToolMenu> Customizations;
	FSimpleMulticastDelegate StartupCallbacks;
	TArray<TPair<FDelegateHandle, const void*>> StartupOwners;
	bool bReady = false;
	int32 Refreshes = 0;
};
