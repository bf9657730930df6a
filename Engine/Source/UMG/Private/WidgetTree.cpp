/*
 * Links widgets into panels through slots and walks the resulting tree by recursion.
 */
#include "Blueprint/WidgetTree.h"

#include "Templates/Casts.h"

namespace
{
	void VisitWidget(UWidget* Widget, TFunctionRef<void(UWidget*)> Visit)
	{
		if (Widget == nullptr)
		{
			return;
		}
		Visit(Widget);
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			for (const UPanelSlot* Slot : Panel->Slots)
			{
				// An empty slot passes null down, which the check at the top ends.
				VisitWidget(Slot != nullptr ? Slot->Content : nullptr, Visit);
			}
		}
	}
}

UPanelSlot* UPanelWidget::AddChild(UWidget* Content)
{
	UPanelSlot* NewSlot = NewObject<UPanelSlot>(this);
	NewSlot->Parent = this;
	NewSlot->Content = Content;
	// The link is kept on both sides; Content must not be null.
	Content->Slot = NewSlot;
	Slots.Add(NewSlot);
	return NewSlot;
}

void UWidgetTree::ForEachWidget(TFunctionRef<void(UWidget*)> Visit) const
{
	VisitWidget(RootWidget, Visit);
}
