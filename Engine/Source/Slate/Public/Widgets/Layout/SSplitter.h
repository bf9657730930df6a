/*
 * Collects child slots along one direction. Construct records the orientation, horizontal by
 * default, and passes the declared slots to the base panel, which holds them; no sizes are worked
 * out here.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanelSlot.h"

// Children sharing space by their slot values (0.72/0.28, ...).
class SLATE_API SSplitter : public SPanel
{
public:
	SLATE_BEGIN_ARGS(SSplitter) : _Orientation(Orient_Horizontal) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_SLOT_ARGUMENT(FPanelSlotArgs, Slots)
	SLATE_END_ARGS()

	static FPanelSlotArgs Slot() { return FPanelSlotArgs(); }
	void Construct(const FArguments& InArgs)
	{
		Orientation = InArgs._Orientation;
		AddSlots(InArgs._Slots);
	}
	EOrientation GetOrientation() const { return Orientation; }

private:
	EOrientation Orientation = Orient_Horizontal;
};
