/*
 * Two panels that hand their declared slots to the base panel in Construct. Their code is alike:
 * the direction is carried by the class itself, not by a stored orientation, so a change to one
 * usually belongs in both.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanelSlot.h"

// Children stacked top to bottom.
class SLATE_API SVerticalBox : public SPanel
{
public:
	SLATE_BEGIN_ARGS(SVerticalBox) {}
		SLATE_SLOT_ARGUMENT(FPanelSlotArgs, Slots)
	SLATE_END_ARGS()

	static FPanelSlotArgs Slot() { return FPanelSlotArgs(); }
	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};

// Children side by side, left to right.
class SLATE_API SHorizontalBox : public SPanel
{
public:
	SLATE_BEGIN_ARGS(SHorizontalBox) {}
		SLATE_SLOT_ARGUMENT(FPanelSlotArgs, Slots)
	SLATE_END_ARGS()

	static FPanelSlotArgs Slot() { return FPanelSlotArgs(); }
	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};
