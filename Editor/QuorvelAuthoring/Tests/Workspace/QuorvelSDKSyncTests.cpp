/*
 * Drives the live SDK sync from a republished SDK file to the reloaded packages, with a shell
 * script standing in for the tool. A test writes the orders the script obeys, starts the sync,
 * publishes new content and pumps the editor until the expected runs or notices appear. The sync
 * first runs the tool to plan, reads its report, and then either stops with a notice or runs the
 * tool again to apply that revision. What the tests check is the recorded arguments, the
 * notification history, the packages in memory and the state of the dependency policy. The last
 * tests feed the report parser directly.
 */
#include "Workspace/QuorvelSDKSync.h"

#include "Policy/QuorvelReadOnlyPolicies.h"
#include "QuorvelEditorUiFixture.h"
#include "QuorvelScriptedTool.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "DirectoryWatcherModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/PackageLoaders.h"
#include "Widgets/Notifications/SNotificationList.h"

#include <gtest/gtest.h>

namespace
{
	namespace Texts = QuorvelSDKSync::Texts;
	constexpr int32 MaxPumps = 2000000;

	// A workspace whose published SDK file exists, with a scripted tool in place of QuorvelTool.
	// The tool writes its arguments, one per line, to "run-<n>"; a plan run ("--plan-only") copies
	// "plan-report" to the report and exits with "plan-exit"; an apply run first runs the shell
	// lines of "apply-hook", then copies "apply-report" and exits with "apply-exit".
	class QuorvelSDKSyncTest : public FQuorvelScriptedToolFixture
	{
	protected:
		void SetUp() override
		{
			// The run number is the count of earlier run files, so the first run is run-0.
			// Arguments go to a temporary file that is then renamed, so a test polling for runs
			// can't read half a list. The loop keeps the previous argument in p, which is how the
			// value after --report ends up in r. The report is copied before the exit code is
			// chosen, so a failing run can still leave a report.
			SetUpScriptedTool(TEXT(R"SH(#!/bin/sh
d="%s"
n=$(ls "$d" | grep -c '^run-')
printf '%%s\n' "$@" > "$d/tmp-$n"; mv "$d/tmp-$n" "$d/run-$n"
p=""; k=apply; for a in "$@"; do case "$p" in --report) r="$a";; esac; [ "$a" = "--plan-only" ] && k=plan; p="$a"; done
[ "$k" = apply ] && [ -f "$d/apply-hook" ] && . "$d/apply-hook"
mkdir -p "$(dirname "$r")"; [ -f "$d/$k-report" ] && cp "$d/$k-report" "$r"
code=0; [ -f "$d/$k-exit" ] && code=$(cat "$d/$k-exit")
exit $code
)SH"));
			SdkFile = Workspace.Root() / TEXT("Arena.qvsdk");
			// The file has to exist before the sync starts, because an SDK file that hasn't
			// changed since then plans nothing. Tests publish again after StartSync to cause an
			// update.
			Publish(TEXT("first"));
			FSlateNotificationManager::Get().ResetForTests();
			FString Error;
			// The policies start out registered, so a test can tell an update that left them alone
			// from one that reset them.
			ASSERT_TRUE(QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error)) << TCHAR_TO_UTF8(*Error);
		}

		void TearDown() override
		{
			// Goes first: the sync's callbacks capture this fixture, and releasing the state ends
			// its watch before the packages and the workspace are taken down.
			State.Reset();
			for (const TCHAR* Name : {ChangedName, RemovedName, DirtyName})
			{
				if (UPackage* Package = FindPackage(nullptr, Name))
				{
					// The packages share fixed names between tests, so one left in memory would be
					// found and reused by the next test, with its old version and unsaved edit.
					Package->SetDirtyFlag(false);
					TArray<UObject*> Inner;
					GetObjectsWithOuter(Package, Inner, true);
					for (UObject* Object : Inner)
					{
						// RF_Standalone keeps an asset alive in the editor without any reference,
						// so it is cleared before the collection below.
						Object->ClearFlags(RF_Standalone);
						Object->MarkAsGarbage();
					}
					Package->MarkAsGarbage();
				}
			}
			CollectGarbage();
			QuorvelSDKOffline::ResetReadOnlyPolicies(false);
			FSlateNotificationManager::Get().ResetForTests();
			FQuorvelScriptedToolFixture::TearDown();
		}

		void Publish(const TCHAR* Content) { Workspace.WriteText(SdkFile, Content); }
		// Leaves an order for the scripted tool, under the file name the script looks for, such as
		// "plan-exit".
		void Order(const TCHAR* What, const FString& Value) { Workspace.WriteText(Script / What, Value); }
		// Body is pasted in right after the revision, so unless it is empty it must begin with a
		// comma.
		static FString ReportOf(const FString& Body) { return TEXT("{\"status\": \"ok\", \"revision\": \"r2\"") + Body + TEXT("}"); }

		// Starts the sync on the fixture with its own callbacks.
		void StartSync()
		{
			// A new state for each start, so stamps and results of an earlier sync don't carry
			// over. Updates is a member of the fixture and isn't reset here.
			State = MakeShared<FQuorvelSDKSyncState>();
			QuorvelSDKSync::StartLiveSync(State.ToSharedRef(), Workspace.ModProjectFile(), [this]() {
				++Updates;
				FString Error;
				// Registers the policies again as part of the update callback and keeps the
				// result, so a test can check that this worked at that moment.
				bRegistered = QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error);
			}, [this]() { return bCanApply; });
		}

		// Pumps until no plan run is left and the tool has run Count times or a new notice showed
		// (so that a run that stops early ends the wait too).
		bool RunUntil(int32 Count)
		{
			// Counted before pumping, so notices from earlier in the test don't end the wait at
			// once. Count, in contrast, is the total of runs since the script folder was last
			// emptied, not the number of new ones.
			const int32 Shown = Notices().Num();
			return FTestPump::PumpUntil([this, Count, Shown]() { return !State->PlanTask.IsValid() && (Runs().Num() >= Count || Notices().Num() > Shown); },
				MaxPumps, 0.05f);
		}

		// A saved package holding a Contract whose FormatVersion is Version; the file is the one its
		// name gives, or Filename.
		static UPackage* SavePackage(const TCHAR* Name, int32 Version, const FString& Filename = FString())
		{
			UPackage* Package = FindPackage(nullptr, Name);
			// Reuses the package and asset already in memory, so saving twice under one name
			// writes the same object with another version, to another file if one is given.
			Package = Package != nullptr ? Package : CreatePackage(Name);
			UQuorvelContract* Asset = FindObject<UQuorvelContract>(Package, *FPackageName::GetShortName(Name));
			Asset = Asset != nullptr ? Asset : NewObject<UQuorvelContract>(Package, *FPackageName::GetShortName(Name), EObjectFlags(RF_Public | RF_Standalone));
			Asset->FormatVersion = Version;
			const FString File = Filename.IsEmpty() ? FPackageName::LongPackageNameToFilename(Name, FPackageName::GetAssetPackageExtension()) : Filename;
			EXPECT_TRUE(UPackage::SavePackage(Package, Asset, EObjectFlags(RF_Public | RF_Standalone), *File));
			return Package;
		}

		static int32 VersionOf(const TCHAR* Name)
		{
			UPackage* Package = FindPackage(nullptr, Name);
			const UQuorvelContract* Asset = Package ? FindObject<UQuorvelContract>(Package, *FPackageName::GetShortName(Name)) : nullptr;
			// -1 tells a missing package or asset apart from the versions 1 and 2 that the tests
			// save.
			return Asset ? Asset->FormatVersion : -1;
		}

		// Texts come in the order of the history. OutLastState is overwritten for each item and so
		// ends with the newest one's state; with no notices it keeps the caller's value.
		TArray<FString> Notices(SNotificationItem::ECompletionState* OutLastState = nullptr) const
		{
			TArray<FString> Texts;
			for (const TSharedRef<SNotificationItem>& Item : FSlateNotificationManager::Get().GetHistory())
			{
				Texts.Add(Item->GetText().ToString());
				if (OutLastState)
				{
					*OutLastState = Item->GetCompletionState();
				}
			}
			return Texts;
		}

		static constexpr const TCHAR* ChangedName = TEXT("/Game/Sync/Changed");
		static constexpr const TCHAR* RemovedName = TEXT("/Game/Sync/Removed");
		static constexpr const TCHAR* DirtyName = TEXT("/Game/Sync/Edited");

		FString SdkFile;
		TSharedPtr<FQuorvelSDKSyncState> State;
		int32 Updates = 0;
		bool bRegistered = false;
		bool bCanApply = true;
	};

	IDirectoryWatcher& Watcher()
	{
		return *FModuleManager::LoadModuleChecked<FDirectoryWatcherModule>(TEXT("DirectoryWatcher")).Get();
	}
}

// Without the workspace file, its "sdkFile" or the editor's BuildId the sync stays off silently.
TEST_F(QuorvelSDKSyncTest, StaysOffWithoutWorkspaceFileSdkFileOrBuildId)
{
	const FString BuildIdFile = FPaths::EngineDir() / TEXT("Binaries/Win64/UnrealEditor.modules");
	FString BuildId;
	// The fixture's valid modules file is kept, both to pair with the broken workspace files and
	// to put back for the last part.
	ASSERT_TRUE(FFileHelper::LoadFileToString(BuildId, *BuildIdFile));
	const FString WorkspaceFile = FString::Printf(TEXT("{\"sdkFile\": \"%s\"}"), *SdkFile);
	struct FCase
	{
		const TCHAR* Name;
		FString WorkspaceFile;
		FString Modules;
	};
	// Each case spoils just one input and keeps the other valid, so the sync can't be off for a
	// different reason than the one named.
	const FCase Cases[] = {
		{TEXT("no workspace file"), FString(), BuildId},
		{TEXT("no sdkFile"), TEXT("{\"gameRoot\": \"x\"}"), BuildId},
		{TEXT("sdkFile not a string"), TEXT("{\"sdkFile\": 3}"), BuildId},
		{TEXT("no BuildId"), WorkspaceFile, TEXT("{\"Modules\": {}}")},
	};
	const int32 WatchersBefore = Watcher().NumRegistrations();
	for (const FCase& Case : Cases)
	{
		// An empty WorkspaceFile stands for no file at all, so the one from the case before has to
		// go first.
		IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
		if (!Case.WorkspaceFile.IsEmpty())
		{
			Workspace.WriteWorkspaceFile(Case.WorkspaceFile);
		}
		Workspace.WriteText(BuildIdFile, Case.Modules);
		StartSync();
		EXPECT_FALSE(State->TickerHandle.IsValid()) << TCHAR_TO_UTF8(Case.Name);
		EXPECT_EQ(Watcher().NumRegistrations(), WatchersBefore) << TCHAR_TO_UTF8(Case.Name);
		State.Reset();
	}
	EXPECT_TRUE(Notices().IsEmpty());

	// The same set-up with both inputs valid does start, which shows that the cases above were off
	// because of what they lacked.
	Workspace.WriteWorkspaceFile(WorkspaceFile);
	Workspace.WriteText(BuildIdFile, BuildId);
	StartSync();
	EXPECT_TRUE(State->TickerHandle.IsValid());
	EXPECT_EQ(Watcher().NumRegistrations(), WatchersBefore + 1);
	EXPECT_EQ(State->SdkFile, FPaths::ConvertRelativePathToFull(SdkFile));
	EXPECT_EQ(State->ReportPath, FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/SDKSync/Report.json")));
	State.Reset();
	EXPECT_EQ(Watcher().NumRegistrations(), WatchersBefore) << "releasing the state unregisters its watcher";
}

// Every value is quoted with its double quotes dropped; the apply run names a non-empty expected
// revision; packages with unsaved edits are protected in either run.
TEST_F(QuorvelSDKSyncTest, CommandQuotesValuesAndNamesProtectedPackages)
{
	FQuorvelSDKSyncState Sync;
	// The quote inside the name must vanish from the command, where it would otherwise end the
	// quoted value early: Ar"ena.qvsdk becomes Arena.qvsdk.
	Sync.SdkFile = TEXT("/sdk/Ar\"ena.qvsdk");
	Sync.ModProjectFile = TEXT("/mods/Mod.qvelproject");
	Sync.EditorBuildId = TEXT("build-7");
	Sync.ReportPath = TEXT("/saved/Report.json");
	// ProjectDir ends in a slash, and the workspace argument is expected without it, hence one
	// character less.
	const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()).LeftChop(1);
	const FString Common = FString::Printf(TEXT("sdk-sync --sdk \"/sdk/Arena.qvsdk\" --mod-project \"/mods/Mod.qvelproject\" --workspace \"%s\" --editor-build-id \"build-7\" --report \"/saved/Report.json\""), *Project);

	// Packages with unsaved edits (the editor's own included) follow the fixed part.
	const auto Fixed = [](const FString& Text) {
		// Cuts the command at the first protected package, since which packages happen to be dirty
		// in the editor isn't fixed. Without one, the text is compared whole.
		const int32 Protected = Text.Find(TEXT(" --protected-package "));
		return std::string(TCHAR_TO_UTF8(*(Protected == INDEX_NONE ? Text : Text.Left(Protected))));
	};
	EXPECT_EQ(Fixed(QuorvelSDKSync::BuildSyncCommand(Sync, true, TEXT("r1"))), Fixed(Common + TEXT(" --plan-only")));
	EXPECT_EQ(Fixed(QuorvelSDKSync::BuildSyncCommand(Sync, false, TEXT("r\"1"))), Fixed(Common + TEXT(" --expected-revision \"r1\"")));
	EXPECT_EQ(Fixed(QuorvelSDKSync::BuildSyncCommand(Sync, false, FString())), Fixed(Common)) << "an empty revision is left out";

	SavePackage(DirtyName, 1)->SetDirtyFlag(true);
	EXPECT_TRUE(QuorvelSDKSync::CollectProtectedPackages().Contains(DirtyName));
	const FString Plan = QuorvelSDKSync::BuildSyncCommand(Sync, true, FString());
	const int32 Protected = Plan.Find(TEXT(" --protected-package \"/Game/Sync/Edited\""));
	// Also fails if the option is missing, since Find then gives INDEX_NONE, which is below any
	// real position.
	EXPECT_GT(Protected, Plan.Find(TEXT(" --plan-only")));
}

// A burst of republishing starts one plan run, half a second after the last change the watcher
// reported; a change the watcher missed is found by polling.
TEST_F(QuorvelSDKSyncTest, BurstOfChangesStartsOnePlanRunAndPollingFindsMissedChanges)
{
	// A plan that fails never leads to an apply run, so the number of runs is the number of plans.
	Order(TEXT("plan-exit"), TEXT("1"));
	StartSync();
	FTestPump::PumpTimes(3, 1.0f);
	EXPECT_TRUE(Runs().IsEmpty()) << "an unchanged SDK file plans nothing";

	for (int32 Write = 0; Write < 4; ++Write)
	{
		// Each write is one character longer than the last ("burst 0 x" has 9, "burst 1 xx" has
		// 10), so the file differs in size even if two writes fall on the same timestamp.
		Publish(*FString::Printf(TEXT("burst %d %s"), Write, *FString::ChrN(Write + 1, TEXT('x'))));
		Watcher().InjectChange(FFileChangeData(SdkFile, FFileChangeData::FCA_Modified));
		// Two pumps of 0.2 s leave 0.4 s between changes, just short of the half second of quiet.
		// The four writes take 1.6 s together, so a delay counted from the first change would have
		// run out and started a plan.
		FTestPump::PumpTimes(2, 0.2f);
	}
	EXPECT_TRUE(Runs().IsEmpty()) << "no run while the file keeps changing";
	ASSERT_TRUE(RunUntil(1));
	// Three more seconds, for a second run to show itself if the burst had queued one.
	FTestPump::PumpTimes(3, 1.0f);
	EXPECT_EQ(Runs().Num(), 1);
	EXPECT_TRUE(Runs()[0].Contains(TEXT("--plan-only")));
	EXPECT_EQ(Notices(), TArray<FString>{Texts::PlanFailed});
	// A failed plan still records the file as dealt with, so the same content isn't planned over
	// and over; it takes another publish to try again.
	EXPECT_EQ(State->AppliedStamp, QuorvelSDKSync::StampOf(SdkFile));

	// No change is injected this time, so only polling can notice it.
	Publish(TEXT("changed without a notice, longer"));
	ASSERT_TRUE(RunUntil(2));
	EXPECT_EQ(Runs().Num(), 2);
}

// The republished SDK: the plan keeps the edited package, the clean changed package is reloaded
// from the file the tool replaced, the removed one is unloaded, policies are registered again and
// the success notice tells the author their edits stayed.
TEST_F(QuorvelSDKSyncTest, AppliesAnUpdateAndKeepsEditedPackages)
{
	const FString NewContent = Script / TEXT("Changed.uasset");
	SavePackage(ChangedName, 2, NewContent);
	// The order of the two saves matters. Both write the same object, so version 2 goes to the
	// script folder first, and then version 1 stays in memory and in the package's own file.
	SavePackage(ChangedName, 1);
	SavePackage(RemovedName, 1);
	SavePackage(DirtyName, 1)->SetDirtyFlag(true);
	// The 7 isn't a string and must be skipped. Edited is listed as changed and as deferred, and
	// the deferral has to win. The input config among the changed files goes with the one mappings
	// broadcast expected below.
	const FString Lists = TEXT(R"(, "changedPackages": ["/Game/Sync/Changed", "/Game/Sync/Edited", 7], "removedPackages": ["/Game/Sync/Removed"],
		"changedFiles": ["Content/Sync/Changed.uasset", "Config/DefaultInput.ini"], "deferredPackages": ["/Game/Sync/Edited"])");
	Order(TEXT("plan-report"), ReportOf(Lists));
	Order(TEXT("apply-report"), ReportOf(Lists));
	// Plays the part of the tool replacing a file: during the apply run version 2 is copied over
	// the package's file. The copy can only reach memory if the editor reloads the package
	// afterwards.
	Order(TEXT("apply-hook"), FString::Printf(TEXT("cp \"%s\" \"%s\"\n"), *NewContent, *FPackageName::LongPackageNameToFilename(ChangedName, TEXT(".uasset"))));
	int32 MappingChanges = 0;
	const FDelegateHandle Mappings = FEditorDelegates::OnActionAxisMappingsChanged.AddLambda([&MappingChanges]() { ++MappingChanges; });

	StartSync();
	Publish(TEXT("second revision"));
	ASSERT_TRUE(RunUntil(2));
	FEditorDelegates::OnActionAxisMappingsChanged.Remove(Mappings);

	const TArray<TArray<FString>> Recorded = Runs();
	ASSERT_EQ(Recorded.Num(), 2);
	for (const TArray<FString>& Run : Recorded)
	{
		const int32 Protected = Run.Find(DirtyName);
		// Above zero rules out both a missing name and a name in first place, so the element
		// before it can be read.
		ASSERT_GT(Protected, 0);
		EXPECT_EQ(Run[Protected - 1], TEXT("--protected-package"));
	}
	EXPECT_TRUE(Recorded[0].Contains(TEXT("--plan-only")));
	const int32 Expected = Recorded[1].Find(TEXT("--expected-revision"));
	ASSERT_NE(Expected, INDEX_NONE);
	// The apply run must name the revision the plan reported, r2, which ties it to the plan that
	// was checked.
	EXPECT_EQ(Recorded[1][Expected + 1], TEXT("r2"));

	EXPECT_EQ(VersionOf(ChangedName), 2) << "reloaded from the replaced file";
	EXPECT_TRUE(IsAttachedToFile(FindPackage(nullptr, ChangedName)));
	EXPECT_EQ(FindPackage(nullptr, RemovedName), nullptr);
	EXPECT_EQ(VersionOf(DirtyName), 1);
	EXPECT_TRUE(FindPackage(nullptr, DirtyName)->IsDirty()) << "the author's edit stays";
	EXPECT_EQ(MappingChanges, 1);
	EXPECT_EQ(Updates, 1);
	EXPECT_TRUE(bRegistered);
	EXPECT_TRUE(QuorvelAssetPolicy::IsDependencyPolicyAvailable());
	EXPECT_FALSE(State->bApplying);
	SNotificationItem::ECompletionState Last = SNotificationItem::CS_None;
	// The whole history is compared, so this also proves that no other notice was shown on the
	// way.
	EXPECT_EQ(Notices(&Last), TArray<FString>{Texts::UpdatedKeptOverrides});
	EXPECT_EQ(Last, SNotificationItem::CS_Success);
}

// Each way an update stops, what the author sees and whether editing stays locked.
TEST_F(QuorvelSDKSyncTest, StoppedUpdatesTellTheAuthorAndLockEditingOnlyOnceFilesMayHaveChanged)
{
	struct FCase
	{
		const TCHAR* Name;
		FString PlanReport;
		FString ApplyReport;
		const TCHAR* ApplyExit;
		const TCHAR* Notice;
		int32 ToolRuns;
		bool bLocked;
	};
	const FString Referenced = TEXT(", \"changedPackages\": [\"/Game/Sync/Changed\"], \"removedPackages\": [\"/Game/Sync/Removed\"]");
	// The first four cases stop on the plan's report after one run and leave editing unlocked. The
	// last two reach the apply run, which may already have replaced files, so they make two runs
	// and keep the lock.
	const FCase Cases[] = {
		{TEXT("no report"), FString(), FString(), TEXT("0"), Texts::ReportInvalid, 1, false},
		{TEXT("no revision"), TEXT("{\"status\": \"ok\"}"), FString(), TEXT("0"), Texts::ReportInvalid, 1, false},
		{TEXT("status not a string"), TEXT("{\"status\": 1, \"revision\": \"r\"}"), FString(), TEXT("0"), Texts::ReportInvalid, 1, false},
		{TEXT("restart"), TEXT("{\"status\": \"RESTARTREQUIRED\", \"revision\": \"r\"}"), FString(), TEXT("0"), Texts::RestartRequired, 1, false},
		{TEXT("apply fails"), ReportOf(FString()), ReportOf(FString()), TEXT("3"), Texts::ApplyFailed, 2, true},
		{TEXT("apply report unreadable"), ReportOf(FString()), TEXT("{"), TEXT("0"), Texts::ResultUnreadable, 2, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		FString Error;
		// A case that ends locked leaves the policies unavailable, so they are registered again
		// before the next one.
		ASSERT_TRUE(QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error));
		// Empties the folder of recorded runs and orders. The run count starts from zero again,
		// and a report ordered for one case can't be copied in another.
		IFileManager::Get().DeleteDirectory(*Script, false, true);
		IFileManager::Get().MakeDirectory(*Script, true);
		// A report left by an earlier case could otherwise be read when the tool writes none.
		IFileManager::Get().Delete(*(FPaths::ProjectSavedDir() / QuorvelSDKSync::ReportRelativePath));
		FSlateNotificationManager::Get().ResetForTests();
		if (!Case.PlanReport.IsEmpty())
		{
			Order(TEXT("plan-report"), Case.PlanReport);
		}
		if (!Case.ApplyReport.IsEmpty())
		{
			Order(TEXT("apply-report"), Case.ApplyReport);
		}
		Order(TEXT("apply-exit"), Case.ApplyExit);
		StartSync();
		// The case's name makes the content differ from what the file held before, so the sync
		// sees a change.
		Publish(*FString::Printf(TEXT("revision for %s"), Case.Name));
		ASSERT_TRUE(RunUntil(Case.ToolRuns));
		// Gives a further run or notice two seconds to appear before the counts are checked for an
		// exact match.
		FTestPump::PumpTimes(2, 1.0f);
		EXPECT_EQ(Runs().Num(), Case.ToolRuns);
		EXPECT_EQ(Notices(), TArray<FString>{Case.Notice});
		// An available dependency policy means editing isn't locked, so it must be the opposite of
		// bLocked.
		EXPECT_EQ(QuorvelAssetPolicy::IsDependencyPolicyAvailable(), !Case.bLocked);
		// The update callback belongs to updates that went through, and none of these cases gets
		// that far.
		EXPECT_EQ(Updates, 0);
		EXPECT_FALSE(State->bApplying);
		State.Reset();
	}
}

// A removed package that is still referenced stops the update before anything is detached or the
// policies are reset; the next tick plans again and, once the reference is gone, the update runs.
TEST_F(QuorvelSDKSyncTest, ReferencedRemovedPackageStopsBeforeAnythingIsDetachedAndRetries)
{
	SavePackage(ChangedName, 1);
	UPackage* Removed = SavePackage(RemovedName, 1);
	UObject* Held = FindObject<UQuorvelContract>(Removed, TEXT("Removed"));
	ASSERT_NE(Held, nullptr);
	// A rooted object survives garbage collection, so the package holding it can't be unloaded
	// while this lasts.
	Held->AddToRoot();
	const FString Report = ReportOf(TEXT(", \"changedPackages\": [\"/Game/Sync/Changed\"], \"removedPackages\": [\"/Game/Sync/Removed\"]"));
	Order(TEXT("plan-report"), Report);
	Order(TEXT("apply-report"), Report);

	StartSync();
	Publish(TEXT("removes a package"));
	ASSERT_TRUE(RunUntil(1));
	EXPECT_EQ(Notices(), TArray<FString>{Texts::StillReferenced});
	EXPECT_TRUE(IsAttachedToFile(FindPackage(nullptr, ChangedName))) << "nothing detached";
	EXPECT_NE(FindPackage(nullptr, RemovedName), nullptr);
	EXPECT_TRUE(QuorvelAssetPolicy::IsDependencyPolicyAvailable()) << "policies untouched";
	// The empty stamp marks the published file as not yet applied. That is what makes the next
	// tick plan again without another publish, unlike a failed plan, which records the stamp.
	EXPECT_TRUE(State->AppliedStamp.IsEmpty());

	Held->RemoveFromRoot();
	// Three is the total: the first plan, the new plan and the apply run. The revision is planned
	// afresh rather than applied from the old report.
	ASSERT_TRUE(RunUntil(3)) << "a new plan run, then the apply run";
	EXPECT_TRUE(Runs()[1].Contains(TEXT("--plan-only")));
	EXPECT_FALSE(Runs()[2].Contains(TEXT("--plan-only")));
	EXPECT_EQ(FindPackage(nullptr, RemovedName), nullptr);
	// The earlier notice is still in the history, so only the last one is compared.
	EXPECT_EQ(Notices().Last(), Texts::Updated);
	EXPECT_EQ(Updates, 1);
}

// Nothing runs while a play world exists, while loading, or while the owner says no; the update
// runs on the first tick after.
TEST_F(QuorvelSDKSyncTest, WaitsWhileTheEditorIsBusy)
{
	Order(TEXT("plan-report"), ReportOf(FString()));
	Order(TEXT("apply-report"), ReportOf(FString()));
	StartSync();
	Publish(TEXT("while busy"));
	// The two reasons to wait are tried one after the other, each for three seconds, which is well
	// past the half second after which the pending change would start a plan.
	bCanApply = false;
	FTestPump::PumpTimes(3, 1.0f);
	bCanApply = true;
	GEditor->SetAsyncLoadingForTesting(true);
	FTestPump::PumpTimes(3, 1.0f);
	GEditor->SetAsyncLoadingForTesting(false);
	EXPECT_TRUE(Runs().IsEmpty());

	// Catches the plan while it is still running, so that the owner's refusal falls between the
	// plan's start and the use of its result.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return State->PlanTask.IsValid(); }, MaxPumps, 0.05f));
	bCanApply = false;
	// The result is read through load() because the plan runs as a task beside the pumping. Zero
	// means that the tool ended well and an apply run would be due.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return State->PlanResult.load() == 0; }, MaxPumps, 0.05f));
	FTestPump::PumpTimes(3, 1.0f);
	EXPECT_EQ(Runs().Num(), 1) << "a finished plan waits too";
	bCanApply = true;
	ASSERT_TRUE(RunUntil(2));
	EXPECT_EQ(Notices(), TArray<FString>{Texts::Updated});
}

// An interactive start-up watches the published SDK; shut-down releases the watch.
TEST_F(QuorvelSDKSyncTest, TheModuleWatchesUntilShutDown)
{
	const int32 Before = Watcher().NumRegistrations();
	// Uses the fixture's module start-up and not StartSync, so the watch counted here is the one
	// the module sets up itself.
	Start();
	ASSERT_TRUE(Module.GetSdkSync().IsValid());
	EXPECT_TRUE(Module.GetSdkSync()->TickerHandle.IsValid());
	EXPECT_EQ(Watcher().NumRegistrations(), Before + 1);
	EXPECT_FALSE(Module.IsApplyingSdkUpdate());
	Module.ShutdownModule();
	bStarted = false;
	EXPECT_FALSE(Module.GetSdkSync().IsValid());
	EXPECT_EQ(Watcher().NumRegistrations(), Before);
}

// The report's fields: strings only, missing lists empty.
TEST(QuorvelSDKSyncReport, ReadsStringsAndSkipsTheRest)
{
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("status"), TEXT("ok"));
	// An empty revision is still a string and is accepted. What matters is that the field is there
	// with the right type, as the number further down shows.
	Object->SetStringField(TEXT("revision"), TEXT(""));
	Object->SetArrayField(TEXT("changedPackages"), {MakeShared<FJsonValueString>(TEXT("/Game/A")), MakeShared<FJsonValueNumber>(1), MakeShared<FJsonValueNull>()});
	// A list field of the wrong type counts as an empty list and doesn't refuse the report, in
	// contrast to status and revision.
	Object->SetStringField(TEXT("removedFiles"), TEXT("not a list"));
	FQuorvelSDKSyncReport Report;
	FString Error;
	ASSERT_TRUE(QuorvelSDKSync::ParseReport(*Object, Report, Error));
	EXPECT_EQ(Report.ChangedPackages, TArray<FString>{TEXT("/Game/A")});
	EXPECT_TRUE(Report.RemovedFiles.IsEmpty());
	EXPECT_TRUE(Report.Revision.IsEmpty());

	// Same object with only the revision's type changed, so the refusal can have no other cause.
	Object->SetNumberField(TEXT("revision"), 2);
	EXPECT_FALSE(QuorvelSDKSync::ParseReport(*Object, Report, Error));
	EXPECT_EQ(Error, Texts::ReportFieldsMissing);
}

// A package name of a report becomes an engine name: a hand-edited one that cannot be one refuses
// the report, in every package list, instead of ending the editor.
TEST(QuorvelSDKSyncReport, RefusesPackagesThatCannotBeNames)
{
	// "/Game/" has 6 characters, and 1,017 more make 1,023, the longest name accepted. The case
	// that adds one more P sits right on the other side of the limit.
	const FString Longest = TEXT("/Game/") + FString::ChrN(1023 - 6, TEXT('P'));
	FString Zero = TEXT("/Game/A");
	// Appended as a character because a text literal would end at the zero. The string's length
	// counts it, although the visible name looks valid.
	Zero.AppendChar(TEXT('\0'));
	const struct
	{
		const TCHAR* Name;
		FString Package;
		bool bAccepted;
	} Cases[] = {
		{TEXT("1,023 characters"), Longest, true},
		{TEXT("1,024 characters"), Longest + TEXT("P"), false},
		{TEXT("1,100 characters"), TEXT("/Game/") + FString::ChrN(1094, TEXT('P')), false},
		{TEXT("empty"), FString(), false},
		{TEXT("a zero character"), Zero, false},
	};
	// One list is filled at a time and the others are left out, so a refusal proves that this very
	// list is checked.
	for (const TCHAR* List : {TEXT("changedPackages"), TEXT("removedPackages"), TEXT("deferredPackages")})
	{
		for (const auto& Case : Cases)
		{
			TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("status"), TEXT("ok"));
			Object->SetStringField(TEXT("revision"), TEXT("r2"));
			// A valid name stands before the tested one, so a check that looked only at the first
			// entry would be found out.
			Object->SetArrayField(List, {MakeShared<FJsonValueString>(TEXT("/Game/A")), MakeShared<FJsonValueString>(Case.Package)});
			FQuorvelSDKSyncReport Report;
			FString Error;
			EXPECT_EQ(QuorvelSDKSync::ParseReport(*Object, Report, Error), Case.bAccepted) << ToUtf8(List) << " " << ToUtf8(Case.Name);
			// Error is compared on success too: an accepted report must leave it empty.
			EXPECT_EQ(Error, Case.bAccepted ? FString() : FString(Texts::ReportPackageName)) << ToUtf8(List) << " " << ToUtf8(Case.Name);
		}
	}
}
