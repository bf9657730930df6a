#pragma once

#include "CoreMinimal.h"
#include "Widgets/SWindow.h"

// The application: its top-level windows, newest last. Nothing is shown; modal windows are
// added like any other and their parent is recorded.
class SLATE_API FSlateApplication
{
public:
	static bool IsInitialized() { return true; }
	static FSlateApplication& Get();

	TSharedRef<SWindow> AddWindow(TSharedRef<SWindow> Window, bool bShowImmediately = true);
	TSharedRef<SWindow> AddWindowAsNativeChild(TSharedRef<SWindow> Window, TSharedRef<SWindow> Parent, bool bShowImmediately = true);
	void AddModalWindow(TSharedRef<SWindow> Window, const TSharedPtr<const SWidget>& Parent, bool bSlowTaskWindow = false);
	void RequestDestroyWindow(TSharedRef<SWindow> Window);
	void DestroyWindowImmediately(TSharedRef<SWindow> Window) { RequestDestroyWindow(Window); }

	const TArray<TSharedRef<SWindow>>& GetTopLevelWindows() const { return Windows; }
	TSharedPtr<SWindow> GetActiveTopLevelWindow() const { return Windows.Num() > 0 ? TSharedPtr<SWindow>(Windows.Last()) : nullptr; }
	// The window a dialog should belong to: the window holding Widget when given, else the
	// active top-level window, else the root window (null when there is none).
	TSharedPtr<SWindow> FindBestParentWindowForDialogs(const TSharedPtr<SWidget>& Widget) const;
	const void* FindBestParentWindowHandleForDialogs(const TSharedPtr<SWidget>& Widget) const { return FindBestParentWindowForDialogs(Widget).Get(); }
	TSharedPtr<SWindow> FindWidgetWindow(const TSharedRef<const SWidget>& Widget) const;
	void SetRootWindow(const TSharedPtr<SWindow>& Window) { RootWindow = Window; }

	void DismissAllMenus() { ++DismissedMenus; }
	int32 GetMenuDismissCount() const { return DismissedMenus; }

	// Closes every window and forgets the root (tests).
	void ResetForTests();

private:
	TArray<TSharedRef<SWindow>> Windows;
	TSharedPtr<SWindow> RootWindow;
	int32 DismissedMenus = 0;
};
