/*
 * Checks the process-wide application state: run modes, exit requests and core delegates. Since
 * this state outlives a single test, each test puts back what it changes, through a scope object,
 * an explicit reset or the removal of its listeners. An exit request must only be recorded, or the
 * test process would end before its checks ran.
 */
#include "Misc/App.h"

#include "HAL/PlatformMisc.h"
#include "Logging/LogCapture.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"

#include <gtest/gtest.h>

TEST(App, RunModesAreSettableAndRestored)
{
	struct FCase
	{
		const char* Name;
		bool bEditor;
		bool bPlayInEditor;
		bool bCommandlet;
		bool bServer;
		EBuildTargetType Target;
		bool bIsGame;
		const TCHAR* TargetText;
	};
	// A dedicated server counts as a game. An editor counts as one only while playing, and its
	// build target stays Editor even then.
	const FCase Cases[] = {
		{"game", false, false, false, false, EBuildTargetType::Game, true, TEXT("Game")},
		{"dedicated server", false, false, false, true, EBuildTargetType::Server, true, TEXT("Server")},
		{"editor", true, false, false, false, EBuildTargetType::Editor, false, TEXT("Editor")},
		{"editor playing", true, true, false, false, EBuildTargetType::Editor, true, TEXT("Editor")},
		{"commandlet", true, false, true, false, EBuildTargetType::Editor, false, TEXT("Editor")},
	};
	// Taken before the loop so the checks after it can tell that the state came back.
	const bool bEditorBefore = GIsEditor;
	const EBuildTargetType TargetBefore = FApp::GetBuildTargetType();
	for (const FCase& Case : Cases)
	{
		// Destroyed at the end of each pass, so one case's settings do not leak into the next.
		FScopedAppState Scope;
		GIsEditor = Case.bEditor;
		GIsPlayInEditorWorld = Case.bPlayInEditor;
		SetIsRunningCommandlet(Case.bCommandlet);
		SetIsRunningDedicatedServer(Case.bServer);
		FApp::SetBuildTargetType(Case.Target);
		FApp::SetUnattended(true);
		FApp::SetProjectName(TEXT("SampleProject"));

		EXPECT_EQ(FApp::IsGame(), Case.bIsGame) << Case.Name;
		EXPECT_EQ(IsRunningCommandlet(), Case.bCommandlet) << Case.Name;
		EXPECT_EQ(IsRunningDedicatedServer(), Case.bServer) << Case.Name;
		// Wrapping both sides in FString compares the text rather than the pointers.
		EXPECT_EQ(FString(LexToString(FApp::GetBuildTargetType())), FString(Case.TargetText)) << Case.Name;
		EXPECT_TRUE(FApp::IsUnattended()) << Case.Name;
		EXPECT_EQ(FString(FApp::GetProjectName()), FString(TEXT("SampleProject"))) << Case.Name;
	}
	EXPECT_EQ(GIsEditor, bEditorBefore);
	EXPECT_EQ(FApp::GetBuildTargetType(), TargetBefore);
	EXPECT_FALSE(IsRunningCommandlet());
	EXPECT_FALSE(FApp::IsUnattended());

	EBuildTargetType Parsed = EBuildTargetType::Unknown;
	// The lower-case input shows that parsing ignores case.
	EXPECT_TRUE(LexTryParseString(Parsed, TEXT("server")));
	EXPECT_EQ(Parsed, EBuildTargetType::Server);
	EXPECT_FALSE(LexTryParseString(Parsed, TEXT("Console")));
}

TEST(App, ExitRequestsAreRecordedNotPerformed)
{
	// An earlier request in the same process would make the first check fail.
	ResetEngineExitRequest();
	EXPECT_FALSE(IsEngineExitRequested());

	// Must exist before the request, whose log message it has to catch.
	FScopedLogCapture Capture;
	RequestEngineExit(TEXT("layout"));
	EXPECT_TRUE(IsEngineExitRequested());
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("Engine exit requested (reason: layout)")));
	// Cleared here so that the next check can be met only by the request made through
	// FPlatformMisc.
	ResetEngineExitRequest();

	FPlatformMisc::RequestExitWithStatus(true, 9);
	EXPECT_TRUE(IsEngineExitRequested());
	// Held by value, so the two checks below look at one snapshot of the request.
	const FPlatformExitRequest Request = FPlatformMisc::GetExitRequest();
	EXPECT_TRUE(Request.bForce);
	EXPECT_EQ(Request.ReturnCode, 9);
	ResetEngineExitRequest();
	EXPECT_FALSE(IsEngineExitRequested());
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
}

TEST(App, CoreDelegatesReachTheirListeners)
{
	TArray<FString> Order;
	// The lambda holds a reference to the local Order, so it has to be removed before the test
	// returns.
	const FDelegateHandle PreExit = FCoreDelegates::OnPreExit.AddLambda([&Order] { Order.Add(TEXT("pre-exit")); });
	const FDelegateHandle Paths = FCoreDelegates::GatherAdditionalLocResPathsCallback.AddLambda([](TArray<FString>& OutPaths) { OutPaths.Add(TEXT("/Mods/Loc")); });

	// Starts with one entry to show that listeners append to the caller's array instead of
	// replacing it.
	TArray<FString> Gathered = {TEXT("/Engine/Loc")};
	FCoreDelegates::GatherAdditionalLocResPathsCallback.Broadcast(Gathered);
	FCoreDelegates::OnPreExit.Broadcast();

	EXPECT_EQ(Gathered, TArray<FString>({TEXT("/Engine/Loc"), TEXT("/Mods/Loc")}));
	EXPECT_EQ(Order, TArray<FString>({TEXT("pre-exit")}));
	EXPECT_TRUE(FCoreDelegates::OnPreExit.Remove(PreExit));
	EXPECT_TRUE(FCoreDelegates::GatherAdditionalLocResPathsCallback.Remove(Paths));
	// Holds only if nothing else in the process has left a listener on this delegate.
	EXPECT_FALSE(FCoreDelegates::OnPreExit.IsBound());
}
