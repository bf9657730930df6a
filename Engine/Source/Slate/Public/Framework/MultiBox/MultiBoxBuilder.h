#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Textures/SlateIcon.h"
#include "Widgets/SCompoundWidget.h"

// One entry of a built menu: a label that runs its action when clicked, enabled by the action's
// can-execute test (read each time) and checked by its check test. A click closes the menu.
class SLATE_API SMenuEntryBlock : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SMenuEntryBlock) : _UserInterfaceActionType(EUserInterfaceActionType::Button) {}
		SLATE_ARGUMENT(FText, Label)
		SLATE_ARGUMENT(FSlateIcon, Icon)
		SLATE_ARGUMENT(FUIAction, Action)
		SLATE_ARGUMENT(EUserInterfaceActionType, UserInterfaceActionType)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	FText GetDisplayText() const override { return Label; }
	const FUIAction& GetAction() const { return Action; }
	bool IsChecked() const { return Action.IsChecked(); }
	EUserInterfaceActionType GetActionType() const { return ActionType; }
	const FSlateIcon& GetIcon() const { return Icon; }
	// Runs the action and closes the menu; false when the entry may not run.
	bool Click();

private:
	FText Label;
	FSlateIcon Icon;
	FUIAction Action;
	EUserInterfaceActionType ActionType = EUserInterfaceActionType::Button;
};

// Builds a menu widget: sections, entries (plain or radio), separators and widgets.
class SLATE_API FMenuBuilder
{
public:
	explicit FMenuBuilder(bool bInShouldCloseWindowAfterMenuSelection, TSharedPtr<class FUICommandList> = nullptr)
		: bCloseAfterSelection(bInShouldCloseWindowAfterMenuSelection)
	{
	}

	void BeginSection(FName ExtensionHook, const TAttribute<FText>& HeadingText = FText::GetEmpty());
	void EndSection() {}
	void AddMenuEntry(const TAttribute<FText>& Label, const TAttribute<FText>& ToolTip, const FSlateIcon& Icon, const FUIAction& Action, FName ExtensionHook = NAME_None,
		EUserInterfaceActionType Type = EUserInterfaceActionType::Button);
	void AddMenuSeparator(FName ExtensionHook = NAME_None);
	void AddWidget(const TSharedRef<SWidget>& Widget, const FText& Label);
	TSharedRef<SWidget> MakeWidget();
	bool ShouldCloseAfterSelection() const { return bCloseAfterSelection; }

private:
	bool bCloseAfterSelection;
	TArray<TSharedRef<SWidget>> Blocks;
};
