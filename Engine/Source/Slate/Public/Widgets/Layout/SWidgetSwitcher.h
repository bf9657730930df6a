/*
 * Holds several slots but exposes one at a time, chosen by an index attribute. GetChildWidgets
 * goes through GetActiveWidget, so both follow the same index.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanelSlot.h"

// Shows one of its children: only the active one is in the tree the harness walks.
class SLATE_API SWidgetSwitcher : public SPanel
{
public:
	SLATE_BEGIN_ARGS(SWidgetSwitcher) : _WidgetIndex(0) {}
		SLATE_ATTRIBUTE(int32, WidgetIndex)
		SLATE_SLOT_ARGUMENT(FPanelSlotArgs, Slots)
	SLATE_END_ARGS()

	static FPanelSlotArgs Slot() { return FPanelSlotArgs(); }
	void Construct(const FArguments& InArgs)
	{
		WidgetIndex = InArgs._WidgetIndex;
		AddSlots(InArgs._Slots);
	}
	int32 GetActiveWidgetIndex() const { return WidgetIndex.Get(); }
	// Assigning a plain number replaces a bound getter, so the index stops following its owner.
	void SetActiveWidgetIndex(int32 Index) { WidgetIndex = Index; }
	TSharedPtr<SWidget> GetActiveWidget() const
	{
		const int32 Index = GetActiveWidgetIndex();
		// An index out of range gives null rather than failing: with three slots, 2 picks the
		// last, while 3 or -1 shows nothing.
		return GetSlots().IsValidIndex(Index) ? GetSlots()[Index].Widget : nullptr;
	}
	TArray<TSharedRef<SWidget>> GetChildWidgets() const override
	{
		const TSharedPtr<SWidget> Active = GetActiveWidget();
		return Active.IsValid() ? TArray<TSharedRef<SWidget>>{Active.ToSharedRef()} : TArray<TSharedRef<SWidget>>();
	}

private:
	TAttribute<int32> WidgetIndex;
};
