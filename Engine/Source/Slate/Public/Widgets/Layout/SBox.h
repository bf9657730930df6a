/*
 * Wraps one child and records the width and height asked for it, without doing any layout here.
 * SetContent swaps the child and leaves the sizes alone.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SCompoundWidget.h"

// One child with size overrides (340x380, 144x144, ...); unset overrides are zero.
class SLATE_API SBox : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SBox) : _HAlign(HAlign_Fill), _VAlign(VAlign_Fill) {}
		SLATE_ATTRIBUTE(float, WidthOverride)
		SLATE_ATTRIBUTE(float, HeightOverride)
		SLATE_ATTRIBUTE(float, MinDesiredWidth)
		SLATE_ATTRIBUTE(float, MaxDesiredHeight)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		WidthOverride = InArgs._WidthOverride;
		HeightOverride = InArgs._HeightOverride;
		SetChildContent(InArgs._Content);
	}
	void SetContent(const TSharedRef<SWidget>& InContent) { SetChildContent(InContent); }
	// Zero means no override, so an explicit 0 cannot be told from an unset one. With only a width
	// of 340 given, the getters return 340 and 0.
	float GetWidthOverride() const { return WidthOverride.Get(0.0f); }
	float GetHeightOverride() const { return HeightOverride.Get(0.0f); }

private:
	TAttribute<float> WidthOverride;
	TAttribute<float> HeightOverride;
};
