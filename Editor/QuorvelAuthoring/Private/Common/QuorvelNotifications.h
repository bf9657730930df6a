#pragma once

#include "CoreMinimal.h"
#include "Widgets/Notifications/SNotificationList.h"

// The mark an editor notification ends with.
enum class EQuorvelNotificationResult : uint8
{
	Success,
	Failure,
};

namespace QuorvelNotifications
{
	SNotificationItem::ECompletionState CompletionState(EQuorvelNotificationResult Result);
	// An editor notification of Message with the engine's fades and "Show Log" link, gone after
	// ExpireSeconds, ending with Result's mark.
	void Show(const FText& Message, EQuorvelNotificationResult Result, float ExpireSeconds);
}
