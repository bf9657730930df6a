#pragma once

#include "CoreMinimal.h"
#include "Widgets/SWidget.h"

class SDockTab;
class SWindow;

// Drives a headless widget tree as a user would. Queries walk the tree depth first from the roots
// (one widget, or the application's windows and open tabs). Actions refuse, with a reason in
// GetLastError, what a user could not do: a widget that is hidden or disabled (itself or an
// ancestor) cannot be clicked, typed into or selected.
class SLATE_API FWidgetHarness
{
public:
	// The application's top-level windows and open tabs.
	FWidgetHarness();
	explicit FWidgetHarness(const TSharedRef<SWidget>& Root);

	TArray<TSharedRef<SWidget>> Walk() const;
	TSharedPtr<SWidget> FindByTag(FName Tag) const;
	TArray<TSharedRef<SWidget>> FindAllByTag(FName Tag) const;
	TSharedPtr<SWidget> FindByType(FName TypeName, int32 Index = 0) const;
	TArray<TSharedRef<SWidget>> FindAllByType(FName TypeName) const;
	// The first widget whose own text is exactly Text.
	TSharedPtr<SWidget> FindByText(const FString& Text) const;
	template <typename WidgetType>
	TSharedPtr<WidgetType> FindByTagAs(FName Tag) const
	{
		return StaticCastSharedPtr<WidgetType>(FindByTag(Tag));
	}

	// State as the user sees it.
	static bool IsEnabled(const TSharedRef<SWidget>& Widget);
	static bool IsVisible(const TSharedRef<SWidget>& Widget);
	static FString GetText(const TSharedRef<SWidget>& Widget);
	// Checked state of a check box or radio entry; unset for other widgets.
	static TOptional<bool> IsChecked(const TSharedRef<SWidget>& Widget);

	// Clicks the widget, or the nearest clickable ancestor (a button's label clicks the button).
	bool Click(const TSharedRef<SWidget>& Widget);
	// Types into a text box: the changed event, then the commit.
	bool TypeText(const TSharedRef<SWidget>& Widget, const FString& Text);
	// Selects the item at Index of a list.
	bool SelectItem(const TSharedRef<SWidget>& ListWidget, int32 Index);
	// Opens a combo button's menu and picks the entry with that label; the menu closes.
	bool PickComboEntry(const TSharedRef<SWidget>& ComboWidget, const FString& Label);
	// Closes a window, or asks a tab to close (its can-close test may keep it open).
	bool CloseWindow(const TSharedRef<SWindow>& Window);
	bool CloseTab(const TSharedRef<SDockTab>& Tab);

	const FString& GetLastError() const { return LastError; }

private:
	bool CanInteract(const TSharedRef<SWidget>& Widget, const TCHAR* Action);
	bool Fail(const FString& Error);

	TArray<TSharedRef<SWidget>> Roots;
	bool bApplicationRoots = false;
	FString LastError;
};
