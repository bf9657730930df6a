#pragma once

#include "CoreMinimal.h"

class SNotificationItem;

// The mark an editor notification ends with.
enum class EQuorvelNotificationResult : uint8
{
	Success,
	Failure,
};

namespace QuorvelNotifications
{
	// Ends Item with Result's mark.
	void MarkResult(SNotificationItem& Item, EQuorvelNotificationResult Result);
	// An editor notification of Message with the engine's fades and "Show Log" link, gone after
	// ExpireSeconds, ending with Result's mark.
	void Show(const FText& Message, EQuorvelNotificationResult Result, float ExpireSeconds);
}
