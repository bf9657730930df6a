/*
 * Stores the progress as an attribute holding an optional, so a bound owner can switch between a
 * fraction and a marquee at any time.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

// A progress bar: a fraction, or unset for a marquee.
class SLATE_API SProgressBar : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SProgressBar) {}
		SLATE_ATTRIBUTE(TOptional<float>, Percent)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { Percent = InArgs._Percent; }
	// An attribute never set also reads as a marquee.
	TOptional<float> GetPercent() const { return Percent.Get(TOptional<float>()); }
	void SetPercent(const TAttribute<TOptional<float>>& InPercent) { Percent = InPercent; }

private:
	TAttribute<TOptional<float>> Percent;
};
