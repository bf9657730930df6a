#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Layout/Margin.h"
#include "Styling/SlateTypes.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_RetVal(TSharedRef<SWidget>, FOnGetContent);

// A button that opens a menu; the menu content is built each time it opens.
class SLATE_API SComboButton : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SComboButton) : _ButtonStyle(nullptr) {}
		SLATE_ARGUMENT(const FButtonStyle*, ButtonStyle)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_EVENT(FOnGetContent, OnGetMenuContent)
		SLATE_NAMED_SLOT(FArguments, ButtonContent)
		SLATE_NAMED_SLOT(FArguments, MenuContent)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ButtonStyle = InArgs._ButtonStyle;
		ContentPadding = InArgs._ContentPadding;
		OnGetMenuContent = InArgs._OnGetMenuContent;
		MenuContent = InArgs._MenuContent;
		SetChildContent(InArgs._ButtonContent);
	}
	// Opens the menu (building it) or closes it.
	void SetIsOpen(bool bOpen);
	bool IsOpen() const { return OpenMenu.IsValid(); }
	TSharedPtr<SWidget> GetMenuWidget() const { return OpenMenu; }
	// The open menu is part of the tree the harness walks.
	TArray<TSharedRef<SWidget>> GetChildWidgets() const override;
	// The style it was given; null for the default button style.
	const FButtonStyle* GetButtonStyle() const { return ButtonStyle; }
	FMargin GetContentPadding() const { return ContentPadding.Get(); }

private:
	const FButtonStyle* ButtonStyle = nullptr;
	TAttribute<FMargin> ContentPadding;
	FOnGetContent OnGetMenuContent;
	TSharedPtr<SWidget> MenuContent;
	TSharedPtr<SWidget> OpenMenu;
};
