#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_RetVal(TSharedRef<SWidget>, FOnGetContent);

// A button that opens a menu; the menu content is built each time it opens.
class SLATE_API SComboButton : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SComboButton) {}
		SLATE_EVENT(FOnGetContent, OnGetMenuContent)
		SLATE_NAMED_SLOT(FArguments, ButtonContent)
		SLATE_NAMED_SLOT(FArguments, MenuContent)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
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

private:
	FOnGetContent OnGetMenuContent;
	TSharedPtr<SWidget> MenuContent;
	TSharedPtr<SWidget> OpenMenu;
};
