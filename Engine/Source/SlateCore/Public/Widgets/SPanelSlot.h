#pragma once

#include "CoreMinimal.h"
#include "Layout/Margin.h"
#include "Templates/Function.h"
#include "Types/SlateEnums.h"
#include "Widgets/SWidget.h"

// One slot of a panel: its layout choices (recorded, nothing is laid out) and its child.
struct FPanelSlot
{
	TSharedPtr<SWidget> Widget;
	bool bAutoSize = false;
	float Fill = 1.0f;
	float MaxSize = 0.0f;
	float Value = 1.0f;
	FMargin SlotPadding;
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;
};

// The slot builder every panel uses. A slot made by a live panel's AddSlot is added when its
// content is given.
struct FPanelSlotArgs
{
	FPanelSlotArgs& AutoHeight() { return Auto(); }
	FPanelSlotArgs& AutoWidth() { return Auto(); }
	FPanelSlotArgs& AutoSize() { return Auto(); }
	FPanelSlotArgs& FillHeight(float InFill) { return SetFill(InFill); }
	FPanelSlotArgs& FillWidth(float InFill) { return SetFill(InFill); }
	FPanelSlotArgs& MaxHeight(float InMax) { Slot.MaxSize = InMax; return *this; }
	FPanelSlotArgs& MaxWidth(float InMax) { Slot.MaxSize = InMax; return *this; }
	// A splitter slot's share of the space.
	FPanelSlotArgs& Value(float InValue) { Slot.Value = InValue; return *this; }
	FPanelSlotArgs& Padding(const FMargin& InPadding) { Slot.SlotPadding = InPadding; return *this; }
	FPanelSlotArgs& Padding(float Horizontal, float Vertical) { return Padding(FMargin(Horizontal, Vertical)); }
	FPanelSlotArgs& Padding(float Left, float Top, float Right, float Bottom) { return Padding(FMargin(Left, Top, Right, Bottom)); }
	FPanelSlotArgs& HAlign(EHorizontalAlignment InAlign) { Slot.HorizontalAlignment = InAlign; return *this; }
	FPanelSlotArgs& VAlign(EVerticalAlignment InAlign) { Slot.VerticalAlignment = InAlign; return *this; }
	FPanelSlotArgs& operator[](const TSharedRef<SWidget>& InChild)
	{
		Slot.Widget = InChild;
		if (OnContent)
		{
			OnContent(Slot);
		}
		return *this;
	}

	FPanelSlot Slot;
	TFunction<void(const FPanelSlot&)> OnContent;

private:
	FPanelSlotArgs& Auto()
	{
		Slot.bAutoSize = true;
		return *this;
	}
	FPanelSlotArgs& SetFill(float InFill)
	{
		Slot.bAutoSize = false;
		Slot.Fill = InFill;
		return *this;
	}
};

// A widget with any number of slots.
class SLATECORE_API SPanel : public SWidget
{
public:
	TArray<TSharedRef<SWidget>> GetChildWidgets() const override;
	const TArray<FPanelSlot>& GetSlots() const { return Slots; }
	int32 NumSlots() const { return Slots.Num(); }
	// A slot builder that adds the slot to this panel when it gets its content.
	FPanelSlotArgs AddSlot();
	int32 RemoveSlot(const TSharedRef<SWidget>& Widget);
	void ClearChildren();

protected:
	void AddSlots(const TArray<FPanelSlotArgs>& InSlots);
	void AppendSlot(const FPanelSlot& InSlot);

private:
	TArray<FPanelSlot> Slots;
};
