/*
 * Checks that file dialogs take their answers from the dialog script, that the script records what
 * was asked, and that the platform goes away when the script says so. Answers have to be queued
 * before the dialogs are opened.
 */
#include "SlateTestFixture.h"

#include "DesktopPlatformModule.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Application/SlateApplication.h"

using SlateTest::Utf8;

namespace
{
	using DesktopPlatform = FSlateTestFixture;
}

TEST_F(DesktopPlatform, FileDialogsAreAnsweredByTheScriptAndRecordWhatWasAsked)
{
	const TSharedRef<SWindow> Window = FSlateApplication::Get().AddWindow(SNew(SWindow));
	FDialogScript::Get().AnswerFiles({TEXT("/out/My.umod")});
	// Answers are used in the order queued: the save dialog gets the file, the open dialog the
	// cancellation.
	FDialogScript::Get().CancelNextFileDialog();
	TArray<FString> Files;
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	ASSERT_NE(Platform, nullptr);
	EXPECT_TRUE(Platform->SaveFileDialog(FSlateApplication::Get().FindBestParentWindowHandleForDialogs(nullptr), TEXT("Export"), TEXT("/out"), TEXT("My.umod"),
		TEXT("Public editable Mod (*.umod)|*.umod"), 0, Files));
	EXPECT_EQ(Files, TArray<FString>{TEXT("/out/My.umod")});
	EXPECT_FALSE(Platform->OpenFileDialog(nullptr, TEXT("Import"), TEXT(""), TEXT(""), TEXT("PO (*.po)|*.po|JSON (*.json)|*.json"), 0, Files));
	// Files still held the save dialog's answer before the second call, so this shows that
	// cancelling empties the array.
	EXPECT_TRUE(Files.IsEmpty());

	const TArray<FDialogScript::FRequest>& Requests = FDialogScript::Get().GetRequests();
	ASSERT_EQ(Requests.Num(), 2);
	EXPECT_EQ(Requests[0].Kind, FDialogScript::EKind::SaveFile);
	EXPECT_TRUE(Requests[0].bHasParentWindow);
	EXPECT_EQ(Utf8(Requests[0].DefaultFile), "My.umod");
	EXPECT_EQ(Utf8(Requests[0].FileTypes), "Public editable Mod (*.umod)|*.umod");
	EXPECT_EQ(Requests[1].Kind, FDialogScript::EKind::OpenFile);
	EXPECT_EQ(Utf8(Requests[1].FileTypes), "PO (*.po)|*.po|JSON (*.json)|*.json");

	FDialogScript::Get().SetDesktopPlatformAvailable(false);
	// No reload is needed for the change to show, because Get consults the script each time.
	EXPECT_EQ(FDesktopPlatformModule::Get(), nullptr);
}
