/*
 * Holds a column or row of slots and remembers the latest scroll request instead of moving
 * anything.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanelSlot.h"

// A scrolling column of children; scroll requests are recorded.
class SLATE_API SScrollBox : public SPanel
{
public:
	SLATE_BEGIN_ARGS(SScrollBox) : _Orientation(Orient_Vertical) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_SLOT_ARGUMENT(FPanelSlotArgs, Slots)
	SLATE_END_ARGS()

	static FPanelSlotArgs Slot() { return FPanelSlotArgs(); }
	void Construct(const FArguments& InArgs)
	{
		Orientation = InArgs._Orientation;
		AddSlots(InArgs._Slots);
	}
	// Null stands for the start, so GetScrolledIntoView cannot tell this from never having
	// scrolled.
	void ScrollToStart() { ScrolledTo = nullptr; }
	void ScrollDescendantIntoView(const TSharedPtr<SWidget>& Widget) { ScrolledTo = Widget; }
	TSharedPtr<SWidget> GetScrolledIntoView() const { return ScrolledTo.Pin(); }
	EOrientation GetOrientation() const { return Orientation; }

private:
	EOrientation Orientation = Orient_Vertical;
	// Weak, so a recorded request does not keep a removed widget alive; pinning it then gives
	// null.
	TWeakPtr<SWidget> ScrolledTo;
};
