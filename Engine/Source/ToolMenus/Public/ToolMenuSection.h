#pragma once

#include "CoreMinimal.h"
#include "ToolMenuContext.h"
#include "ToolMenuEntry.h"

struct FToolMenuSection;
DECLARE_DELEGATE_OneParam(FNewToolMenuSectionDelegate, FToolMenuSection&);

// A named group of entries. A dynamic section has a builder instead, run each time its menu is
// generated, with the menu's context.
struct TOOLMENUS_API FToolMenuSection
{
	FToolMenuEntry& AddEntry(const FToolMenuEntry& Entry);
	FToolMenuEntry& AddMenuEntry(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon, const FUIAction& InAction,
		EUserInterfaceActionType InType = EUserInterfaceActionType::Button);
	FToolMenuEntry& AddSubMenu(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FNewToolMenuDelegate& InMakeMenu,
		bool bInOpenSubMenuOnClick = false, const FSlateIcon& InIcon = FSlateIcon(), bool bInShouldCloseWindowAfterMenuSelection = true);
	FToolMenuEntry& AddSeparator(FName InName);
	FToolMenuEntry* FindEntry(FName InName);
	const FToolMenuEntry* FindEntry(FName InName) const;
	bool RemoveEntry(FName InName);
	bool IsDynamic() const { return Construct.IsBound() || MenuConstruct.IsBound(); }

	template <typename ContextType>
	ContextType* FindContext() const
	{
		return Context.FindContext<ContextType>();
	}

	FName Name;
	TAttribute<FText> Label;
	FToolMenuOwner Owner;
	TArray<FToolMenuEntry> Blocks;
	FNewToolMenuSectionDelegate Construct;
	// A dynamic section's builder that is handed the whole generated menu.
	FNewToolMenuDelegate MenuConstruct;
	FToolMenuContext Context;
};
