#pragma once

#include "CoreMinimal.h"
#include "Common/QuorvelNotifications.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Templates/Function.h"

#include <atomic>

class FQuorvelToolTask;
struct FFileChangeData;

// What "sdk-sync" reports: the outcome ("restartRequired" is special), the SDK revision it planned
// or applied, and the five lists (package names, or files relative to the project folder).
struct FQuorvelSDKSyncReport
{
	FString Status;
	FString Revision;
	TArray<FString> ChangedPackages;
	TArray<FString> RemovedPackages;
	TArray<FString> ChangedFiles;
	TArray<FString> RemovedFiles;
	TArray<FString> DeferredPackages;
};

// The live sync of one editor: it watches the published SDK file the workspace came from, has the
// tool plan an update in the background once the file stopped changing, and applies it on the game
// thread while the editor is idle. Held by shared reference; the plan run's callbacks hold it
// weakly. Releasing it removes its ticker and watcher and cancels a plan run.
class FQuorvelSDKSyncState : public TSharedFromThis<FQuorvelSDKSyncState>
{
public:
	static constexpr int32 PlanRunning = MIN_int32;

	FQuorvelSDKSyncState() = default;
	~FQuorvelSDKSyncState();
	FQuorvelSDKSyncState(const FQuorvelSDKSyncState&) = delete;
	FQuorvelSDKSyncState& operator=(const FQuorvelSDKSyncState&) = delete;

	FString ModProjectFile;
	FString SdkFile;
	FString SdkDirectory;
	FString EditorBuildId;
	FString ReportPath;
	// "<modification ticks>:<size>" of SdkFile as last handled, and as the current run handles it.
	FString AppliedStamp;
	FString PendingStamp;
	// The plan run on the tool-task service; valid from its start until the tick took its result.
	TSharedPtr<FQuorvelToolTask> PlanTask;
	// The plan run's exit code; PlanRunning while it runs (and before the first run).
	std::atomic<int32> PlanResult{PlanRunning};
	FTSTicker::FDelegateHandle TickerHandle;
	FDelegateHandle WatcherHandle;
	TFunction<void()> OnUpdated;
	TFunction<bool()> CanApply;
	// While set, the background source-save queue counts as busy.
	bool bApplying = false;
	double LastChangeSeconds = 0.0;
};

namespace QuorvelSDKSync
{
	inline constexpr const TCHAR* ReportRelativePath = TEXT("Quorvel/SDKSync/Report.json");
	inline constexpr int64 WorkspaceFileMaxBytes = 1024 * 1024;
	inline constexpr int64 ReportMaxBytes = 16 * 1024 * 1024;
	inline constexpr int64 ApiMaxBytes = 32 * 1024 * 1024;
	inline constexpr double TickSeconds = 1.0;
	inline constexpr double QuietSeconds = 0.5;
	inline constexpr float NoticeSeconds = 7.0f;
	inline constexpr const TCHAR* SettingsSection = TEXT("/Script/QuorvelRuntime.QuorvelSettings");

	namespace Texts
	{
		inline constexpr const TCHAR* Watching = TEXT("Watching published SDK for live updates: %s");
		inline constexpr const TCHAR* PlanFailed = TEXT("SDK update verification failed. The existing project has been preserved. See the Quorvel output log.");
		inline constexpr const TCHAR* ReportInvalid = TEXT("The SDK update report is invalid. The existing project has been preserved.");
		inline constexpr const TCHAR* ReportInvalidLog = TEXT("SDK update report invalid: %s (%s)");
		inline constexpr const TCHAR* ReportFieldsMissing = TEXT("the report needs the strings \"status\" and \"revision\"");
		inline constexpr const TCHAR* ReportPackageName = TEXT("a package of the report is empty, longer than 1023 characters or holds a zero character");
		inline constexpr const TCHAR* RestartRequired = TEXT("The SDK's native modules have changed. Close and reopen the Mod Editor. Your edits have been preserved.");
		inline constexpr const TCHAR* Progress = TEXT("Synchronizing public SDK content...");
		inline constexpr const TCHAR* StillReferenced = TEXT("Some removed SDK assets are still referenced. Synchronization will retry after those assets are closed.");
		inline constexpr const TCHAR* ApplyFailed = TEXT("SDK synchronization did not complete. Editing is locked. Retry or reopen the Mod Editor.");
		inline constexpr const TCHAR* ApplyFailedLog = TEXT("SDK apply failed: %s %s");
		inline constexpr const TCHAR* ResultUnreadable = TEXT("The SDK synchronization result could not be read. Editing is locked. Retry or reopen the Mod Editor.");
		inline constexpr const TCHAR* ResultUnreadableLog = TEXT("SDK apply report failed: %s");
		inline constexpr const TCHAR* ReloadLog = TEXT("SDK package reload: %s");
		inline constexpr const TCHAR* PolicyUnavailableLog = TEXT("SDK updated policy unavailable: %s");
		inline constexpr const TCHAR* PolicyUnavailable = TEXT("QV4313: SDK dependency policy is unavailable or is being replaced");
		inline constexpr const TCHAR* EditingLocked = TEXT("SDK read-only protection has not finished verification. Editing is locked. Reopen the Mod Editor.");
		inline constexpr const TCHAR* Updated = TEXT("Public SDK content updated.");
		inline constexpr const TCHAR* UpdatedKeptOverrides = TEXT("Public SDK content updated. Locally edited override assets have been preserved.");
		inline constexpr const TCHAR* AppliedLog = TEXT("SDK live update applied: %s (%d packages, %d local overrides retained)");
	}

	// Reads the workspace file, the SDK file it names and the editor's BuildId, then watches the
	// SDK file's folder and ticks once a second. Without any of the three nothing is set up and
	// nothing is shown.
	void StartLiveSync(const TSharedRef<FQuorvelSDKSyncState>& State, const FString& ModProjectFile, TFunction<void()> OnUpdated, TFunction<bool()> CanApply);
	// The watcher's callback: notes the time of a change of the SDK file.
	void OnDirectoryChanged(FQuorvelSDKSyncState& State, const TArray<FFileChangeData>& Changes);
	// The 1 s ticker: waits while the editor is busy, finishes a plan run, or starts one once the
	// SDK file changed and stayed quiet for half a second. Always keeps ticking.
	bool Tick(const TSharedRef<FQuorvelSDKSyncState>& State);
	void StartPlanRun(const TSharedRef<FQuorvelSDKSyncState>& State);
	void ApplyUpdate(FQuorvelSDKSyncState& State);

	// The argument text of a run: the plan run with bPlanOnly, else the apply run, which names the
	// expected revision when it is not empty. The protected packages are collected anew.
	FString BuildSyncCommand(const FQuorvelSDKSyncState& State, bool bPlanOnly, const FString& ExpectedRevision);
	// Every loaded package with unsaved changes, in the order found.
	TArray<FString> CollectProtectedPackages();
	// "<modification ticks>:<size>" of File; empty when it does not exist.
	FString StampOf(const FString& File);

	// The report's fields; false with a reason when "status" or "revision" is not a string, or when a
	// package it lists cannot be an engine name. Elements of the lists that are not strings are
	// skipped; a missing list is empty.
	[[nodiscard]] bool ParseReport(const FJsonObject& Object, FQuorvelSDKSyncReport& OutReport, FString& OutError);
	[[nodiscard]] bool ReadReport(const FString& Path, FQuorvelSDKSyncReport& OutReport, FString& OutError);

	// An editor notification of 7 s with the text through the runtime's text source.
	void ShowNotice(const FString& English, EQuorvelNotificationResult Result);
}
