/*
 * Finds widgets in a tree and operates them as a user would, keeping the reason for a refusal in
 * LastError. Searches go over a fresh walk each time, either from one given root or from the
 * application's windows and open tabs. Clicking, typing and selecting first check that the widget
 * and its ancestors are visible and enabled. Click climbs from the given widget to the nearest one
 * that can take it.
 */
#include "Framework/Testing/WidgetHarness.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Views/STableViewBase.h"

namespace
{
	// Compares the exact type name, so a derived widget type does not match. The casts in this
	// code rest on these checks.
	bool IsType(const TSharedRef<SWidget>& Widget, const TCHAR* TypeName)
	{
		return Widget->GetType() == FName(TypeName);
	}

	bool IsTextBox(const TSharedRef<SWidget>& Widget)
	{
		// TypeText casts each of these to SEditableTextBox, so a type added here has to allow
		// that.
		return IsType(Widget, TEXT("SEditableTextBox")) || IsType(Widget, TEXT("SMultiLineEditableTextBox")) || IsType(Widget, TEXT("SSearchBox"));
	}

	bool IsList(const TSharedRef<SWidget>& Widget)
	{
		// Compares only the beginning, so that a name with a template argument after it, such as
		// SListView<FString>, matches too.
		return Widget->GetTypeAsString().StartsWith(TEXT("SListView")) || Widget->GetTypeAsString().StartsWith(TEXT("STreeView"));
	}

	void WalkFrom(const TSharedRef<SWidget>& Widget, TArray<TSharedRef<SWidget>>& Out)
	{
		// Parents come before their children, so the searches that return the first match prefer
		// the outer widget.
		Out.Add(Widget);
		for (const TSharedRef<SWidget>& Child : Widget->GetChildWidgets())
		{
			WalkFrom(Child, Out);
		}
	}

	FString Describe(const TSharedRef<SWidget>& Widget)
	{
		// A button tagged Save reads SButton "Save"; one without a tag just SButton.
		return Widget->GetTypeAsString() + (Widget->GetTag().IsNone() ? FString() : TEXT(" \"") + Widget->GetTag().ToString() + TEXT("\""));
	}
}

FWidgetHarness::FWidgetHarness() : bApplicationRoots(true)
{
}

FWidgetHarness::FWidgetHarness(const TSharedRef<SWidget>& Root)
{
	Roots.Add(Root);
}

TArray<TSharedRef<SWidget>> FWidgetHarness::Walk() const
{
	TArray<TSharedRef<SWidget>> Out;
	TArray<TSharedRef<SWidget>> Starts = Roots;
	// Windows and tabs are read on each walk, so those opened after the harness was made are seen.
	// A widget reachable from two starts is listed twice.
	if (bApplicationRoots)
	{
		for (const TSharedRef<SWindow>& Window : FSlateApplication::Get().GetTopLevelWindows())
		{
			Starts.Add(Window);
		}
		for (const TSharedRef<SDockTab>& Tab : FGlobalTabmanager::Get()->GetOpenTabs())
		{
			Starts.Add(Tab);
		}
	}
	for (const TSharedRef<SWidget>& Root : Starts)
	{
		WalkFrom(Root, Out);
	}
	return Out;
}

TSharedPtr<SWidget> FWidgetHarness::FindByTag(FName Tag) const
{
	const TArray<TSharedRef<SWidget>> Found = FindAllByTag(Tag);
	return Found.Num() > 0 ? TSharedPtr<SWidget>(Found[0]) : nullptr;
}

TArray<TSharedRef<SWidget>> FWidgetHarness::FindAllByTag(FName Tag) const
{
	TArray<TSharedRef<SWidget>> Found;
	for (const TSharedRef<SWidget>& Widget : Walk())
	{
		// Untagged widgets carry the none tag, so a search for none finds nothing instead of all
		// of those.
		if (!Tag.IsNone() && Widget->GetTag() == Tag)
		{
			Found.Add(Widget);
		}
	}
	return Found;
}

TSharedPtr<SWidget> FWidgetHarness::FindByType(FName TypeName, int32 Index) const
{
	const TArray<TSharedRef<SWidget>> Found = FindAllByType(TypeName);
	// Index counts the matches in walk order from 0; one out of range gives null.
	return Found.IsValidIndex(Index) ? TSharedPtr<SWidget>(Found[Index]) : nullptr;
}

TArray<TSharedRef<SWidget>> FWidgetHarness::FindAllByType(FName TypeName) const
{
	TArray<TSharedRef<SWidget>> Found;
	for (const TSharedRef<SWidget>& Widget : Walk())
	{
		if (Widget->GetType() == TypeName)
		{
			Found.Add(Widget);
		}
	}
	return Found;
}

TSharedPtr<SWidget> FWidgetHarness::FindByText(const FString& Text) const
{
	for (const TSharedRef<SWidget>& Widget : Walk())
	{
		if (Widget->GetDisplayText().ToString() == Text)
		{
			return Widget;
		}
	}
	return nullptr;
}

bool FWidgetHarness::IsEnabled(const TSharedRef<SWidget>& Widget)
{
	// One disabled ancestor is enough, even if the widget itself says it is enabled.
	for (TSharedPtr<SWidget> Current = Widget; Current.IsValid(); Current = Current->GetParentWidget())
	{
		if (!Current->IsEnabled())
		{
			return false;
		}
	}
	return true;
}

bool FWidgetHarness::IsVisible(const TSharedRef<SWidget>& Widget)
{
	for (TSharedPtr<SWidget> Current = Widget; Current.IsValid(); Current = Current->GetParentWidget())
	{
		if (!Current->GetVisibility().IsVisible())
		{
			return false;
		}
	}
	return true;
}

FString FWidgetHarness::GetText(const TSharedRef<SWidget>& Widget)
{
	return Widget->GetDisplayText().ToString();
}

TOptional<bool> FWidgetHarness::IsChecked(const TSharedRef<SWidget>& Widget)
{
	if (IsType(Widget, TEXT("SCheckBox")))
	{
		return static_cast<SCheckBox&>(Widget.Get()).IsChecked();
	}
	if (IsType(Widget, TEXT("SMenuEntryBlock")))
	{
		return static_cast<SMenuEntryBlock&>(Widget.Get()).IsChecked();
	}
	// Unset means that the widget has no checked state, which differs from unchecked.
	return TOptional<bool>();
}

// Returns false so that callers can write "action || Fail(reason)".
bool FWidgetHarness::Fail(const FString& Error)
{
	LastError = Error;
	return false;
}

bool FWidgetHarness::CanInteract(const TSharedRef<SWidget>& Widget, const TCHAR* Action)
{
	// Checked before the enabled state, so a widget that is both hidden and disabled is reported
	// as not visible.
	if (!IsVisible(Widget))
	{
		return Fail(FString::Printf(TEXT("cannot %s %s: it is not visible"), Action, *Describe(Widget)));
	}
	if (!IsEnabled(Widget))
	{
		return Fail(FString::Printf(TEXT("cannot %s %s: it is disabled"), Action, *Describe(Widget)));
	}
	// Clears the error of an earlier action, so that it is not taken for this one's.
	LastError.Reset();
	return true;
}

// For a text inside a button, the first step finds nothing to click and the second clicks the
// button. The nearest match decides: if it is hidden or disabled, the click fails and does not
// climb on.
bool FWidgetHarness::Click(const TSharedRef<SWidget>& Widget)
{
	for (TSharedPtr<SWidget> Current = Widget; Current.IsValid(); Current = Current->GetParentWidget())
	{
		const TSharedRef<SWidget> Target = Current.ToSharedRef();
		if (IsType(Target, TEXT("SButton")))
		{
			if (!CanInteract(Target, TEXT("click")))
			{
				return false;
			}
			return static_cast<SButton&>(Target.Get()).Click().IsEventHandled() || Fail(TEXT("the click was not handled"));
		}
		if (IsType(Target, TEXT("SCheckBox")))
		{
			if (!CanInteract(Target, TEXT("click")))
			{
				return false;
			}
			static_cast<SCheckBox&>(Target.Get()).ToggleCheckedState();
			return true;
		}
		if (IsType(Target, TEXT("SMenuEntryBlock")))
		{
			if (!CanInteract(Target, TEXT("click")))
			{
				return false;
			}
			return static_cast<SMenuEntryBlock&>(Target.Get()).Click() || Fail(TEXT("the menu entry has nothing to run"));
		}
		const TSharedPtr<SWidget> Parent = Target->GetParentWidget();
		if (Parent.IsValid() && IsList(Parent.ToSharedRef()))
		{
			// Clicking a row selects its item.
			const int32 Index = static_cast<const STableViewBase&>(*Parent).GetRowIndex(Target.Get());
			// With no row index for this child, the climb goes on to the list's own ancestors.
			if (Index != INDEX_NONE)
			{
				return SelectItem(Parent.ToSharedRef(), Index);
			}
		}
		if (IsType(Target, TEXT("SComboButton")))
		{
			if (!CanInteract(Target, TEXT("click")))
			{
				return false;
			}
			SComboButton& Combo = static_cast<SComboButton&>(Target.Get());
			// Toggles, so clicking an open combo button closes it.
			Combo.SetIsOpen(!Combo.IsOpen());
			return true;
		}
	}
	return Fail(FString::Printf(TEXT("%s is not clickable"), *Describe(Widget)));
}

// Does not climb as Click does: the widget has to be the text box itself.
bool FWidgetHarness::TypeText(const TSharedRef<SWidget>& Widget, const FString& Text)
{
	if (!IsTextBox(Widget))
	{
		return Fail(FString::Printf(TEXT("%s is not a text box"), *Describe(Widget)));
	}
	if (!CanInteract(Widget, TEXT("type into")))
	{
		return false;
	}
	return static_cast<SEditableTextBox&>(Widget.Get()).TypeText(FText::FromString(Text)) || Fail(TEXT("the text box is read-only"));
}

bool FWidgetHarness::SelectItem(const TSharedRef<SWidget>& ListWidget, int32 Index)
{
	if (!IsList(ListWidget))
	{
		return Fail(FString::Printf(TEXT("%s is not a list"), *Describe(ListWidget)));
	}
	if (!CanInteract(ListWidget, TEXT("select in")))
	{
		return false;
	}
	return static_cast<STableViewBase&>(ListWidget.Get()).SelectItemAtIndex(Index, ESelectInfo::OnMouseClick) ||
		Fail(FString::Printf(TEXT("the list has no selectable item %d"), Index));
}

bool FWidgetHarness::PickComboEntry(const TSharedRef<SWidget>& ComboWidget, const FString& Label)
{
	if (!IsType(ComboWidget, TEXT("SComboButton")))
	{
		return Fail(FString::Printf(TEXT("%s is not a combo button"), *Describe(ComboWidget)));
	}
	if (!CanInteract(ComboWidget, TEXT("open")))
	{
		return false;
	}
	SComboButton& Combo = static_cast<SComboButton&>(ComboWidget.Get());
	// Opened before the menu is fetched, in case the menu is only made on opening.
	Combo.SetIsOpen(true);
	const TSharedPtr<SWidget> Menu = Combo.GetMenuWidget();
	if (!Menu.IsValid())
	{
		return Fail(TEXT("the combo button has no menu"));
	}
	// A harness rooted at the menu keeps the search inside it, so the same text elsewhere is not
	// picked.
	const TSharedPtr<SWidget> Entry = FWidgetHarness(Menu.ToSharedRef()).FindByText(Label);
	if (!Entry.IsValid())
	{
		Combo.SetIsOpen(false);
		return Fail(FString::Printf(TEXT("the menu has no entry \"%s\""), *Label));
	}
	const bool bClicked = Click(Entry.ToSharedRef());
	// Closes the menu after a failed click as well; a menu entry that ran has already closed it.
	// LastError still holds the reason from Click.
	Combo.SetIsOpen(false);
	return bClicked;
}

bool FWidgetHarness::CloseWindow(const TSharedRef<SWindow>& Window)
{
	Window->RequestDestroyWindow();
	// A window already closed counts as success; one that the application does not know is never
	// notified and so fails.
	return Window->IsDestroyed() || Fail(TEXT("the window did not close"));
}

bool FWidgetHarness::CloseTab(const TSharedRef<SDockTab>& Tab)
{
	// Fails both when the tab refuses and when it is closed already.
	return Tab->RequestCloseTab() || Fail(FString::Printf(TEXT("the tab \"%s\" refused to close"), *Tab->GetTabLabel().ToString()));
}
