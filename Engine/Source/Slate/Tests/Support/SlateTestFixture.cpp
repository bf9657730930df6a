/*
 * Turns unanswered dialogs into test failures, then puts the shared Slate state back to its start
 * for the next test.
 */
#include "SlateTestFixture.h"

#include "Framework/Application/DialogScript.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Styling/AppStyle.h"

void SlateTest::ResetSlate()
{
	// Must come before the script is reset, which empties this list.
	for (const FString& Failure : FDialogScript::Get().GetFailures())
	{
		ADD_FAILURE() << Utf8(Failure);
	}
	FDialogScript::Get().Reset();
	FSlateApplication::Get().ResetForTests();
	FGlobalTabmanager::Get()->ResetForTests();
	FSlateNotificationManager::Get().ResetForTests();
	FAppStyle::SetAppStyleSet(nullptr);
	FAppStyle::GetCoreStyle().ClearMissingNames();
}
