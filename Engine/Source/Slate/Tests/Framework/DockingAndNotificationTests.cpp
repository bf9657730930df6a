/*
 * Checks tabs, notifications and message dialogs without a real user: FTestPump moves time on,
 * FDialogScript gives the answers and FWidgetHarness closes tabs and windows. The managers and the
 * dialog script are reached through global accessors, so the tests share them and rely on the
 * fixture's teardown to empty them. Callbacks count into locals of the test by reference, which
 * lets an expectation show whether a delegate ran. A dialog that found no answer is recorded as a
 * failure and fails the test at teardown, unless the script is reset first.
 */
#include "SlateTestFixture.h"

#include "Framework/Application/DialogScript.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Misc/ScopedSlowTask.h"
#include "Misc/TestPump.h"
#include "Widgets/Text/STextBlock.h"

using SlateTest::Utf8;

namespace
{
	using Tabs = FSlateTestFixture;
	using Notifications = FSlateTestFixture;
	using Dialogs = FSlateTestFixture;
}

TEST_F(Tabs, InvokeSpawnsOnceBringsAnOpenTabForwardAndHonoursCanClose)
{
	int32 Spawns = 0;
	// Captured by reference in the close check, so flipping it later changes the answer of the tab
	// that is already open.
	bool bMayClose = false;
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("Panel"), FOnSpawnTab::CreateLambda([&](const FSpawnTabArgs&)
		{
			++Spawns;
			return SNew(SDockTab).TabRole(ETabRole::NomadTab).Label(FText::FromString(TEXT("Panel")))
				.OnCanCloseTab_Lambda([&bMayClose]() { return bMayClose; })[SNew(STextBlock).Text(FText::FromString(TEXT("Body")))];
		})).SetDisplayName(FText::FromString(TEXT("Panel")));
	// A second tab, needed only to push Panel into the background.
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("Other"), FOnSpawnTab::CreateLambda([](const FSpawnTabArgs&) { return SNew(SDockTab); }));

	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("Panel")));
	ASSERT_TRUE(Tab.IsValid());
	// Other takes the foreground here, so the next call for Panel has to bring the open tab
	// forward; Spawns stays at 1 because no second one is made.
	FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("Other")));
	EXPECT_FALSE(Tab->IsForeground());
	EXPECT_EQ(FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("Panel"))), Tab);
	EXPECT_EQ(Spawns, 1);
	EXPECT_TRUE(Tab->IsForeground());
	EXPECT_TRUE(FWidgetHarness().FindByText(TEXT("Body")).IsValid()) << "open tabs are walked";

	FWidgetHarness Harness;
	EXPECT_FALSE(Harness.CloseTab(Tab.ToSharedRef()));
	EXPECT_EQ(Utf8(Harness.GetLastError()), "the tab \"Panel\" refused to close");
	EXPECT_TRUE(Tab->IsOpen());
	bMayClose = true;
	EXPECT_TRUE(Harness.CloseTab(Tab.ToSharedRef()));
	EXPECT_FALSE(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(TEXT("Panel"))).IsValid());

	// The ban is filed under an owner name. Once that owner is withdrawn, the last call can no
	// longer fail because of the ban, so it shows the effect of removing the spawner.
	FGlobalTabmanager::Get()->GetTabPermissionList().AddDenyListItem(TEXT("Owner"), TEXT("Panel"));
	EXPECT_FALSE(FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("Panel"))).IsValid());
	FGlobalTabmanager::Get()->GetTabPermissionList().UnregisterOwner(TEXT("Owner"));
	EXPECT_TRUE(FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(TEXT("Panel")));
	EXPECT_FALSE(FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("Panel"))).IsValid());
}

TEST_F(Notifications, SecondLineIsEvaluatedOnlyWhenDrawnAndButtonsFollowTheState)
{
	int32 SubTextReads = 0;
	int32 Cancels = 0;
	int32 Retries = 0;
	FNotificationInfo Info(FText::FromString(TEXT("Building")));
	// Counts its own evaluations, so the test can tell that five seconds of pumping read nothing
	// and that one draw read it once.
	Info.SubText = TAttribute<FText>::CreateLambda([&SubTextReads]() { ++SubTextReads; return FText::FromString(TEXT("step 2")); });
	// Keeps the item from expiring by itself, which the 60 second pump below depends on.
	Info.bFireAndForget = false;
	Info.WidthOverride = 420.0f;
	// Each button is tied to one state: Cancel answers a click while the item is pending, Retry
	// once it has failed, and a click in the other state returns false.
	Info.ButtonDetails.Add(FNotificationButtonInfo(FText::FromString(TEXT("Cancel")), FText::GetEmpty(), FSimpleDelegate::CreateLambda([&Cancels]() { ++Cancels; }),
		SNotificationItem::CS_Pending));
	Info.ButtonDetails.Add(FNotificationButtonInfo(FText::FromString(TEXT("Retry")), FText::GetEmpty(), FSimpleDelegate::CreateLambda([&Retries]() { ++Retries; }),
		SNotificationItem::CS_Fail));
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	Item->SetCompletionState(SNotificationItem::CS_Pending);
	FTestPump::Pump(5.0f);
	EXPECT_EQ(SubTextReads, 0);
	EXPECT_EQ(Utf8(Item->DrawSubText().ToString()), "step 2");
	EXPECT_EQ(SubTextReads, 1);

	EXPECT_FALSE(Item->ClickButton(FText::FromString(TEXT("Retry"))));
	EXPECT_TRUE(Item->ClickButton(FText::FromString(TEXT("Cancel"))));
	Item->SetCompletionState(SNotificationItem::CS_Fail);
	EXPECT_FALSE(Item->ClickButton(FText::FromString(TEXT("Cancel"))));
	EXPECT_TRUE(Item->ClickButton(FText::FromString(TEXT("Retry"))));
	EXPECT_EQ(Cancels, 1);
	EXPECT_EQ(Retries, 1);
	// The history starts with CS_None, the state before the first call, so two calls of
	// SetCompletionState give three entries.
	EXPECT_EQ(Item->GetStateHistory(),
		(TArray<SNotificationItem::ECompletionState>{SNotificationItem::CS_None, SNotificationItem::CS_Pending, SNotificationItem::CS_Fail}));

	// A kept item stays until told to expire, then fades out over two seconds.
	FTestPump::Pump(60.0f);
	EXPECT_EQ(FSlateNotificationManager::Get().GetNotifications().Num(), 1);
	// The wait counts from ExpireAndFadeout: after 5.9 seconds the item is still shown, 0.1 more
	// completes the 6.0 and starts the fade, and 2.0 more removes the item.
	Item->SetExpireDuration(6.0f);
	Item->ExpireAndFadeout();
	FTestPump::Pump(5.9f);
	EXPECT_EQ(Item->GetPhase(), SNotificationItem::EPhase::Shown);
	FTestPump::Pump(0.1f);
	EXPECT_EQ(Item->GetPhase(), SNotificationItem::EPhase::FadingOut);
	FTestPump::Pump(2.0f);
	EXPECT_EQ(FSlateNotificationManager::Get().GetNotifications().Num(), 0);
}

TEST_F(Notifications, TheLinkReadsShowLogUnlessRelabelledAndShowsOnlyWhenBound)
{
	int32 LogsShown = 0;
	// No delegate is bound, so there is no link text to draw and a click reports false.
	FNotificationInfo Plain(FText::FromString(TEXT("Saved")));
	const TSharedPtr<SNotificationItem> Unlinked = FSlateNotificationManager::Get().AddNotification(Plain);
	EXPECT_TRUE(Unlinked->DrawHyperlinkText().IsEmpty());
	EXPECT_FALSE(Unlinked->ClickHyperlink());

	FNotificationInfo Linked(FText::FromString(TEXT("Export failed")));
	Linked.Hyperlink = FSimpleDelegate::CreateLambda([&LogsShown]() { ++LogsShown; });
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Linked);
	EXPECT_EQ(Utf8(Item->DrawHyperlinkText().ToString()), "Show Log");
	EXPECT_TRUE(Item->ClickHyperlink());
	EXPECT_EQ(LogsShown, 1);

	int32 LabelReads = 0;
	// The delegate stays bound from above, and the label counts its evaluations: adding the item
	// reads nothing, drawing the link reads it once.
	Linked.HyperlinkText = TAttribute<FText>::CreateLambda([&LabelReads]() { ++LabelReads; return FText::FromString(TEXT("Open folder")); });
	const TSharedPtr<SNotificationItem> Relabelled = FSlateNotificationManager::Get().AddNotification(Linked);
	EXPECT_EQ(LabelReads, 0);
	EXPECT_EQ(Utf8(Relabelled->DrawHyperlinkText().ToString()), "Open folder");
	EXPECT_EQ(LabelReads, 1);
}

TEST_F(Dialogs, ScriptedAnswersAreConsumedInOrderAndQuestionsRecorded)
{
	// Queued before the question is asked. Cancel differs from the default Yes, so the result
	// proves that the script answered.
	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	const FText Title = FText::FromString(TEXT("Unsaved changes"));
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNoCancel, EAppReturnType::Yes, FText::FromString(TEXT("Save?")), &Title), EAppReturnType::Cancel);
	{
		// The block ends the task before its record is read. The frame is entered without a text
		// of its own, and the record shows the task's text, Exporting, for it.
		FScopedSlowTask Task(1.0f, FText::FromString(TEXT("Exporting")));
		Task.MakeDialog();
		Task.EnterProgressFrame(1.0f);
	}
	// Asserted, not just expected, because the indexing below would run past the end if there were
	// fewer requests.
	ASSERT_EQ(FDialogScript::Get().GetRequests().Num(), 2);
	const FDialogScript::FRequest& Message = FDialogScript::Get().GetRequests()[0];
	EXPECT_EQ(Utf8(Message.Title), "Unsaved changes");
	EXPECT_EQ(Message.MessageType, EAppMsgType::YesNoCancel);
	EXPECT_EQ(Message.DefaultAnswer, EAppReturnType::Yes);
	const FDialogScript::FRequest& Slow = FDialogScript::Get().GetRequests()[1];
	EXPECT_TRUE(Slow.bShownAsDialog);
	EXPECT_EQ(Slow.AmountOfWork, 1.0f);
	EXPECT_EQ(Slow.Frames, TArray<FString>{TEXT("Exporting")});
}

TEST_F(Dialogs, AQuestionWithoutAnAnswerFailsNamingItsTitleAndNeverTakesTheDefault)
{
	const FText Title = FText::FromString(TEXT("Replace file"));
	// The script holds no answer yet, so Cancel comes back although the default is Yes, and the
	// title is recorded as a failure.
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNo, EAppReturnType::Yes, FText::FromString(TEXT("Replace?")), &Title), EAppReturnType::Cancel);
	FDialogScript::Get().AnswerFiles({TEXT("/a.png")});
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(TEXT("Done")), &Title), EAppReturnType::Cancel) << "a file answer does not answer a message";
	EXPECT_EQ(FDialogScript::Get().GetFailures(),
		(TArray<FString>{TEXT("Message dialog \"Replace file\" had no scripted answer"), TEXT("Message dialog \"Replace file\" had no scripted answer")}));
	// Clears the two expected failures; teardown would otherwise report each of them against this
	// test.
	FDialogScript::Get().Reset();
}

TEST_F(Dialogs, BestParentIsTheWidgetsWindowElseTheActiveOne)
{
	EXPECT_FALSE(FSlateApplication::Get().FindBestParentWindowForDialogs(nullptr).IsValid());
	TSharedPtr<STextBlock> Text;
	// Text is kept so that the window can be looked up from a widget inside it.
	const TSharedRef<SWindow> First = FSlateApplication::Get().AddWindow(SNew(SWindow).Title(FText::FromString(TEXT("First"))).ClientSize(FVector2D(860, 560))[SAssignNew(Text, STextBlock)]);
	const TSharedRef<SWindow> Second = FSlateApplication::Get().AddWindow(SNew(SWindow).Title(FText::FromString(TEXT("Second"))));
	EXPECT_EQ(FSlateApplication::Get().FindBestParentWindowForDialogs(Text), First);
	// With no widget to go by, the window added last is chosen; closing it hands the role back to
	// First.
	EXPECT_EQ(FSlateApplication::Get().FindBestParentWindowForDialogs(nullptr), Second);
	EXPECT_TRUE(FWidgetHarness().CloseWindow(Second));
	EXPECT_EQ(FSlateApplication::Get().FindBestParentWindowForDialogs(nullptr), First);
	EXPECT_EQ(First->GetClientSizeInScreen(), FVector2D(860, 560));
}
