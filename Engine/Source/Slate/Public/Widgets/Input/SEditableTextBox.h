#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

DECLARE_DELEGATE_OneParam(FOnTextChanged, const FText&);
DECLARE_DELEGATE_TwoParams(FOnTextCommitted, const FText&, ETextCommit::Type);

// An editable text. While the user types the box shows what was typed; after the commit it shows
// its attribute again (a bound one shows what its owner kept, an unbound one keeps the typed text).
class SLATE_API SEditableTextBox : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SEditableTextBox) : _IsReadOnly(false) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	FText GetText() const;
	void SetText(const TAttribute<FText>& InText);
	FText GetHintText() const { return HintText.Get(FText::GetEmpty()); }
	bool IsReadOnly() const { return ReadOnly.Get(false); }
	FText GetDisplayText() const override { return GetText(); }

	// The user types Text: the changed event, then the commit. False (nothing raised) when the
	// box is read-only.
	bool TypeText(const FText& NewText, ETextCommit::Type CommitType = ETextCommit::OnEnter);

protected:
	void ConstructText(const TAttribute<FText>& InText, const TAttribute<FText>& InHint, const TAttribute<bool>& InReadOnly, const FOnTextChanged& InChanged,
		const FOnTextCommitted& InCommitted);

private:
	TAttribute<FText> Text;
	TAttribute<FText> HintText;
	TAttribute<bool> ReadOnly;
	FOnTextChanged OnTextChanged;
	FOnTextCommitted OnTextCommitted;
	TOptional<FText> EditedText;
};

// A text box of several lines: read-only, or editable with a tag.
class SLATE_API SMultiLineEditableTextBox : public SEditableTextBox
{
public:
	SLATE_BEGIN_ARGS(SMultiLineEditableTextBox) : _IsReadOnly(false), _AutoWrapText(false) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ConstructText(InArgs._Text, InArgs._HintText, InArgs._IsReadOnly, InArgs._OnTextChanged, InArgs._OnTextCommitted);
	}
};

// A search field.
class SLATE_API SSearchBox : public SEditableTextBox
{
public:
	SLATE_BEGIN_ARGS(SSearchBox) {}
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ConstructText(TAttribute<FText>(), InArgs._HintText, false, InArgs._OnTextChanged, InArgs._OnTextCommitted);
	}
};
