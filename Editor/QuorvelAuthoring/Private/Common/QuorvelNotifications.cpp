#include "Common/QuorvelNotifications.h"

#include "Framework/Notifications/NotificationManager.h"

SNotificationItem::ECompletionState QuorvelNotifications::CompletionState(EQuorvelNotificationResult Result)
{
	return Result == EQuorvelNotificationResult::Success ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail;
}

void QuorvelNotifications::Show(const FText& Message, EQuorvelNotificationResult Result, float ExpireSeconds)
{
	FNotificationInfo Info(Message);
	Info.ExpireDuration = ExpireSeconds;
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	if (Item.IsValid())
	{
		Item->SetCompletionState(CompletionState(Result));
	}
}
