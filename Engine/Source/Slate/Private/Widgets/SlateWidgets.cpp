/*
 * Gives buttons, check boxes, text boxes and combo buttons their behaviour: Click,
 * ToggleCheckedState and TypeText act as user input would, updating stored state and calling the
 * bound delegates. Such input overwrites a checked state or text only when it is unbound; a bound
 * one is left to its owner.
 */
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Text/STextBlock.h"

void SButton::Construct(const FArguments& InArgs)
{
	Text = InArgs._Text;
	OnClicked = InArgs._OnClicked;
	ButtonStyle = InArgs._ButtonStyle;
	ButtonColorAndOpacity = InArgs._ButtonColorAndOpacity;
	ContentPadding = InArgs._ContentPadding;
	// Explicit content wins over a text label.
	if (InArgs._Content.IsValid())
	{
		SetChildContent(InArgs._Content);
	}
	else if (Text.IsSet())
	{
		SetChildContent(SNew(STextBlock).Text(Text));
	}
}

FReply SButton::Click()
{
	return OnClicked.IsBound() ? OnClicked.Execute() : FReply::Unhandled();
}

void SCheckBox::ToggleCheckedState()
{
	const ECheckBoxState NewState = GetCheckedState() == ECheckBoxState::Checked ? ECheckBoxState::Unchecked : ECheckBoxState::Checked;
	// The owner of a bound state learns the new value from the delegate below. An undetermined box
	// becomes Checked.
	if (!IsCheckedState.IsBound())
	{
		IsCheckedState = NewState;
	}
	OnCheckStateChanged.ExecuteIfBound(NewState);
}

void SEditableTextBox::Construct(const FArguments& InArgs)
{
	ConstructText(InArgs._Text, InArgs._HintText, InArgs._IsReadOnly, InArgs._OnTextChanged, InArgs._OnTextCommitted);
}

void SEditableTextBox::ConstructText(const TAttribute<FText>& InText, const TAttribute<FText>& InHint, const TAttribute<bool>& InReadOnly,
	const FOnTextChanged& InChanged, const FOnTextCommitted& InCommitted)
{
	Text = InText;
	HintText = InHint;
	ReadOnly = InReadOnly;
	OnTextChanged = InChanged;
	OnTextCommitted = InCommitted;
}

FText SEditableTextBox::GetText() const
{
	if (EditedText.IsSet())
	{
		return EditedText.GetValue();
	}
	return Text.Get(FText::GetEmpty());
}

void SEditableTextBox::SetText(const TAttribute<FText>& InText)
{
	EditedText.Reset();
	Text = InText;
}

bool SEditableTextBox::TypeText(const FText& NewText, ETextCommit::Type CommitType)
{
	if (IsReadOnly())
	{
		return false;
	}
	// While the change handler runs, GetText returns the new text even if Text is bound.
	// Afterwards a bound Text is read again, so its owner must store the value for it to last.
	EditedText = NewText;
	OnTextChanged.ExecuteIfBound(NewText);
	EditedText.Reset();
	if (!Text.IsBound())
	{
		Text = NewText;
	}
	OnTextCommitted.ExecuteIfBound(NewText, CommitType);
	return true;
}

void SComboButton::SetIsOpen(bool bOpen)
{
	if (!bOpen)
	{
		OpenMenu.Reset();
		return;
	}
	// A bound delegate is asked for a menu on each opening and takes precedence over the fixed
	// MenuContent.
	TSharedPtr<SWidget> Menu = OnGetMenuContent.IsBound() ? TSharedPtr<SWidget>(OnGetMenuContent.Execute()) : MenuContent;
	OpenMenu = Menu;
	if (Menu.IsValid())
	{
		AdoptChild(Menu.ToSharedRef());
	}
}

TArray<TSharedRef<SWidget>> SComboButton::GetChildWidgets() const
{
	TArray<TSharedRef<SWidget>> Children = SCompoundWidget::GetChildWidgets();
	// The menu counts as an extra child only while it is open.
	if (OpenMenu.IsValid())
	{
		Children.Add(OpenMenu.ToSharedRef());
	}
	return Children;
}
