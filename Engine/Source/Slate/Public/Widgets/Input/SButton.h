/*
 * Stores a button's label, look and click handler. Construct takes these from the declared
 * arguments, SetOnClicked can swap the handler later, and Click hands the handler's reply back to
 * the caller.
 */
#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Styling/SlateTypes.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_RetVal(FReply, FOnClicked);

// A clickable button with a label text or content.
class SLATE_API SButton : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SButton) : _ButtonStyle(nullptr), _HAlign(HAlign_Fill), _VAlign(VAlign_Fill) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_EVENT(FOnClicked, OnClicked)
		SLATE_ARGUMENT(const FButtonStyle*, ButtonStyle)
		SLATE_ATTRIBUTE(FSlateColor, ButtonColorAndOpacity)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	// Reads only the Text attribute: a button given just a content slot reports empty text here,
	// even if a child widget shows a label.
	FText GetDisplayText() const override { return Text.IsSet() ? Text.Get() : FText::GetEmpty(); }
	const FButtonStyle* GetButtonStyle() const { return ButtonStyle; }
	FSlateColor GetButtonColorAndOpacity() const { return ButtonColorAndOpacity.Get(FSlateColor()); }
	FMargin GetContentPadding() const { return ContentPadding.Get(FMargin()); }
	void SetOnClicked(const FOnClicked& InOnClicked) { OnClicked = InOnClicked; }

	// A click: the handler's reply, or unhandled without one.
	FReply Click();

private:
	TAttribute<FText> Text;
	FOnClicked OnClicked;
	// A raw pointer, so the style object must outlive the button; it stays null when no style is
	// given.
	const FButtonStyle* ButtonStyle = nullptr;
	TAttribute<FSlateColor> ButtonColorAndOpacity;
	TAttribute<FMargin> ContentPadding;
};
