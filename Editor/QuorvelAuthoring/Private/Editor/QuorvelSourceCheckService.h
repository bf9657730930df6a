#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"

class FQuorvelEditorModule;
class FQuorvelSDKSyncState;

// The SDK compatibility source check of the open Mod and the live SDK sync that re-arms it. The
// 1 s ticker starts the check once per SDK, when Mod actions may run and the dependency policy is
// available; an applied SDK update registers the read-only policies, the trim, the placement rule
// and the badges anew and arms the check again.
class FQuorvelSourceCheckService
{
public:
	explicit FQuorvelSourceCheckService(FQuorvelEditorModule& InModule);

	// The check as the editor's Mod task (after saving dirty packages when bSaveFirst); its end
	// shows the issues window, whose "Check again" runs it again.
	void Run(bool bSaveFirst, const TWeakPtr<int32>& Alive);
	void ShowIssues(const TWeakPtr<int32>& Alive);

	void StartAutomaticCheck(const TWeakPtr<int32>& Alive);
	// The automatic check's tick: starts the check once Mod actions may run and the dependency
	// policy is available, unless it ran for this SDK already. Always keeps ticking.
	bool TickAutomaticCheck(const TWeakPtr<int32>& Alive);
	void StopAutomaticCheck();
	// Starts the live SDK sync (interactive runs only); released at shut-down.
	void StartLiveSync(const TWeakPtr<int32>& Alive);
	void ReleaseLiveSync() { SdkSync.Reset(); }
	// The SDK-update handler. A failed registration of the read-only policies is logged and
	// changes nothing else.
	void OnSdkUpdated();

	bool IsStarted() const { return bStarted; }
	const TSharedPtr<FQuorvelSDKSyncState>& GetSdkSync() const { return SdkSync; }
	bool IsApplyingSdkUpdate() const;
	// What the live SDK sync waits for: Mod actions may run and no background source save is owed.
	bool CanApplySdkUpdate() const;

private:
	FQuorvelEditorModule& Module;
	TSharedPtr<FQuorvelSDKSyncState> SdkSync;
	FTSTicker::FDelegateHandle Ticker;
	bool bStarted = false;
};
