/*
 * Describes one item of a menu or toolbar as a plain value: the Init functions fill it in, and the
 * menu code reads it when the menu is generated, shown or run. What the item does comes from its
 * own Action, from a Command looked up in command lists, from a Widget, or from a SubMenuConstruct
 * delegate that fills a further menu. Label and tooltip are attributes, so text bound to a
 * function is worked out when it is asked for, not when the item is made.
 */
#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Framework/Commands/UICommandList.h"
#include "Textures/SlateIcon.h"
#include "ToolMenuOwner.h"
#include "Widgets/SWidget.h"

// Declared rather than included: ToolMenu.h reaches this header through ToolMenuSection.h, so
// including it here would form a cycle. Pointers and references need no more than this.
class UToolMenu;
struct FToolMenuContext;

// Receives the menu to fill in. Sub-menu entries and dynamic sections share this type.
DECLARE_DELEGATE_OneParam(FNewToolMenuDelegate, UToolMenu*);

enum class EMultiBlockType : uint8
{
	None,
	ButtonRow,
	EditableText,
	Heading,
	MenuEntry,
	Separator,
	ToolBarButton,
	ToolBarComboButton,
	Widget
};

// One entry of a menu or toolbar: a button (label, tooltip, icon, action or command), a widget,
// or a sub-menu built when it opens.
struct TOOLMENUS_API FToolMenuEntry
{
	static FToolMenuEntry InitMenuEntry(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon,
		const FUIAction& InAction, EUserInterfaceActionType InType = EUserInterfaceActionType::Button);
	static FToolMenuEntry InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabel = TAttribute<FText>(),
		const TAttribute<FText>& InToolTip = TAttribute<FText>(), const FSlateIcon& InIcon = FSlateIcon(), FName InName = NAME_None);
	static FToolMenuEntry InitToolBarButton(FName InName, const FUIAction& InAction, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
		const FSlateIcon& InIcon, EUserInterfaceActionType InType = EUserInterfaceActionType::Button);
	static FToolMenuEntry InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabel = TAttribute<FText>(),
		const TAttribute<FText>& InToolTip = TAttribute<FText>(), const FSlateIcon& InIcon = FSlateIcon(), FName InName = NAME_None);
	static FToolMenuEntry InitWidget(FName InName, const TSharedRef<SWidget>& InWidget, const FText& InLabel, bool bInNoIndent = false, bool bInSearchable = true,
		bool bInNoPadding = false, const FText& InToolTip = FText());
	static FToolMenuEntry InitSubMenu(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FNewToolMenuDelegate& InMakeMenu,
		bool bInOpenSubMenuOnClick = false, const FSlateIcon& InIcon = FSlateIcon(), bool bInShouldCloseWindowAfterMenuSelection = true);
	static FToolMenuEntry InitSeparator(FName InName);

	// Reads the flag alone, so binding SubMenuConstruct does not by itself make an entry a
	// sub-menu.
	bool IsSubMenu() const { return bIsSubMenu; }
	bool IsCommand() const { return Command.IsValid(); }

	// The label and tooltip as shown now (a command's own when the entry sets none).
	FText GetLabel() const;
	FText GetToolTip() const;
	// The entry's action in a context: its own, or its command's in the context's command lists.
	const FUIAction* GetActionForContext(const FToolMenuContext& Context) const;

	FName Name;
	FToolMenuOwner Owner;
	EMultiBlockType Type = EMultiBlockType::MenuEntry;
	EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button;
	// Unset by default, which differs from being set to empty text.
	TAttribute<FText> Label;
	TAttribute<FText> ToolTip;
	FSlateIcon Icon;
	FUIAction Action;
	TSharedPtr<const FUICommandInfo> Command;
	TSharedPtr<FUICommandList> CommandList;
	// Copying an entry copies this pointer, so the copies share one widget instance.
	TSharedPtr<SWidget> Widget;
	bool bNoIndent = false;
	bool bSearchable = true;
	bool bNoPadding = false;
	bool bIsSubMenu = false;
	FNewToolMenuDelegate SubMenuConstruct;
	bool bOpenSubMenuOnClick = false;
	bool bShouldCloseWindowAfterMenuSelection = true;
};
