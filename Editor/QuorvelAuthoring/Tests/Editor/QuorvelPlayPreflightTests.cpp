/*
 * Runs the editor module's play preflight with its begin and end steps swapped for lambdas that
 * write their names into one shared list, so a test can compare what ran and in which order. A
 * table of cases then checks the answer, the log lines, the notification and the undo steps for
 * each kind of refusal. Where a test starts the module, it does so before scripting the steps. The
 * last test raises the editor's end-of-play event and reads the same list.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "Framework/Notifications/NotificationManager.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	// The module started on the workspace, its preflight steps replaced by scripted ones that record
	// what ran.
	class QuorvelPlayPreflightTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
		}
		void TearDown() override
		{
			// The module goes down before the fixture it started on. This also runs after a test
			// that never called StartupModule, so ShutdownModule has to cope with that.
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		void Script(bool bLifecycle, bool bSession, bool bNames)
		{
			Ran.Reset();
			// Works on a copy of the current steps, so a step not assigned below keeps what it
			// had. The lambdas take the flags by value because they run after this method has
			// returned.
			FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
			Steps.ValidateLifecycle = [this, bLifecycle](const FString&, FString& Error) {
				Ran.Add(TEXT("lifecycle"));
				Error = bLifecycle ? FString() : FString(TEXT("QV3670: lifecycle refused"));
				return bLifecycle;
			};
			Steps.BeginSession = [this, bSession](const FString& Plugin, FString& Error) {
				Ran.Add(TEXT("session ") + Plugin);
				Error = bSession ? FString() : FString(TEXT("QV4309: selected offline test profile is missing"));
				return bSession;
			};
			Steps.BeginNames = [this, bNames](const FString&, FString& Error) {
				Ran.Add(TEXT("names"));
				Error = bNames ? FString() : FString(TEXT("QV2337: PIE has no valid Mod identity"));
				return bNames;
			};
			Steps.EndSession = [this] { Ran.Add(TEXT("end session")); };
			Steps.EndNames = [this] { Ran.Add(TEXT("end names")); };
			Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
		}

		FQuorvelEditorModule Module;
		TArray<FString> Ran;
	};

	int32 CountStartingWith(const FLogCaptureDevice& Log, const TCHAR* Prefix)
	{
		int32 Count = 0;
		for (const FString& Message : Log.GetMessages())
		{
			Count += Message.StartsWith(Prefix) ? 1 : 0;
		}
		return Count;
	}
}

TEST_F(QuorvelPlayPreflightTest, WithoutAnAuthoredModThePreflightPassesSilently)
{
	FScopedLogCapture Log;
	EXPECT_TRUE(Module.RunPlayPreflight());
	EXPECT_EQ(Log.GetMessages(), TArray<FString>());
}

TEST_F(QuorvelPlayPreflightTest, EachFailingStepHasItsLineNotificationAndUndo)
{
	Module.StartupModule();
	ASSERT_TRUE(Module.AreStartupHooksBound());
	// "%%s" survives this first Printf as "%s", which the loop fills with "content" or
	// "translation" for each case.
	const FString Content = FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"modType\": \"%%s\"}"),
		FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId);
	struct FCase
	{
		const char* Name;
		bool bTranslation;
		bool bLifecycle, bSession, bNames;
		TFunction<void()> Arrange;
		bool bAllowed;
		TArray<FString> Ran;
		FString Line;
		float Seconds;
		SNotificationItem::ECompletionState State;
		// Counts the begin steps that get a timing line. Undo steps get none, so the "SDK session"
		// case records three entries but expects 2. A translation Mod expects 0 although its
		// session step runs.
		int32 StepLines;
	};
	const FString Session = TEXT("session QV_Hello");
	// A lifecycle refusal undoes nothing, while a names refusal ends the session but not the
	// names. A missing Contract is found after the lifecycle step and before the session begins,
	// yet the session is still ended. The first translation row passes with its lifecycle and
	// names flags false, which shows that those steps are not asked.
	const FCase Cases[] = {
		{"all steps pass", false, true, true, true, [] {}, true, {TEXT("lifecycle"), Session, TEXT("names")}, FString(), 0, SNotificationItem::CS_None, 3},
		{"lifecycle", false, false, true, true, [] {}, false, {TEXT("lifecycle")},
			TEXT("Mod PIE lifecycle validation denied: QV3670: lifecycle refused"), 6.0f, SNotificationItem::CS_Fail, 1},
		{"SDK session", false, true, false, true, [] {}, false, {TEXT("lifecycle"), Session, TEXT("end session")},
			TEXT("Mod PIE preflight denied: QV4309: selected offline test profile is missing"), 10.0f, SNotificationItem::CS_None, 2},
		{"names", false, true, true, false, [] {}, false, {TEXT("lifecycle"), Session, TEXT("names"), TEXT("end session")},
			TEXT("Mod PIE preflight denied: QV2337: PIE has no valid Mod identity"), 10.0f, SNotificationItem::CS_None, 3},
		{"no Contract", false, true, true, true, [this] { LoseContract(); }, false, {TEXT("lifecycle"), TEXT("end session")},
			TEXT("Mod PIE preflight denied: QV2400: no SDK Contract"), 10.0f, SNotificationItem::CS_None, 1},
		{"registry being replaced", false, true, true, true, [] { ReplaceRegistry(); }, false, {TEXT("lifecycle"), TEXT("end session")},
			TEXT("Mod PIE preflight denied: QV4313: SDK dependency policy is unavailable or is being replaced"), 10.0f, SNotificationItem::CS_None, 1},
		{"translation Mod", true, false, true, false, [] {}, true, {Session}, FString(), 0, SNotificationItem::CS_None, 0},
		{"translation Mod, SDK session", true, true, false, true, [] {}, false, {Session, TEXT("end session")},
			TEXT("Translation Mod PIE preflight denied: QV4309: selected offline test profile is missing"), 6.0f, SNotificationItem::CS_Fail, 0},
	};
	for (const FCase& Case : Cases)
	{
		Workspace.WriteModProject(FString::Printf(*Content, Case.bTranslation ? TEXT("translation") : TEXT("content")));
		Workspace.UseInProcess();
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		FSlateNotificationManager::Get().ResetForTests();
		Script(Case.bLifecycle, Case.bSession, Case.bNames);
		// Comes after the registry reset, which would undo it, and before the log capture, so that
		// messages it causes are not counted.
		Case.Arrange();
		FScopedLogCapture Log;
		EXPECT_EQ(Module.RunPlayPreflight(), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Ran, Case.Ran) << Case.Name;
		EXPECT_EQ(CountStartingWith(Log, TEXT("Mod preview preflight: ")), 1) << Case.Name << ": one whole-time line, whatever the answer";
		// The whole-time line also starts with "Mod preview ", hence the minus one: three such
		// lines in the log mean two steps.
		EXPECT_EQ(CountStartingWith(Log, TEXT("Mod preview ")) - 1, Case.StepLines) << Case.Name << ": one timing per step run";
		const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
		if (Case.Line.IsEmpty())
		{
			EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Warning), 0) << Case.Name;
			EXPECT_EQ(Shown.Num(), 0) << Case.Name;
			continue;
		}
		EXPECT_TRUE(Log.ContainsMessage(Case.Line)) << Case.Name;
		// Asserted rather than expected, because the lines below index the first notification.
		ASSERT_EQ(Shown.Num(), 1) << Case.Name;
		EXPECT_EQ(Shown[0]->GetInfo().ExpireDuration, Case.Seconds) << Case.Name;
		EXPECT_EQ(Shown[0]->GetCompletionState(), Case.State) << Case.Name;
		EXPECT_TRUE(Case.Line.EndsWith(Shown[0]->GetText().ToString())) << Case.Name << ": the notification carries the step's text";
	}
}

TEST_F(QuorvelPlayPreflightTest, TheEndOfPlayReleasesTheNamesThenTheSession)
{
	Module.StartupModule();
	// The steps are replaced after start-up, so the EndPIE handler has to look them up when it
	// fires. No preflight ran before it, and both releases are still expected.
	Script(true, true, true);
	FEditorDelegates::EndPIE.Broadcast(false);
	EXPECT_EQ(Ran, (TArray<FString>{TEXT("end names"), TEXT("end session")}));
}
