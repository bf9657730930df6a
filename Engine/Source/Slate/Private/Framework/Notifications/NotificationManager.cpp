/*
 * Takes notifications through the phases Shown, FadingOut and Gone on time from the core ticker.
 * Adding one starts the ticker if it is not running yet; each tick ages the items and drops those
 * that are gone. The history still holds them until ResetForTests.
 */
#include "Framework/Notifications/NotificationManager.h"

#include "Containers/Ticker.h"

void SNotificationItem::Initialize(const FNotificationInfo& InInfo)
{
	Info = MakeShared<FNotificationInfo>(InInfo);
	Text = InInfo.Text;
	SubText = InInfo.SubText;
	ExpireDuration = InInfo.ExpireDuration;
	FadeOutDuration = InInfo.FadeOutDuration;
	bFireAndForget = InInfo.bFireAndForget;
	// The initial state is the first entry, so the first SetCompletionState adds the second.
	StateHistory.Add(State);
}

const FNotificationInfo& SNotificationItem::GetInfo() const
{
	checkf(Info.IsValid(), TEXT("GetInfo may only be called on an item made by the notification manager"));
	return *Info;
}

void SNotificationItem::SetCompletionState(ECompletionState InState)
{
	State = InState;
	StateHistory.Add(InState);
}

void SNotificationItem::ExpireAndFadeout()
{
	bFireAndForget = true;
	Age = 0.0f;
	if (Info.IsValid())
	{
		Age = Info->FadeInDuration;
	}
}

void SNotificationItem::Fadeout()
{
	// Repeated calls must not restart a fade that is under way.
	if (Phase == EPhase::Shown)
	{
		Phase = EPhase::FadingOut;
		FadeOutAge = 0.0f;
	}
}

TArray<FText> SNotificationItem::GetVisibleButtonLabels() const
{
	TArray<FText> Labels;
	if (!Info.IsValid())
	{
		return Labels;
	}
	for (const FNotificationButtonInfo& Button : Info->ButtonDetails)
	{
		if (Button.GetVisibility(State).IsVisible())
		{
			Labels.Add(Button.Text);
		}
	}
	return Labels;
}

bool SNotificationItem::ClickButton(const FText& Label)
{
	if (!Info.IsValid() || Phase == EPhase::Gone)
	{
		return false;
	}
	for (const FNotificationButtonInfo& Button : Info->ButtonDetails)
	{
		// Only buttons visible in the current state count, so of two with the same label the first
		// visible one is clicked.
		if (Button.Text.ToString() == Label.ToString() && Button.GetVisibility(State).IsVisible())
		{
			Button.Callback.ExecuteIfBound();
			// True means that the button was there, even if no callback is bound.
			return true;
		}
	}
	return false;
}

FText SNotificationItem::DrawHyperlinkText() const
{
	if (!Info.IsValid() || !Info->Hyperlink.IsBound())
	{
		return FText::GetEmpty();
	}
	return Info->HyperlinkText.Get(FText::GetEmpty());
}

bool SNotificationItem::ClickHyperlink()
{
	if (!Info.IsValid() || !Info->Hyperlink.IsBound())
	{
		return false;
	}
	Info->Hyperlink.Execute();
	return true;
}

void SNotificationItem::Tick(float DeltaSeconds)
{
	switch (Phase)
	{
	case EPhase::Shown:
		if (bFireAndForget)
		{
			Age += DeltaSeconds;
			const float FadeIn = Info.IsValid() ? Info->FadeInDuration : 0.0f;
			// The small tolerance lets a sum of ticks that rounding left just short still count.
			// Time beyond the limit is not carried into the fade.
			if (Age + 1e-6f >= FadeIn + ExpireDuration)
			{
				Fadeout();
			}
		}
		break;
	case EPhase::FadingOut:
		FadeOutAge += DeltaSeconds;
		if (FadeOutAge + 1e-6f >= FadeOutDuration)
		{
			Phase = EPhase::Gone;
		}
		break;
	case EPhase::Gone:
		break;
	}
}

FSlateNotificationManager& FSlateNotificationManager::Get()
{
	static FSlateNotificationManager Instance;
	return Instance;
}

TSharedPtr<SNotificationItem> FSlateNotificationManager::AddNotification(const FNotificationInfo& Info)
{
	TSharedRef<SNotificationItem> Item = SNew(SNotificationItem);
	Item->Initialize(Info);
	Items.Add(Item);
	History.Add(Item);
	EnsureTicker();
	return Item;
}

void FSlateNotificationManager::Tick(float DeltaSeconds)
{
	const TArray<TSharedRef<SNotificationItem>> Current = Items;
	for (const TSharedRef<SNotificationItem>& Item : Current)
	{
		Item->Tick(DeltaSeconds);
	}
	Items.RemoveAll([](const TSharedRef<SNotificationItem>& Item) { return Item->GetPhase() == SNotificationItem::EPhase::Gone; });
}

void FSlateNotificationManager::EnsureTicker()
{
	if (TickerHandle.IsValid())
	{
		return;
	}
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("SlateNotifications"), 0.0f,
		[this](float DeltaSeconds)
		{
			Tick(DeltaSeconds);
			// Returning true keeps the ticker registered, even while there are no items.
			return true;
		});
}

void FSlateNotificationManager::ResetForTests()
{
	FTSTicker::RemoveTicker(TickerHandle);
	// An empty handle lets the next AddNotification register a ticker again.
	TickerHandle.Reset();
	Items.Reset();
	History.Reset();
}
