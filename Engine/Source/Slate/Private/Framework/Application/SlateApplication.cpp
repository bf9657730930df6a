/*
 * Keeps the list of open windows and works out which window a widget belongs to. Closing goes
 * through FSlateApplication::RequestDestroyWindow, whether asked of the application or of the
 * window; it drops the window from the list and then notifies it.
 */
#include "Framework/Application/SlateApplication.h"

FSlateApplication& FSlateApplication::Get()
{
	static FSlateApplication Instance;
	return Instance;
}

TSharedRef<SWindow> FSlateApplication::AddWindow(TSharedRef<SWindow> Window, bool)
{
	Windows.AddUnique(Window);
	return Window;
}

TSharedRef<SWindow> FSlateApplication::AddWindowAsNativeChild(TSharedRef<SWindow> Window, TSharedRef<SWindow> Parent, bool bShowImmediately)
{
	Window->AssignParentWidget(Parent);
	return AddWindow(Window, bShowImmediately);
}

// Returns at once instead of waiting for the window to close.
void FSlateApplication::AddModalWindow(TSharedRef<SWindow> Window, const TSharedPtr<const SWidget>& Parent, bool)
{
	if (Parent.IsValid())
	{
		Window->AssignParentWidget(ConstCastSharedPtr<SWidget>(Parent));
	}
	AddWindow(Window);
}

void FSlateApplication::RequestDestroyWindow(TSharedRef<SWindow> Window)
{
	// The root window need not be in the list, so it is checked as well. A window found in neither
	// place is ignored.
	if (Windows.Remove(Window) > 0 || RootWindow == Window)
	{
		if (RootWindow == Window)
		{
			RootWindow.Reset();
		}
		Window->NotifyWindowClosed();
	}
}

TSharedPtr<SWindow> FSlateApplication::FindWidgetWindow(const TSharedRef<const SWidget>& Widget) const
{
	TSharedPtr<SWidget> Current = ConstCastSharedRef<SWidget>(Widget);
	while (Current.IsValid())
	{
		// Starts with the widget itself, so a listed window finds itself rather than its parent
		// window.
		for (const TSharedRef<SWindow>& Window : Windows)
		{
			if (Current == Window)
			{
				return Window;
			}
		}
		Current = Current->GetParentWidget();
	}
	return nullptr;
}

TSharedPtr<SWindow> FSlateApplication::FindBestParentWindowForDialogs(const TSharedPtr<SWidget>& Widget) const
{
	if (Widget.IsValid())
	{
		if (TSharedPtr<SWindow> Window = FindWidgetWindow(Widget.ToSharedRef()))
		{
			return Window;
		}
	}
	if (TSharedPtr<SWindow> Active = GetActiveTopLevelWindow())
	{
		return Active;
	}
	// May be null when no root window is set.
	return RootWindow;
}

void FSlateApplication::ResetForTests()
{
	while (Windows.Num() > 0)
	{
		RequestDestroyWindow(Windows.Last());
	}
	RootWindow.Reset();
	DismissedMenus = 0;
}

void SWindow::RequestDestroyWindow()
{
	FSlateApplication::Get().RequestDestroyWindow(StaticCastSharedRef<SWindow>(AsShared()));
}

void SWindow::NotifyWindowClosed()
{
	if (bDestroyed)
	{
		return;
	}
	// Set before the handler runs, so a handler that closes the window again does not get called
	// twice.
	bDestroyed = true;
	OnWindowClosed.ExecuteIfBound(StaticCastSharedRef<SWindow>(AsShared()));
}
