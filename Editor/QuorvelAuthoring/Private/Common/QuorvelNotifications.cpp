/*
 * Shows a timed editor notification and puts a success or failure mark on it.
 */
#include "Common/QuorvelNotifications.h"

#include "Framework/Notifications/NotificationManager.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	SNotificationItem::ECompletionState CompletionState(EQuorvelNotificationResult Result)
	{
		// Any result other than Success maps to the failure mark.
		return Result == EQuorvelNotificationResult::Success ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail;
	}
}

void QuorvelNotifications::MarkResult(SNotificationItem& Item, EQuorvelNotificationResult Result)
{
	Item.SetCompletionState(CompletionState(Result));
}

void QuorvelNotifications::Show(const FText& Message, EQuorvelNotificationResult Result, float ExpireSeconds)
{
	FNotificationInfo Info(Message);
	Info.ExpireDuration = ExpireSeconds;
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	// The mark can only be set on an item the manager handed out; without one there is nothing to
	// mark.
	if (Item.IsValid())
	{
		MarkResult(*Item, Result);
	}
}
