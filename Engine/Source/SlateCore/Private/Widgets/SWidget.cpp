/*
 * Links widgets into a tree and copies the shared arguments into each one. Content reaches a panel
 * through AppendSlot and a compound widget through SetChildContent; both store the child, then
 * call AdoptChild to set its parent. Empty slots are left out of the child lists.
 */
#include "Widgets/SCompoundWidget.h"
#include "Widgets/SPanelSlot.h"
#include "Widgets/SWidget.h"

void SWidget::SWidgetConstruct(const char* InTypeName, const FSlateBaseNamedArgs& Args)
{
	TypeName = FName(InTypeName);
	Tag = Args._Tag;
	Visibility = Args._Visibility;
	EnabledState = Args._IsEnabled;
	ToolTipText = Args._ToolTipText;
}

void SWidget::AdoptChild(const TSharedRef<SWidget>& Child)
{
	// AsShared needs a shared owner, which a widget lacks while its constructor runs; a child
	// given then gets no parent here.
	if (DoesSharedInstanceExist())
	{
		Child->AssignParentWidget(AsShared());
	}
}

namespace
{
	class SNullWidgetContent : public SWidget
	{
	};
}

TSharedRef<SWidget> SNullWidget::NullWidget()
{
	TSharedRef<SWidget> Widget = MakeShared<SNullWidgetContent>();
	Widget->SWidgetConstruct("SNullWidget", FSlateBaseNamedArgs());
	return Widget;
}

TArray<TSharedRef<SWidget>> SPanel::GetChildWidgets() const
{
	TArray<TSharedRef<SWidget>> Children;
	for (const FPanelSlot& Slot : Slots)
	{
		if (Slot.Widget.IsValid())
		{
			Children.Add(Slot.Widget.ToSharedRef());
		}
	}
	return Children;
}

FPanelSlotArgs SPanel::AddSlot()
{
	FPanelSlotArgs Args;
	// The builder may outlive the panel, so its callback tests this weak handle before using the
	// raw pointer.
	TWeakPtr<SWidget> WeakThis = AsShared();
	Args.OnContent = [this, WeakThis](const FPanelSlot& Slot)
	{
		if (WeakThis.IsValid())
		{
			AppendSlot(Slot);
		}
	};
	return Args;
}

int32 SPanel::RemoveSlot(const TSharedRef<SWidget>& Widget)
{
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		if (Slots[Index].Widget == Widget)
		{
			// Only the first match goes: removing B from A, B, C returns 1 and moves C to index 1.
			Slots.RemoveAt(Index);
			return Index;
		}
	}
	return INDEX_NONE;
}

void SPanel::ClearChildren()
{
	Slots.Reset();
}

void SPanel::AddSlots(const TArray<FPanelSlotArgs>& InSlots)
{
	for (const FPanelSlotArgs& Args : InSlots)
	{
		AppendSlot(Args.Slot);
	}
}

void SPanel::AppendSlot(const FPanelSlot& InSlot)
{
	if (!InSlot.Widget.IsValid())
	{
		return;
	}
	Slots.Add(InSlot);
	AdoptChild(InSlot.Widget.ToSharedRef());
}

TArray<TSharedRef<SWidget>> SCompoundWidget::GetChildWidgets() const
{
	if (!ChildSlot.Widget.IsValid())
	{
		return {};
	}
	return {ChildSlot.Widget.ToSharedRef()};
}

SCompoundWidget::FChildSlot& SCompoundWidget::FChildSlot::operator[](const TSharedRef<SWidget>& InChild)
{
	Owner->SetChildContent(InChild);
	return *this;
}

void SCompoundWidget::SetChildContent(const TSharedPtr<SWidget>& InChild)
{
	ChildSlot.Widget = InChild;
	if (InChild.IsValid())
	{
		AdoptChild(InChild.ToSharedRef());
	}
}
