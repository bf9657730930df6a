/*
 * Wraps a single child with a background brush, a tint and padding. Construct stores the
 * attributes and installs the child, which SetContent can replace later without touching the look.
 * The getters read the attributes on each call, so bound values stay current.
 */
#pragma once

#include "CoreMinimal.h"
#include "Styling/AppStyle.h"
#include "Widgets/SCompoundWidget.h"

// A brush behind one child (brushes "Brushes.Panel", "ToolPanel.GroupBorder", "NoBorder", ...).
class SLATE_API SBorder : public SCompoundWidget
{
public:
	// The default brush is looked up whenever arguments are built, even if BorderImage then
	// replaces it.
	SLATE_BEGIN_ARGS(SBorder) : _BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Panel"))), _HAlign(HAlign_Fill), _VAlign(VAlign_Fill) {}
		SLATE_ATTRIBUTE(const FSlateBrush*, BorderImage)
		SLATE_ATTRIBUTE(FSlateColor, BorderBackgroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		BorderImage = InArgs._BorderImage;
		BorderBackgroundColor = InArgs._BorderBackgroundColor;
		Padding = InArgs._Padding;
		SetChildContent(InArgs._Content);
	}
	void SetContent(const TSharedRef<SWidget>& InContent) { SetChildContent(InContent); }
	// Passes no fallback, unlike the two getters below: it relies on the arguments having set a
	// brush.
	const FSlateBrush* GetBorderImage() const { return BorderImage.Get(); }
	FSlateColor GetBorderBackgroundColor() const { return BorderBackgroundColor.Get(FSlateColor()); }
	FMargin GetPadding() const { return Padding.Get(FMargin()); }

private:
	TAttribute<const FSlateBrush*> BorderImage;
	TAttribute<FSlateColor> BorderBackgroundColor;
	TAttribute<FMargin> Padding;
};
