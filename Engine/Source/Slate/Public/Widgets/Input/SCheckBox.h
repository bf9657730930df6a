#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Styling/SlateTypes.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_OneParam(FOnCheckStateChanged, ECheckBoxState);

// A check box or toggle button. A bound state comes from its owner; an unbound one is kept here.
class SLATE_API SCheckBox : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SCheckBox) : _Style(nullptr), _IsChecked(ECheckBoxState::Unchecked) {}
		SLATE_ARGUMENT(const FCheckBoxStyle*, Style)
		SLATE_ATTRIBUTE(ECheckBoxState, IsChecked)
		SLATE_EVENT(FOnCheckStateChanged, OnCheckStateChanged)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Style = InArgs._Style;
		IsCheckedState = InArgs._IsChecked;
		OnCheckStateChanged = InArgs._OnCheckStateChanged;
		SetChildContent(InArgs._Content);
	}
	ECheckBoxState GetCheckedState() const { return IsCheckedState.Get(ECheckBoxState::Unchecked); }
	bool IsChecked() const { return GetCheckedState() == ECheckBoxState::Checked; }
	const FCheckBoxStyle* GetStyle() const { return Style; }
	void SetStyle(const FCheckBoxStyle* InStyle) { Style = InStyle; }
	// A click: checked becomes unchecked, anything else checked; the change is reported.
	void ToggleCheckedState();
	void SetIsChecked(const TAttribute<ECheckBoxState>& InState) { IsCheckedState = InState; }

private:
	const FCheckBoxStyle* Style = nullptr;
	TAttribute<ECheckBoxState> IsCheckedState;
	FOnCheckStateChanged OnCheckStateChanged;
};
