#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Delegates/DelegateCombinations.h"
#include "Widgets/Notifications/SNotificationList.h"

DECLARE_DELEGATE(FSimpleDelegate);

// A button of a notification; by default visible in exactly one completion state.
struct FNotificationButtonInfo
{
	FNotificationButtonInfo(const FText& InText, const FText& InToolTip, FSimpleDelegate InCallback,
		SNotificationItem::ECompletionState VisibleOnState = SNotificationItem::CS_None)
		: Text(InText), ToolTip(InToolTip), Callback(InCallback)
	{
		VisibilityOnNone = VisibleOnState == SNotificationItem::CS_None ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnPending = VisibleOnState == SNotificationItem::CS_Pending ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnSuccess = VisibleOnState == SNotificationItem::CS_Success ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnFail = VisibleOnState == SNotificationItem::CS_Fail ? EVisibility::Visible : EVisibility::Collapsed;
	}

	EVisibility GetVisibility(SNotificationItem::ECompletionState State) const
	{
		switch (State)
		{
		case SNotificationItem::CS_Pending: return VisibilityOnPending;
		case SNotificationItem::CS_Success: return VisibilityOnSuccess;
		case SNotificationItem::CS_Fail: return VisibilityOnFail;
		default: return VisibilityOnNone;
		}
	}

	FText Text;
	FText ToolTip;
	FSimpleDelegate Callback;
	EVisibility VisibilityOnNone;
	EVisibility VisibilityOnPending;
	EVisibility VisibilityOnSuccess;
	EVisibility VisibilityOnFail;
};

// What a notification shows and how long it lives.
struct FNotificationInfo
{
	explicit FNotificationInfo(const TAttribute<FText>& InText) : Text(InText) {}

	TAttribute<FText> Text;
	TAttribute<FText> SubText;
	TArray<FNotificationButtonInfo> ButtonDetails;
	float FadeInDuration = 0.5f;
	float FadeOutDuration = 2.0f;
	float ExpireDuration = 1.0f;
	bool bFireAndForget = true;
	bool bUseThrobber = true;
	bool bUseSuccessFailIcons = true;
	bool bUseLargeFont = true;
	TOptional<float> WidthOverride;
	// A link under the text, shown while Hyperlink is bound; its label defaults to "Show Log".
	FSimpleDelegate Hyperlink;
	TAttribute<FText> HyperlinkText = NSLOCTEXT("EditorNotification", "DefaultHyperlinkText", "Show Log");
	const struct FSlateBrush* Image = nullptr;
};

// The notifications shown now. Items age on the core ticker: a fire-and-forget item fades out
// after its fade-in and expire durations; a kept item waits for ExpireAndFadeout. A faded item is
// removed from the list.
class SLATE_API FSlateNotificationManager
{
public:
	static FSlateNotificationManager& Get();

	TSharedPtr<SNotificationItem> AddNotification(const FNotificationInfo& Info);
	// The items still shown or fading, oldest first.
	const TArray<TSharedRef<SNotificationItem>>& GetNotifications() const { return Items; }
	// Every item ever added since the last reset, oldest first (tests read finished ones too).
	const TArray<TSharedRef<SNotificationItem>>& GetHistory() const { return History; }

	void Tick(float DeltaSeconds);
	// Forgets every item and stops ticking (tests).
	void ResetForTests();

private:
	void EnsureTicker();

	TArray<TSharedRef<SNotificationItem>> Items;
	TArray<TSharedRef<SNotificationItem>> History;
	FTSTicker::FDelegateHandle TickerHandle;
};
