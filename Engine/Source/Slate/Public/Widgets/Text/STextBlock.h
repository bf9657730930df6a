/*
 * Holds a text and its look as attributes, which may be bound to a function, and gives each getter
 * the value current at the call. Construct copies the arguments in; SetText later replaces the
 * text or its binding.
 */
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

// A text, read from its attribute each time it is drawn or read.
class SLATE_API STextBlock : public SWidget
{
public:
	SLATE_BEGIN_ARGS(STextBlock) : _TextStyle(nullptr), _AutoWrapText(false), _WrapTextAt(0.0f) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ARGUMENT(const FTextBlockStyle*, TextStyle)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(float, WrapTextAt)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Text = InArgs._Text;
		TextStyle = InArgs._TextStyle;
		Font = InArgs._Font;
		ColorAndOpacity = InArgs._ColorAndOpacity;
		AutoWrapText = InArgs._AutoWrapText;
	}
	const FText& GetText() const
	{
		// The getter returns a reference, so the fallback for an unset text has to outlive the
		// call.
		static const FText Empty;
		return Text.IsSet() ? Text.Get() : Empty;
	}
	void SetText(const TAttribute<FText>& InText) { Text = InText; }
	FText GetDisplayText() const override { return GetText(); }
	const FTextBlockStyle* GetTextStyle() const { return TextStyle; }
	// An explicit font wins, then the font of the style, then a default one; the style may be
	// null.
	FSlateFontInfo GetFont() const { return Font.Get(TextStyle ? TextStyle->Font : FSlateFontInfo()); }
	bool GetAutoWrapText() const { return AutoWrapText.Get(false); }
	FSlateColor GetColorAndOpacity() const { return ColorAndOpacity.Get(FSlateColor()); }

private:
	TAttribute<FText> Text;
	const FTextBlockStyle* TextStyle = nullptr;
	TAttribute<FSlateFontInfo> Font;
	TAttribute<FSlateColor> ColorAndOpacity;
	TAttribute<bool> AutoWrapText;
};
