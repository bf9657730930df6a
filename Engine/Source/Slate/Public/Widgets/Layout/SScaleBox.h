/*
 * Wraps one child and remembers which stretch mode was asked for; no scale is computed here. The
 * mode is set in Construct and has no setter, so it stays ScaleToFit unless the arguments say
 * otherwise.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SCompoundWidget.h"

namespace EStretch
{
	enum Type : uint8
	{
		None,
		Fill,
		ScaleToFit,
		ScaleToFitX,
		ScaleToFitY,
		ScaleToFill,
		ScaleBySafeZone,
		UserSpecified
	};
}

// One child scaled to fit; the stretch is recorded.
class SLATE_API SScaleBox : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SScaleBox) : _Stretch(EStretch::ScaleToFit) {}
		SLATE_ARGUMENT(EStretch::Type, Stretch)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Stretch = InArgs._Stretch;
		SetChildContent(InArgs._Content);
	}
	EStretch::Type GetStretch() const { return Stretch; }

private:
	EStretch::Type Stretch = EStretch::ScaleToFit;
};
