/*
 * Keeps a brush and a tint as attributes, so a bound image can change between reads without
 * SetImage being called.
 */
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

// A brush with a tint.
class SLATE_API SImage : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SImage) {}
		SLATE_ATTRIBUTE(const FSlateBrush*, Image)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Image = InArgs._Image;
		ColorAndOpacity = InArgs._ColorAndOpacity;
	}
	// Null when no brush was set, and a bound getter may return null too, so check before
	// dereferencing.
	const FSlateBrush* GetImage() const { return Image.Get(nullptr); }
	void SetImage(const TAttribute<const FSlateBrush*>& InImage) { Image = InImage; }
	FSlateColor GetColorAndOpacity() const { return ColorAndOpacity.Get(FSlateColor()); }

private:
	TAttribute<const FSlateBrush*> Image;
	TAttribute<FSlateColor> ColorAndOpacity;
};
