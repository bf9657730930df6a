/*
 * Starts the editor executable as a child process on temporary workspaces and judges each run from
 * outside: by its exit code, the text it printed and the files it left. The table-driven tests
 * give every case a fresh workspace, change it or build its command line, launch the editor and
 * compare the result with the case's row. The workspace must be prepared before the launch,
 * because the child reads it from disk. Two groups of helpers turn raw output into something
 * comparable: one joins the traced start-up or shut-down steps, the other counts whole lines.
 * Expected steps and many expected messages come from the constants and lists of the included
 * headers, so a changed text there moves both sides together.
 */
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "QuorvelCommandlets.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "QuorvelTypeRuleRequests.h"
#include "QuorvelTypes.h"
#include "QuorvelModuleStepLists.h"
#include "QuorvelWorkspaceFixture.h"
#include "Editor/QuorvelStartupChecks.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedEvent.h"
#include "HAL/PlatformProcess.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The Mod editor as the launcher starts it: the headless editor of the staged distribution on the
// fixture's SDK workspace. Named events live in a private folder per test, so no other editor of
// the user sees them.
namespace
{
	// The runtime folder is an environment variable of the whole test process, not of one object,
	// so SetUp and TearDown must stay a pair. Tests of this fixture cannot run side by side in one
	// process.
	class QuorvelHeadlessEditor : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Read before the variable is replaced below; TearDown has no other source for the old
			// value. GoogleTest calls TearDown even when an assertion in SetUp fails, so this line
			// must also come before the first ASSERT.
			PreviousRuntimeDir = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_RUNTIME_DIR"));
			const FString Events = Workspace.Root() / TEXT("Events");
			IFileManager::Get().MakeDirectory(*Events, true);
			// A runtime directory has to be accessible to its owner alone. The mode is set
			// explicitly because that of a newly made folder depends on the process's umask.
			ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Events), 0700), 0);
			// Set in this process rather than on a command line: the editors started later inherit
			// it, and an event the test itself creates lands in the same folder, where those
			// editors find it.
			FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *Events);
		}
		void TearDown() override { FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *PreviousRuntimeDir); }

		// Runs the editor to its end; returns its exit code and fills Output with what it printed.
		// An editor that starts asks to quit on its first frame ("QUIT_EDITOR").
		int32 Run(const FString& Arguments, FString& Output, bool bQuit = true) const
		{
			// Starts at -1 so that a process that never ran cannot be taken for one that ended
			// with 0.
			int32 Code = -1;
			FString Errors;
			// The project path is quoted because it may hold spaces. With bQuit false nothing asks
			// the editor to close, so the run has to end by itself or this call does not return.
			const FString Line = TEXT("\"") + Workspace.SdkProjectFile() + TEXT("\" ") + Arguments + (bQuit ? TEXT(" -ExecCmds=QUIT_EDITOR") : TEXT(""));
			// EXPECT rather than ASSERT, since a fatal GoogleTest assertion cannot be used in a
			// function that returns a value. After a failed launch the caller still gets -1.
			EXPECT_TRUE(FPlatformProcess::ExecProcess(*Workspace.EditorExecutable(), *Line, &Code, &Output, &Errors)) << ToDisplay(Line);
			// Callers search both streams at once. Standard error is appended as a block, so the
			// order of lines across the two streams says nothing about time.
			Output += Errors;
			return Code;
		}

		// GoogleTest builds a new fixture object for each test, so what one test deletes or writes
		// in this workspace does not reach the next.
		FQuorvelWorkspaceFixture Workspace;
		FString PreviousRuntimeDir;
	};
}

TEST_F(QuorvelHeadlessEditor, OpensTheModWorkspaceOnTheLauncherLine)
{
	FString Output;
	EXPECT_EQ(Run(Workspace.LauncherArguments(), Output), 0) << ToDisplay(Output);
	EXPECT_TRUE(Output.Contains(TEXT("Standalone Mod project QV_Hello mounted from ") + Workspace.ModDir() / TEXT("Content"))) << ToDisplay(Output);
	// A plain substring search over everything printed: a harmless message that merely contains
	// the word would fail the test as well.
	EXPECT_FALSE(Output.Contains(TEXT("Error"))) << ToDisplay(Output);
}

// The exit code alone would not show a menu or ticker that failed to register, so both runs must
// also be free of errors and warnings.
TEST_F(QuorvelHeadlessEditor, StartsItsUserInterfaceAndShutsDownCleanlyInBothCultures)
{
	// Menus, tabs, badges, the Play guard and the tickers are installed and removed again.
	for (const TCHAR* Culture : {TEXT("en"), TEXT("zh-Hans")})
	{
		FString Output;
		EXPECT_EQ(Run(Workspace.LauncherArguments() + TEXT(" -culture=") + Culture, Output), 0) << ToDisplay(Output);
		EXPECT_FALSE(Output.Contains(TEXT("Error"))) << ToDisplay(Culture) << "\n" << ToDisplay(Output);
		EXPECT_FALSE(Output.Contains(TEXT("Warning"))) << ToDisplay(Culture) << "\n" << ToDisplay(Output);
	}
}

// No first editor is started. The test process holds the named event an interactive editor claims,
// which is enough to make the child believe another one is open.
TEST_F(QuorvelHeadlessEditor, ASecondInteractiveEditorIsRefusedUntilTheFirstEnds)
{
	uint32 Error = 0;
	// The name must match the one the editor uses, and the event must stay alive through the first
	// run. Both processes meet on it through the XDG_RUNTIME_DIR set in SetUp.
	TUniquePtr<FPlatformNamedEvent> First = FPlatformNamedEvent::Create(TEXT("Local\\Quorvel.AuthorEditor.Interactive"), Error);
	ASSERT_TRUE(First.IsValid());
	FString Output;
	// This refusal has an exit code of its own, 9, so a caller can tell it from the refusals that
	// end with 0 or 1.
	EXPECT_EQ(Run(Workspace.LauncherArguments(), Output), 9);
	EXPECT_TRUE(Output.Contains(TEXT("QV1830: A Mod editor is already open. Close it before opening another."))) << ToDisplay(Output);
	// Letting go of the event has to come before the second run, which would otherwise be refused
	// too. That run also shows that the refused one left no claim behind.
	First.Reset();
	EXPECT_EQ(Run(Workspace.LauncherArguments(), Output), 0) << ToDisplay(Output);
}

TEST_F(QuorvelHeadlessEditor, WrongStartsLogTheirTextAndExit)
{
	// One wrong start. Many of these refusals still exit with 0, so ExitCode alone cannot tell
	// them from a good run; the Expected text is what proves the refusal.
	struct FCase
	{
		const char* Name;
		// Changes the case's own workspace before the launch; an empty function means the fault
		// lies in Arguments alone.
		TFunction<void(FQuorvelWorkspaceFixture&)> Break;
		FString Arguments;
		FString Expected;
		int32 ExitCode;
	};
	// Built from the fixture's Workspace, so it carries that workspace's paths. The loop below
	// swaps them for those of the case's own workspace.
	const FString Launcher = Workspace.LauncherArguments();
	const FCase Cases[] = {
		{"no project", [](FQuorvelWorkspaceFixture&) {}, TEXT("-QuorvelLauncherSession"), TEXT("Select a standalone Mod.qvelproject before opening the SDK editor"), 0},
		{"misnamed project", [](FQuorvelWorkspaceFixture& W) { W.WriteText(W.ModDir() / TEXT("Other.qvelproject"), TEXT("{}")); },
			Launcher.Replace(TEXT("Mod.qvelproject"), TEXT("Other.qvelproject")), TEXT("Select a standalone Mod.qvelproject before opening the SDK editor"), 0},
		{"identity", [](FQuorvelWorkspaceFixture&) {}, Launcher.Replace(TEXT("-QuorvelSelectedMod=hello-arena"), TEXT("-QuorvelSelectedMod=other")),
			TEXT("Mod workspace identity does not match the selected Mod"), 0},
		{"5.1.0 source",
			[](FQuorvelWorkspaceFixture& W) {
				// A project.json in place of a usable Mod project: its game id is the fixture's,
				// but it names engine 5.1.0, and the start must end with the mismatch text.
				W.WriteText(W.ModDir() / TEXT("project.json"),
					TEXT("{\"id\": \"hello-arena\", \"namespace\": \"QV_Hello\", \"gameId\": \"arena\", \"hostContract\": \"c\", \"cookProfile\": \"Windows\", ")
					TEXT("\"engineVersion\": \"5.1.0\", \"apiVersion\": 1}"));
			},
			Launcher, TEXT("Mod source and selected SDK game/API/Contract/engine do not match"), 0},
		{"no workspace file", [](FQuorvelWorkspaceFixture& W) { IFileManager::Get().Delete(*(W.SdkDir() / TEXT(".quorvel-sdk-workspace.json"))); }, Launcher,
			TEXT("Open this Mod through QuorvelEditor so it receives an isolated writable SDK workspace"), 0},
		{"no editor receipt",
			[](FQuorvelWorkspaceFixture& W) {
				// Comes before the delete, which goes through DistributionDir(). In the other
				// order the receipt would vanish from the distribution in use before the switch,
				// and other cases would fail with it.
				W.UsePrivateDistribution();
				IFileManager::Get().Delete(*(W.DistributionDir() / TEXT("QuorvelEditor.receipt.json")));
			},
			Launcher, TEXT("Quorvel SDK refused: QV3920: Quorvel Editor receipt, SDK metadata or API is missing"), 0},
		{"broken layout",
			[](FQuorvelWorkspaceFixture& W) {
				// The private distribution is again taken first. The text written next is
				// well-formed JSON, yet the expected refusal is a SHA-256 mismatch: the resource
				// is judged by its bytes, not by whether it parses.
				W.UsePrivateDistribution();
				W.WriteText(W.DistributionDir() / TEXT("Engine/Quorvel/Config/EditorTrimPolicy.json"), TEXT("{\"schemaVersion\": 1}"));
			},
			Launcher, TEXT("QV4312: builtin authoring resource SHA-256 mismatch: Config/EditorTrimPolicy.json"), 1},
		{"mixed GUI export", [](FQuorvelWorkspaceFixture&) {}, Launcher + TEXT(" -quorvelguisdkbaselineexport"),
			TEXT("QV4312: GUI export rejects mixed editor/workspace/commandlet arguments: quorvelproject"), 1},
	};
	for (const FCase& Case : Cases)
	{
		// A new workspace per case keeps one case's damage from deciding the outcome of the next.
		FQuorvelWorkspaceFixture Broken;
		Case.Break(Broken);
		FString Output;
		int32 Code = -1;
		FString Errors;
		// Arguments were built for Workspace, so its root is replaced by this case's root. With
		// roots /A and /B, a project path /A/x becomes /B/x; without this the editor would open
		// the undamaged Mod.
		const FString Line = TEXT("\"") + Broken.SdkProjectFile() + TEXT("\" ") + Case.Arguments.Replace(*Workspace.Root(), *Broken.Root()) + TEXT(" -ExecCmds=QUIT_EDITOR");
		// Unlike Run, this loop does not append Errors to Output, so Expected has to appear on
		// standard output.
		ASSERT_TRUE(FPlatformProcess::ExecProcess(*Broken.EditorExecutable(), *Line, &Code, &Output, &Errors)) << Case.Name;
		EXPECT_EQ(Code, Case.ExitCode) << Case.Name << "\n" << ToDisplay(Output);
		EXPECT_TRUE(Output.Contains(Case.Expected)) << Case.Name << "\n" << ToDisplay(Output);
	}
}

// A refused export must still leave a receipt that says how far it came, since whoever started it
// reads the file and not the log.
TEST_F(QuorvelHeadlessEditor, AGuiExportLeavesItsPreflightReceipt)
{
	// Removed before the run, so the SDK is no longer marked as a Mod workspace. The refusal
	// expected below concerns the SDK receipt instead.
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
	const FString Receipt = Workspace.Root() / TEXT("receipt.json");
	FString Output;
	const FString Arguments = FString::Printf(TEXT("-quorvelguisdkbaselineexport -QuorvelExportReceipt=\"%s\" -QuorvelExportNonce=0123456789abcdef0123456789abcdef -Out=\"%s\""),
		*Receipt, *(Workspace.Root() / TEXT("baselines.json")));
	// Runs without QUIT_EDITOR: an export has to end the process itself, also when it is refused.
	EXPECT_EQ(Run(Arguments, Output, false), 1) << ToDisplay(Output);
	FString Text;
	// Fatal, because the checks below need the text. The receipt has to exist although the run
	// ended with 1.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Receipt)) << ToDisplay(Output);
	// Compared as raw text without a space after the colon, so the receipt must be written as
	// condensed JSON; a pretty-printed one would fail here.
	EXPECT_TRUE(Text.Contains(TEXT("\"initStage\":\"preflight\""))) << ToDisplay(Text);
	EXPECT_TRUE(Text.Contains(TEXT("\"ok\":false"))) << ToDisplay(Text);
	// The fixture's SDK carries no sealed file inventory, so the precondition refuses it.
	EXPECT_TRUE(Text.Contains(TEXT("QV4313: SDK read-only baseline unsafe compiler source: Doc/SDK_Receipt.json"))) << ToDisplay(Text);
}

// The SDK maker's GUI export on the pristine SDK it sealed: the run exports, proves every file it
// wrote in the receipt and exits 0; the same run fails with exit code 1 when the Contract
// description's identity is malformed (an upper-case Contract id).
TEST_F(QuorvelHeadlessEditor, AGuiExportOnASealedPristineSdkAuthenticatesWhatItWrote)
{
	// ContractId is both sealed into the SDK and expected back in the receipt. An empty Report
	// means the receipt's report must be empty too; otherwise it is a part the report must
	// contain.
	struct FCase
	{
		const char* Name;
		FString ContractId;
		int32 ExitCode;
		FString Report;
	};
	const FCase Cases[] = {
		{"sealed SDK", FQuorvelWorkspaceFixture::ContractId, 0, FString()},
		{"upper-case Contract id", FString(FQuorvelWorkspaceFixture::ContractId).ToUpper(), 1, TEXT("QV4312: GUI export cannot read actual Contract identity ")},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelWorkspaceFixture Sdk;
		// Seals this case's id into the SDK, so the malformed id is part of the sealed state and
		// the run gets past the preflight that stops an unsealed SDK.
		Sdk.SealPristineSdk(Case.ContractId);
		const FString Receipt = Sdk.Root() / TEXT("receipt.json");
		const FString Out = Sdk.Root() / TEXT("Out/baselines.json");
		// The output folder is made here, so that a failure cannot come from a missing directory.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Out), true);
		const FString Line = FString::Printf(TEXT("\"%s\" -quorvelguisdkbaselineexport -QuorvelExportReceipt=\"%s\" -QuorvelExportNonce=0123456789abcdef0123456789abcdef -Out=\"%s\""),
			*Sdk.SdkProjectFile(), *Receipt, *Out);
		int32 Code = -1;
		FString Output;
		FString Errors;
		ASSERT_TRUE(FPlatformProcess::ExecProcess(*Sdk.EditorExecutable(), *Line, &Code, &Output, &Errors)) << Case.Name;
		Output += Errors;
		EXPECT_EQ(Code, Case.ExitCode) << Case.Name << "\n" << ToDisplay(Output);

		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Receipt)) << Case.Name << "\n" << ToDisplay(Output);
		TSharedPtr<FJsonObject> Written;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Written)) << ToDisplay(Text);
		EXPECT_EQ(Written->GetBoolField(TEXT("ok")), Case.ExitCode == 0) << Case.Name << "\n" << ToDisplay(Text);
		// The receipt is written before the process ends, so it can only state the code it
		// intends. Together with the check of Code above, this ties the recorded value to the real
		// one.
		EXPECT_EQ(Written->GetNumberField(TEXT("intendedExitCode")), Case.ExitCode) << Case.Name;
		// Both cases reach this stage, so the malformed id is refused after engine start-up, not
		// in the preflight.
		EXPECT_EQ(Written->GetStringField(TEXT("initStage")), TEXT("OnPostEngineInit")) << Case.Name << "\n" << ToDisplay(Text);
		EXPECT_EQ(Written->GetStringField(TEXT("requestNonce")), TEXT("0123456789abcdef0123456789abcdef")) << Case.Name;
		// The upper-case id must come back unaltered, neither dropped nor put in lower case,
		// although the run refuses it.
		EXPECT_EQ(Written->GetStringField(TEXT("contractId")), Case.ContractId) << Case.Name << ": the identity as read";
		const FString Report = Written->GetStringField(TEXT("report"));
		EXPECT_TRUE(Case.Report.IsEmpty() ? Report.IsEmpty() : Report.Contains(Case.Report)) << Case.Name << "\n" << ToDisplay(Report);

		// The export's own file first, then the policy folder with its index; each as it is on disk.
		const TArray<TSharedPtr<FJsonValue>> Outputs = Written->GetArrayField(TEXT("outputs"));
		// Fatal, because the first and the last entry are read next. It holds for the failing case
		// as well: a run that exits with 1 must still list what it wrote.
		ASSERT_GE(Outputs.Num(), 2) << Case.Name << "\n" << ToDisplay(Text);
		EXPECT_EQ(Outputs[0]->AsObject()->GetStringField(TEXT("path")), Out) << Case.Name;
		EXPECT_TRUE(Outputs.Last()->AsObject()->GetStringField(TEXT("path")).EndsWith(TEXT("/Resources/Quorvel/SDKPolicyBaselines/index.json"))) << Case.Name;
		for (const TSharedPtr<FJsonValue>& Value : Outputs)
		{
			const TSharedPtr<FJsonObject> File = Value->AsObject();
			const FString Path = File->GetStringField(TEXT("path"));
			// Hashed again from disk, so a file changed after the receipt was written, or one that
			// was never written, is caught.
			FString Sha256;
			FString Error;
			ASSERT_TRUE(QuorvelFiles::Sha256File(Path, Sha256, Error)) << Case.Name << ": " << ToDisplay(Error);
			EXPECT_EQ(File->GetStringField(TEXT("sha256")), Sha256) << Case.Name << ": " << ToDisplay(Path);
			// JSON numbers are read as double, hence the cast of the 64-bit size; the comparison
			// stays exact up to 2^53 bytes.
			EXPECT_EQ(File->GetNumberField(TEXT("bytes")), double(IFileManager::Get().FileSize(*Path))) << Case.Name << ": " << ToDisplay(Path);
		}
	}
}

namespace
{
	// The steps the editor traced in Output after Marker ("Start-up step: " or "Shut-down step: "),
	// in order, as one text.
	FString TracedSteps(const FString& Output, const TCHAR* Marker)
	{
		TArray<FString> Lines;
		Output.ParseIntoArrayLines(Lines);
		TArray<FString> Steps;
		for (const FString& Line : Lines)
		{
			// Looks for the marker anywhere in the line; the test below then demands the log
			// prefix at the very start, so a message that merely quotes a step is not counted.
			const int32 At = Line.Find(Marker);
			if (Line.StartsWith(TEXT("LogQuorvel: Verbose: ")) && At != INDEX_NONE)
			{
				// Cuts off everything through the marker. In "LogQuorvel: Verbose: Start-up step:
				// authoring layout" the marker is found at 21 and is 15 characters long, so
				// Mid(36) leaves "authoring layout".
				Steps.Add(Line.Mid(At + FCString::Strlen(Marker)).TrimStartAndEnd());
			}
		}
		// Joined by the same function as the expected lists, so both sides share one format and a
		// missing, extra or swapped step shows up as a different text.
		return QuorvelModuleStepLists::Join(Steps);
	}
}

// Each kind of run of the editor executable walks its own start-up steps and, after a full start,
// a finished run or an early stop alike, the shut-down steps that take back what those steps
// bound; its exit code and its log say how it ended.
TEST_F(QuorvelHeadlessEditor, EveryKindOfRunWalksItsStepsThroughTheExecutable)
{
	using namespace QuorvelModuleStepLists;
	// The three shut-down lists differ by how far the run came: a fully started editor, an editor
	// that stopped early (GUI exports use this one too), and a commandlet.
	const FString EditorShutdown = Join(Shutdown(EQuorvelShutdownKind::Editor));
	const FString EarlyEditorShutdown = Join(Shutdown(EQuorvelShutdownKind::EarlyEditor));
	const FString CommandletShutdown = Join(Shutdown(EQuorvelShutdownKind::Commandlet));
	// Shared by the successful and the refused export: the refusal must not shorten the traced
	// start-up.
	const FString GuiExportStartup = Join(Startup(EQuorvelRunKind::GuiExport));
	const auto Launcher = [](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -ExecCmds=QUIT_EDITOR"); };
	// Takes the workspace as a parameter because each case has its own; the receipt and output
	// paths must lie in the one being launched.
	const auto GuiExport = [](FQuorvelWorkspaceFixture& W) {
		return FString::Printf(TEXT("-quorvelguisdkbaselineexport -QuorvelExportReceipt=\"%s\" -QuorvelExportNonce=0123456789abcdef0123456789abcdef -Out=\"%s\""),
			*(W.Root() / TEXT("receipt.json")), *(W.Root() / TEXT("baselines.json")));
	};
	struct FCase
	{
		const char* Run;
		// Does two jobs: it brings the workspace into the state the case needs and returns the
		// arguments. It must therefore run exactly once, before the launch.
		TFunction<FString(FQuorvelWorkspaceFixture&)> Prepare;
		int32 ExitCode;
		FString Startup;
		FString Shutdown;
		FString Logged;
	};
	// The two refused editors expect the interactive list cut at the step that stops them, and the
	// early shut-down. They differ in exit code: 0 at the Mod project, 1 at the authoring layout.
	const FCase Cases[] = {
		{"GUI export",
			[&GuiExport](FQuorvelWorkspaceFixture& W) {
				W.SealPristineSdk();
				return GuiExport(W);
			},
			0, GuiExportStartup, EarlyEditorShutdown, TEXT("LogExit: Display: Exiting with status 0")},
		{"refused GUI export",
			[&GuiExport](FQuorvelWorkspaceFixture& W) {
				IFileManager::Get().Delete(*(W.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
				return GuiExport(W);
			},
			1, GuiExportStartup, EarlyEditorShutdown, TEXT("LogQuorvel: Error: QV4313: SDK read-only baseline unsafe compiler source: Doc/SDK_Receipt.json")},
		{"commandlet describing SDK baselines",
			[](FQuorvelWorkspaceFixture& W) {
				W.SealPristineSdk();
				return FString::Printf(TEXT("-run=QuorvelAuthorBaselines -DescribeSDKBaselines -Out=\"%s\""), *(W.Root() / TEXT("describe.json")));
			},
			0, Join(Startup(EQuorvelRunKind::DescribeBaselines)), CommandletShutdown, TEXT("LogQuorvel: Display: SDK Editor baselines: ")},
		{"other commandlet",
			[](FQuorvelWorkspaceFixture& W) {
				return W.LauncherArguments() + FString::Printf(TEXT(" -run=QuorvelCatalog -Mod=QV_Hello -Out=\"%s\""), *(W.Root() / TEXT("Catalog")));
			},
			// The fixture's Mod has no lifecycle entry, so the commandlet refuses it.
			1, Join(Startup(EQuorvelRunKind::Commandlet)), CommandletShutdown,
			TEXT("LogQuorvel: Error: QV3673: The default lifecycle entry is missing. Reopen the Mod to restore it.")},
		{"unattended editor", [&Launcher](FQuorvelWorkspaceFixture& W) { return Launcher(W) + TEXT(" -unattended"); }, 0, Join(Startup(EQuorvelRunKind::UnattendedEditor)), EditorShutdown,
			TEXT("LogQuorvel: Display: Watching published SDK for live updates: ")},
		{"interactive editor", Launcher, 0, Join(Startup(EQuorvelRunKind::InteractiveEditor)), EditorShutdown,
			TEXT("LogQuorvel: Display: Watching published SDK for live updates: ")},
		{"editor refused at the Mod project", [](FQuorvelWorkspaceFixture&) { return FString(TEXT("-QuorvelSelectedMod=hello-arena -ExecCmds=QUIT_EDITOR")); }, 0,
			Join(StartupUntil(EQuorvelRunKind::InteractiveEditor, TEXT("Mod project file"))), EarlyEditorShutdown, TEXT("LogQuorvel: Error: Select a standalone Mod.qvelproject before opening the SDK editor")},
		{"editor refused at the authoring layout",
			[&Launcher](FQuorvelWorkspaceFixture& W) {
				W.UsePrivateDistribution();
				W.WriteText(W.DistributionDir() / TEXT("Engine/Quorvel/Config/EditorTrimPolicy.json"), TEXT("{\"schemaVersion\": 1}"));
				return Launcher(W);
			},
			1, Join(StartupUntil(EQuorvelRunKind::InteractiveEditor, TEXT("authoring layout"))), EarlyEditorShutdown, TEXT("LogQuorvel: Error: QV4312: builtin authoring resource SHA-256 mismatch: Config/EditorTrimPolicy.json")},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelWorkspaceFixture Fixture;
		// The steps are logged at Verbose, which a log category does not print by default. Without
		// -LogCmds, TracedSteps would find nothing and return an empty list.
		const FString Line = TEXT("\"") + Fixture.SdkProjectFile() + TEXT("\" ") + Case.Prepare(Fixture) + TEXT(" -LogCmds=\"LogQuorvel Verbose\"");
		int32 Code = -1;
		FString Output;
		FString Errors;
		ASSERT_TRUE(FPlatformProcess::ExecProcess(*Fixture.EditorExecutable(), *Line, &Code, &Output, &Errors)) << Case.Run;
		Output += Errors;
		// For failure messages only. TracedSteps has to read the untouched Output, since it
		// recognises a step by the very prefix removed here.
		const std::string Shown = ToDisplay(Output.Replace(TEXT("LogQuorvel: Verbose: "), TEXT("")));
		EXPECT_EQ(Code, Case.ExitCode) << Case.Run << "\n" << Shown;
		EXPECT_EQ(TracedSteps(Output, TEXT("Start-up step: ")), Case.Startup) << Case.Run;
		EXPECT_EQ(TracedSteps(Output, TEXT("Shut-down step: ")), Case.Shutdown) << Case.Run;
		EXPECT_TRUE(Output.Contains(Case.Logged)) << Case.Run << "\n" << Shown;
		// The engine's own exit line must agree with the code the operating system reported, in
		// refused runs as well.
		EXPECT_TRUE(Output.Contains(FString::Printf(TEXT("LogExit: Display: Exiting with status %d"), Case.ExitCode))) << Case.Run << "\n" << Shown;
	}
}

namespace
{
	// The lines Output holds that equal Line, compared as UTF-8.
	int32 CountLines(const FString& Output, const FString& Line)
	{
		TArray<FString> Lines;
		Output.ParseIntoArrayLines(Lines);
		// Copied into a std::string because the macro's buffer lasts only to the end of the
		// statement. Comparing bytes also makes letter case count, which FString's own == ignores.
		const std::string Wanted = TCHAR_TO_UTF8(*Line);
		int32 Count = 0;
		for (const FString& Candidate : Lines)
		{
			// Counts instead of stopping at the first match, so that a caller can also reject a
			// line logged twice.
			Count += std::string(TCHAR_TO_UTF8(*Candidate)) == Wanted ? 1 : 0;
		}
		return Count;
	}

	// The fixture's Contract saved with the types AddTypes adds; the Contract of this process stays
	// as it was.
	void SaveContractWith(FQuorvelWorkspaceFixture& W, TFunctionRef<void(UQuorvelContract&)> AddTypes)
	{
		UQuorvelContract* Contract = W.MakeContract();
		// A copy taken before AddTypes runs, since the Contract object lives on in this process
		// after the save.
		const TArray<FQuorvelTypeInfo> Before = Contract->Types;
		AddTypes(*Contract);
		// EXPECT rather than ASSERT: a fatal assertion would return here and skip the restore
		// below, leaving the added types in the Contract.
		EXPECT_TRUE(UPackage::SavePackage(Contract->GetOutermost(), Contract, RF_Standalone, *(W.SdkDir() / TEXT("Content/Quorvel/DA_Contract.uasset"))));
		Contract->Types = Before;
	}
}

// Each commandlet run through the editor executable ends with its exit code and its one line, in
// the category the commandlet logs it in, compared whole as UTF-8 (a value with letters outside
// ASCII included); a run refused for a missing switch logs none, and the baseline description
// switch in another run refuses the start-up.
TEST_F(QuorvelHeadlessEditor, CommandletsEndWithTheirExitCodeAndOneLineThroughTheExecutable)
{
	const FString Entry = UQuorvelEntry::StaticClass()->GetPathName();
	const FString Missing = TEXT("/Script/QuorvelRuntime.QuorvelNoSuchEntry");
	const FString EntryPackage = TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry");
	// Begins with a space so that it can be appended directly to the launcher arguments.
	const auto Seed = [](const FString& Package, const FString& Parent) {
		return FString::Printf(TEXT(" -run=QuorvelAuthorSeed -CreateModBlueprint=%s -ParentClass=%s"), *Package, *Parent);
	};
	// The file behind EntryPackage: the root /QV_Hello/ stands for the Mod's Content folder, so
	// the rest of the package path follows it, plus ".uasset".
	const auto EntryFile = [](FQuorvelWorkspaceFixture& W) { return W.ModDir() / TEXT("Content/__QuorvelInternal/BP_ModEntry.uasset"); };
	// The lifecycle base with its two events open to Mods.
	const auto OpenEntry = [](UQuorvelContract& Contract) {
		using namespace QuorvelTypeRuleRequests;
		// Three of the four decisions of each request stay at Follow; just the last one is Allow.
		const EQuorvelDecision Follow = EQuorvelDecision::Follow;
		Publish(Contract, UQuorvelEntry::StaticClass(),
			{Request(TEXT("OnModStart"), EQuorvelMemberKind::Function, Follow, Follow, Follow, EQuorvelDecision::Allow),
				Request(TEXT("OnModStop"), EQuorvelMemberKind::Function, Follow, Follow, Follow, EQuorvelDecision::Allow)});
	};
	// Holds a space and letters outside ASCII on purpose: it tests the quoting on the command line
	// and the UTF-8 of the logged path.
	const auto Described = [](FQuorvelWorkspaceFixture& W) { return W.Root() / TEXT("Grüße 基线/baselines.json"); };
	struct FCase
	{
		const char* Name;
		// Runs before Line below, with the same workspace, so that both name the same paths.
		TFunction<FString(FQuorvelWorkspaceFixture&)> Prepare;
		int32 ExitCode;
		// The one line expected; without one (or besides it), no line may hold Marker.
		TFunction<FString(FQuorvelWorkspaceFixture&)> Line;
		FString Marker;
	};
	// Captures Text by value, because the returned function outlives the parameter. It serves as
	// Line and, in one case, as Prepare.
	const auto Fixed = [](const FString& Text) { return [Text](FQuorvelWorkspaceFixture&) { return Text; }; };
	// Exit code 2 stands for a run without a required switch, 1 for other refusals and failures.
	// Of the three cases with 2, the catalog must log its usage line, while the other two give no
	// Line and are checked through Marker.
	const FCase Cases[] = {
		{"seed of the default entry",
			[&](FQuorvelWorkspaceFixture& W) {
				// Saved before the launch, because the child sees the Contract only through the
				// asset on disk.
				SaveContractWith(W, [&OpenEntry](UQuorvelContract& Contract) { OpenEntry(Contract); });
				return W.LauncherArguments() + Seed(EntryPackage, Entry);
			},
			0, Fixed(TEXT("LogTemp: Display: ") + FString::Printf(QuorvelCommandletTexts::SeedCreated, *EntryPackage, *Entry)), FString()},
		// Without the events open to Mods the editor's checks fail the new Blueprint's compile.
		{"seed of an entry whose events the Contract keeps closed",
			[&](FQuorvelWorkspaceFixture& W) {
				SaveContractWith(W, [](UQuorvelContract& Contract) { QuorvelTypeRuleRequests::Publish(Contract, UQuorvelEntry::StaticClass(), {}); });
				return W.LauncherArguments() + Seed(EntryPackage, Entry);
			},
			1, Fixed(TEXT("LogQuorvel: Error: ") + FString::Printf(QuorvelCommandletTexts::SeedCompileFailed, *EntryPackage)), FString()},
		{"seed onto a folder where the package file belongs",
			[&](FQuorvelWorkspaceFixture& W) {
				SaveContractWith(W, [&OpenEntry](UQuorvelContract& Contract) { OpenEntry(Contract); });
				// A folder at the exact path of the package file makes the save fail. The Contract
				// saved above opens the events, so the seed gets past its compile and fails at
				// this later point.
				IFileManager::Get().MakeDirectory(*EntryFile(W), true);
				return W.LauncherArguments() + Seed(EntryPackage, Entry);
			},
			1, [&](FQuorvelWorkspaceFixture& W) { return TEXT("LogQuorvel: Error: ") + FString::Printf(QuorvelCommandletTexts::SeedSaveFailed, *EntryFile(W)); },
			FString()},
		{"seed outside the Mod's root", [&](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + Seed(TEXT("/QV_Other/BP_Seed"), Entry); }, 1,
			Fixed(FString(TEXT("LogTemp: Error: ")) + QuorvelCommandletTexts::SeedRefused), FString()},
		{"seed from a parent that does not load",
			[&](FQuorvelWorkspaceFixture& W) {
				// The Contract allows inheriting from the missing class, so the seed is not turned
				// away by the type rules and the refusal comes from the parent itself.
				SaveContractWith(W, [&Missing](UQuorvelContract& Contract) {
					FQuorvelTypeInfo& Type = Contract.Types.AddDefaulted_GetRef();
					Type.ClassPath = FSoftClassPath(Missing);
					Type.bAllowInheritance = true;
					Type.bAllowModDescendants = true;
				});
				return W.LauncherArguments() + Seed(EntryPackage, Missing);
			},
			1, Fixed(TEXT("LogQuorvel: Error: ") + FString::Printf(QuorvelCommandletTexts::SeedParentRefused, *Missing)), FString()},
		{"seed without a package", [&](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -run=QuorvelAuthorSeed -ParentClass=") + Entry; }, 2,
			nullptr, TEXT("Mod Blueprint")},
		{"catalog without an output", [](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -run=QuorvelCatalog -Mod=QV_Hello"); }, 2,
			Fixed(FString(TEXT("LogQuorvel: Error: ")) + QuorvelCommandletTexts::CatalogUsage), FString()},
		{"SDK compatibility", [](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -run=QuorvelCatalog -SDKCompatibility"); }, 0,
			Fixed(FString(TEXT("LogQuorvel: Display: SDK compatibility: ")) + QuorvelCommandletTexts::SdkCompatibilityWritten), FString()},
		// Without the Mod project the start-up refuses the run before the commandlet reads its switches.
		{"SDK compatibility without the project", Fixed(TEXT("-run=QuorvelCatalog -SDKCompatibility")), 1,
			Fixed(TEXT("LogQuorvel: Error: Select a standalone Mod.qvelproject before opening the SDK editor")), TEXT("SDK compatibility")},
		{"names bake outside a bake stage",
			[](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + FString::Printf(TEXT(" -run=QuorvelNamesBake -Mod=QV_Hello -Out=\"%s\""), *(W.Root() / TEXT("Bake"))); },
			1, Fixed(FString(TEXT("LogQuorvel: Display: Name baking: ")) + QuorvelNameBakingTexts::NotIsolated), FString()},
		{"names bake without an output", [](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -run=QuorvelNamesBake -Mod=QV_Hello"); }, 2, nullptr,
			TEXT("Name baking")},
		{"baselines described",
			[&](FQuorvelWorkspaceFixture& W) {
				// This run gets no launcher arguments; it works on the sealed SDK alone, without a
				// Mod.
				W.SealPristineSdk();
				IFileManager::Get().MakeDirectory(*FPaths::GetPath(Described(W)), true);
				return FString::Printf(TEXT("-run=QuorvelAuthorBaselines -DescribeSDKBaselines -Out=\"%s\""), *Described(W));
			},
			0, [&](FQuorvelWorkspaceFixture& W) { return TEXT("LogQuorvel: Display: ") + FString::Printf(QuorvelCommandletTexts::BaselinesLine, *Described(W)); }, FString()},
		{"baselines without the describe switch",
			[&](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + FString::Printf(TEXT(" -run=QuorvelAuthorBaselines -Out=\"%s\""), *Described(W)); },
			1, Fixed(TEXT("LogQuorvel: Display: SDK Editor baselines: ")), FString()},
		{"the describe switch in another run",
			[](FQuorvelWorkspaceFixture& W) { return W.LauncherArguments() + TEXT(" -run=QuorvelCatalog -SDKCompatibility -DescribeSDKBaselines"); }, 1,
			Fixed(FString(TEXT("LogQuorvel: Error: ")) + QuorvelStartupChecks::DescribeNeedsBaselines), FString()},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelWorkspaceFixture Fixture;
		const FString Line = TEXT("\"") + Fixture.SdkProjectFile() + TEXT("\" ") + Case.Prepare(Fixture);
		int32 Code = -1;
		FString Output;
		FString Errors;
		ASSERT_TRUE(FPlatformProcess::ExecProcess(*Fixture.EditorExecutable(), *Line, &Code, &Output, &Errors)) << Case.Name;
		Output += Errors;
		EXPECT_EQ(Code, Case.ExitCode) << Case.Name << "\n" << ToDisplay(Output);
		// An unset Line converts to false, and calling it would fail, so this check must come
		// first.
		if (Case.Line)
		{
			EXPECT_EQ(CountLines(Output, Case.Line(Fixture)), 1) << Case.Name << "\n" << ToDisplay(Output);
		}
		// Independent of Line: a case may demand one line and forbid another text, as the
		// compatibility run without a project does. It must log the refusal once and never mention
		// "SDK compatibility".
		if (!Case.Marker.IsEmpty())
		{
			EXPECT_FALSE(Output.Contains(Case.Marker)) << Case.Name << "\n" << ToDisplay(Output);
		}
	}
}
