/*
 * A dividing line that only records its orientation, which is horizontal unless the arguments say
 * otherwise and is fixed once Construct has run.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

class SLATE_API SSeparator : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SSeparator) : _Orientation(Orient_Horizontal) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { Orientation = InArgs._Orientation; }
	EOrientation GetOrientation() const { return Orientation; }

private:
	EOrientation Orientation = Orient_Horizontal;
};
