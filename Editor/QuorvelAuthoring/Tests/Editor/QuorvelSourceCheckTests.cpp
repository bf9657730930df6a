#include "QuorvelEditorUiFixture.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSourceCheck.h"
#include "Editor/QuorvelSourceCheckService.h"
#include "Editor/QuorvelModTaskRunner.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Widgets/SWindow.h"

namespace
{
	// The author's editor on the fixture's workspace with the staged tool, which runs the headless
	// editor's compatibility commandlet on the Mod's sources.
	class QuorvelSourceCheckRun : public FQuorvelEditorUiFixture
	{
	protected:
		static TArray<TSharedRef<SWindow>> IssuesWindows()
		{
			TArray<TSharedRef<SWindow>> Windows;
			for (const TSharedRef<SWindow>& Open : FSlateApplication::Get().GetTopLevelWindows())
			{
				if (Open->GetTitle().ToString() == TEXT("SDK compatibility issues"))
				{
					Windows.Add(Open);
				}
			}
			return Windows;
		}

		static TArray<FString> Rows(const TSharedRef<SWindow>& Window)
		{
			TArray<FString> Texts;
			FWidgetHarness Harness(Window);
			for (const TSharedRef<SWidget>& Row : Harness.FindAllByTag(TEXT("Quorvel.CompatibilityIssue")))
			{
				Texts.Add(FWidgetHarness::GetText(Row));
			}
			return Texts;
		}

		FString Issue(const TCHAR* Asset) const
		{
			return TEXT("QV4523  ") + FPaths::ConvertRelativePathToFull(Workspace.ModDir() / TEXT("Content") / Asset) + TEXT("\nQV4523: the source asset header is incomplete");
		}
	};
}

TEST_F(QuorvelSourceCheckRun, CheckAgainReplacesTheWindowWithTheNewReportsRows)
{
	// Two source assets too short for a package header: the tool reports two issues.
	Workspace.WriteText(Workspace.ModDir() / TEXT("Content/Broken.uasset"), TEXT("short"));
	Workspace.WriteText(Workspace.ModDir() / TEXT("Content/Torn.uasset"), TEXT("torn"));
	Start();
	FTestPump::Pump(1.0f);
	ASSERT_TRUE(Module.GetSourceCheck().IsStarted());
	ASSERT_TRUE(WaitForTask());
	TArray<TSharedRef<SWindow>> Windows = IssuesWindows();
	ASSERT_EQ(Windows.Num(), 1) << ToDisplay(Module.GetModTaskRunner().GetLastToolMessage());
	EXPECT_EQ(Rows(Windows[0]), TArray<FString>({Issue(TEXT("Broken.uasset")), Issue(TEXT("Torn.uasset"))}));

	// The author repairs one asset and checks again from the window: the tool runs once more and
	// one window lists what is left.
	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("Content/Broken.uasset")));
	const TSharedRef<SWindow> First = Windows[0];
	{
		FWidgetHarness Harness(First);
		ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.CheckAgain")).ToSharedRef()));
	}
	ASSERT_TRUE(Module.GetModTaskRunner().IsRunning()) << "Check again starts the check as the Mod task";
	ASSERT_TRUE(WaitForTask());
	Windows = IssuesWindows();
	ASSERT_EQ(Windows.Num(), 1);
	EXPECT_NE(&Windows[0].Get(), &First.Get()) << "the window shows the new report";
	EXPECT_EQ(QuorvelSDKCompatibility::GetIssuesWindow(), TSharedPtr<SWindow>(Windows[0]));
	EXPECT_EQ(Rows(Windows[0]), TArray<FString>({Issue(TEXT("Torn.uasset"))}));

	// Checking again with nothing changed still leaves one window.
	{
		FWidgetHarness Harness(Windows[0]);
		ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.CheckAgain")).ToSharedRef()));
	}
	ASSERT_TRUE(WaitForTask());
	EXPECT_EQ(IssuesWindows().Num(), 1);
	FSlateApplication::Get().ResetForTests();
}
