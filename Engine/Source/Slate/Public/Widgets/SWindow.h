#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"
#include "Widgets/SCompoundWidget.h"

class SWindow;
DECLARE_DELEGATE_OneParam(FOnWindowClosed, const TSharedRef<SWindow>&);

// A top-level window: title, client size and content. Closing goes through the application.
class SLATE_API SWindow : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SWindow) : _ClientSize(FVector2D(0.0, 0.0)), _IsTopmostWindow(false), _SupportsMaximize(true), _SupportsMinimize(true) {}
		SLATE_ATTRIBUTE(FText, Title)
		SLATE_ARGUMENT(FVector2D, ClientSize)
		SLATE_ARGUMENT(bool, IsTopmostWindow)
		SLATE_ARGUMENT(bool, SupportsMaximize)
		SLATE_ARGUMENT(bool, SupportsMinimize)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Title = InArgs._Title;
		ClientSize = InArgs._ClientSize;
		bTopmost = InArgs._IsTopmostWindow;
		SetChildContent(InArgs._Content);
	}
	FText GetTitle() const { return Title.Get(FText::GetEmpty()); }
	void SetTitle(const FText& InTitle) { Title = InTitle; }
	FVector2D GetClientSizeInScreen() const { return ClientSize; }
	bool IsTopmostWindow() const { return bTopmost; }
	void SetContent(const TSharedRef<SWidget>& InContent) { SetChildContent(InContent); }
	FText GetDisplayText() const override { return GetTitle(); }

	// Removes the window from the application; the closed event runs once.
	void RequestDestroyWindow();
	void SetOnWindowClosed(const FOnWindowClosed& InDelegate) { OnWindowClosed = InDelegate; }
	bool IsDestroyed() const { return bDestroyed; }
	// Called by the application as it removes the window.
	void NotifyWindowClosed();

private:
	TAttribute<FText> Title;
	FVector2D ClientSize;
	bool bTopmost = false;
	bool bDestroyed = false;
	FOnWindowClosed OnWindowClosed;
};
