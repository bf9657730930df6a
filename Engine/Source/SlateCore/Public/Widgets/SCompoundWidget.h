/*
 * Keeps one child with its layout choices. The brackets of ChildSlot go through the owner's
 * SetChildContent, which stores the child and adopts it; writing ChildSlot.Widget directly would
 * skip the adoption.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SWidget.h"

// A widget with one child, set in Construct through ChildSlot [ ... ].
class SLATECORE_API SCompoundWidget : public SWidget
{
public:
	TArray<TSharedRef<SWidget>> GetChildWidgets() const override;
	TSharedPtr<SWidget> GetContent() const { return ChildSlot.Widget; }

protected:
	struct FChildSlot
	{
		SCompoundWidget* Owner = nullptr;
		TSharedPtr<SWidget> Widget;
		FMargin SlotPadding;
		EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
		EVerticalAlignment VerticalAlignment = VAlign_Fill;

		// Each setter returns the slot, so choices can chain ahead of the brackets.
		FChildSlot& Padding(const FMargin& InPadding) { SlotPadding = InPadding; return *this; }
		FChildSlot& HAlign(EHorizontalAlignment InAlign) { HorizontalAlignment = InAlign; return *this; }
		FChildSlot& VAlign(EVerticalAlignment InAlign) { VerticalAlignment = InAlign; return *this; }
		FChildSlot& operator[](const TSharedRef<SWidget>& InChild);
	};

	// The slot's brackets dereference Owner, so it must be set before Construct runs.
	SCompoundWidget() { ChildSlot.Owner = this; }
	void SetChildContent(const TSharedPtr<SWidget>& InChild);

	FChildSlot ChildSlot;
};
