/*
 * Holds a tab's label, content, role and identifier, and lets its owner veto closing. Construct
 * copies the declared arguments into members, and the setters can later replace the label, the
 * content and both delegates. A tab starts out not open; the tab manager gives it an identifier
 * and calls MarkOpen.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SCompoundWidget.h"

class SDockTab;

namespace ETabRole
{
	enum Type : uint8
	{
		MajorTab,
		PanelTab,
		NomadTab,
		DocumentTab
	};
}

// A tab: label, content, and a can-close test asked before it closes.
class SLATE_API SDockTab : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_RetVal(bool, FCanCloseTab);
	DECLARE_DELEGATE_OneParam(FOnTabClosedCallback, TSharedRef<SDockTab>);

	SLATE_BEGIN_ARGS(SDockTab) : _TabRole(ETabRole::PanelTab) {}
		SLATE_ARGUMENT(ETabRole::Type, TabRole)
		SLATE_ATTRIBUTE(FText, Label)
		SLATE_EVENT(FCanCloseTab, OnCanCloseTab)
		SLATE_EVENT(FOnTabClosedCallback, OnTabClosed)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		TabRole = InArgs._TabRole;
		Label = InArgs._Label;
		OnCanCloseTab = InArgs._OnCanCloseTab;
		OnTabClosed = InArgs._OnTabClosed;
		SetChildContent(InArgs._Content);
	}
	ETabRole::Type GetTabRole() const { return TabRole; }
	// Evaluated on each call, so a bound label follows its owner without SetLabel; an unset one
	// gives empty text.
	FText GetTabLabel() const { return Label.Get(FText::GetEmpty()); }
	void SetLabel(const TAttribute<FText>& InLabel) { Label = InLabel; }
	void SetContent(const TSharedRef<SWidget>& InContent) { SetChildContent(InContent); }
	void SetCanCloseTab(const FCanCloseTab& InDelegate) { OnCanCloseTab = InDelegate; }
	void SetOnTabClosed(const FOnTabClosedCallback& InDelegate) { OnTabClosed = InDelegate; }
	FName GetLayoutIdentifier() const { return TabId; }
	FText GetDisplayText() const override { return GetTabLabel(); }

	// With no test bound the tab may close. The bound check comes first so that Execute never runs
	// on an empty delegate. Each call runs the owner's handler again, along with its side effects.
	bool CanCloseTab() const { return !OnCanCloseTab.IsBound() || OnCanCloseTab.Execute(); }
	// Closes the tab when its can-close test allows; false (and the tab stays open) otherwise.
	bool RequestCloseTab();
	bool IsOpen() const { return bOpen; }
	bool IsForeground() const;
	void ActivateInParent();

	// Set by the tab manager.
	void SetLayoutIdentifier(FName InTabId) { TabId = InTabId; }
	void MarkOpen() { bOpen = true; }

private:
	ETabRole::Type TabRole = ETabRole::PanelTab;
	TAttribute<FText> Label;
	FCanCloseTab OnCanCloseTab;
	FOnTabClosedCallback OnTabClosed;
	FName TabId;
	bool bOpen = false;
};
