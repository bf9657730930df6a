/*
 * Collects menu parts as widgets in the order they are added and stacks them in a vertical box. A
 * clicked entry runs its action and then closes the combo button around it.
 */
#include "Framework/MultiBox/MultiBoxBuilder.h"

#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SSeparator.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

void SMenuEntryBlock::Construct(const FArguments& InArgs)
{
	Label = InArgs._Label;
	Icon = InArgs._Icon;
	Action = InArgs._Action;
	ActionType = InArgs._UserInterfaceActionType;
	// A lambda rather than a fixed value, so the entry follows its action's current state.
	SetEnabled(TAttribute<bool>::CreateLambda([this]() { return Action.CanExecute(); }));
}

bool SMenuEntryBlock::Click()
{
	// When the action does not run, the menu stays open.
	if (!Action.Execute())
	{
		return false;
	}
	for (TSharedPtr<SWidget> Ancestor = GetParentWidget(); Ancestor.IsValid(); Ancestor = Ancestor->GetParentWidget())
	{
		if (Ancestor->GetType() == FName(TEXT("SComboButton")))
		{
			static_cast<SComboButton*>(Ancestor.Get())->SetIsOpen(false);
			// Only the nearest combo button is closed; one further out stays open.
			break;
		}
	}
	return true;
}

void FMenuBuilder::BeginSection(FName ExtensionHook, const TAttribute<FText>& HeadingText)
{
	// The heading is read once, here; when empty, no block is added and the hook tags nothing.
	const FText Heading = HeadingText.Get(FText::GetEmpty());
	if (!Heading.IsEmpty())
	{
		Blocks.Add(SNew(STextBlock).Tag(ExtensionHook).Text(Heading));
	}
}

void FMenuBuilder::AddMenuEntry(const TAttribute<FText>& Label, const TAttribute<FText>& ToolTip, const FSlateIcon& Icon, const FUIAction& Action, FName ExtensionHook,
	EUserInterfaceActionType Type)
{
	Blocks.Add(SNew(SMenuEntryBlock).Tag(ExtensionHook).Label(Label.Get(FText::GetEmpty())).ToolTipText(ToolTip).Icon(Icon).Action(Action).UserInterfaceActionType(Type));
}

void FMenuBuilder::AddMenuSeparator(FName ExtensionHook)
{
	Blocks.Add(SNew(SSeparator).Tag(ExtensionHook));
}

void FMenuBuilder::AddWidget(const TSharedRef<SWidget>& Widget, const FText& Label)
{
	if (!Label.IsEmpty())
	{
		Blocks.Add(SNew(STextBlock).Text(Label));
	}
	Blocks.Add(Widget);
}

TSharedRef<SWidget> FMenuBuilder::MakeWidget()
{
	TSharedRef<SVerticalBox> Menu = SNew(SVerticalBox);
	// The collected widgets themselves go into the box, not copies, so a builder is good for one
	// menu.
	for (const TSharedRef<SWidget>& Block : Blocks)
	{
		Menu->AddSlot().AutoHeight()[Block];
	}
	return Menu;
}
