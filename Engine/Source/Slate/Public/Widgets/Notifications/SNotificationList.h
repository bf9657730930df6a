#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Misc/Optional.h"
#include "Widgets/SCompoundWidget.h"

struct FNotificationInfo;

// One notification. Its first line is read when the item is made or its text is set; its second
// line is a getter evaluated only when the item is drawn.
class SLATE_API SNotificationItem : public SCompoundWidget
{
public:
	enum ECompletionState : uint8
	{
		CS_None,
		CS_Pending,
		CS_Success,
		CS_Fail
	};

	// Where the item is in its life: shown, fading out, then gone.
	enum class EPhase : uint8
	{
		Shown,
		FadingOut,
		Gone
	};

	SLATE_BEGIN_ARGS(SNotificationItem) {}
	SLATE_END_ARGS()

	void Construct(const FArguments&) {}
	void Initialize(const FNotificationInfo& InInfo);

	void SetText(const TAttribute<FText>& InText) { Text = InText; }
	void SetSubText(const TAttribute<FText>& InSubText) { SubText = InSubText; }
	void SetCompletionState(ECompletionState InState);
	ECompletionState GetCompletionState() const { return State; }
	// Every state the item was given, the first one included.
	const TArray<ECompletionState>& GetStateHistory() const { return StateHistory; }
	void SetExpireDuration(float InSeconds) { ExpireDuration = InSeconds; }
	void SetFadeOutDuration(float InSeconds) { FadeOutDuration = InSeconds; }
	// Starts the fade-out now (after the expire duration when bForceNow is false).
	void ExpireAndFadeout();
	void Fadeout();
	EPhase GetPhase() const { return Phase; }

	const FNotificationInfo& GetInfo() const;
	FText GetText() const { return Text.Get(FText::GetEmpty()); }
	FText GetDisplayText() const override { return GetText(); }
	// What drawing the item shows now: the first line and the evaluated second line.
	FText DrawSubText() const { return SubText.IsSet() ? SubText.Get() : FText::GetEmpty(); }
	// The labels of the buttons visible in the current state, in order.
	TArray<FText> GetVisibleButtonLabels() const;
	// Clicks the button with that label when it is visible now; false otherwise.
	bool ClickButton(const FText& Label);
	// The link's label as drawn now (evaluated here); empty when the item has no link.
	FText DrawHyperlinkText() const;
	// Clicks the hyperlink ("Show Log"); false when there is none.
	bool ClickHyperlink();

	// Advances the item's clock (the notification manager calls it).
	void Tick(float DeltaSeconds);

private:
	TSharedPtr<FNotificationInfo> Info;
	TAttribute<FText> Text;
	TAttribute<FText> SubText;
	ECompletionState State = CS_None;
	TArray<ECompletionState> StateHistory;
	float ExpireDuration = 1.0f;
	float FadeOutDuration = 2.0f;
	float Age = 0.0f;
	float FadeOutAge = 0.0f;
	bool bFireAndForget = true;
	EPhase Phase = EPhase::Shown;
};
