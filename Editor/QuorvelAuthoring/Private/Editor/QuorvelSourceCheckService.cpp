/*
 * Runs the external source check for the open Mod, by command or from a ticker, and shows its
 * issues when the tool ends. A live SDK sync calls OnSdkUpdated, which refreshes the editor's
 * SDK-dependent state and clears bStarted so that the ticker starts another check. The callbacks
 * hold a raw pointer to the service, so each tests the weak Alive token before using it.
 */
#include "Editor/QuorvelSourceCheckService.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorStartup.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelDiagnosticNavigation.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSDKSync.h"
#include "Workspace/QuorvelSourceCheck.h"

#include "QuorvelLog.h"

#include "Misc/Paths.h"

namespace
{
	constexpr float TickSeconds = 1.0f;
}

FQuorvelSourceCheckService::FQuorvelSourceCheckService(FQuorvelEditorModule& InModule)
	: Module(InModule)
{
}

void FQuorvelSourceCheckService::Run(bool bSaveFirst, const TWeakPtr<int32>& Alive)
{
	if (!Module.CanRunModAction())
	{
		return;
	}
	// Unsaved packages would be missed by a tool that reads the disk, so a failed save stops the
	// check.
	if (bSaveFirst && !Module.SaveDirtyPackagesForModAction())
	{
		return;
	}
	const FText Title = FQuorvelEditorModule::LocalizedLiteral(TEXT("Checking SDK compatibility"), TEXT("正在检查 SDK 兼容性"));
	// The engine's project and root paths can be relative to the running binary, so they are made
	// absolute before being handed to the tool.
	const FString Command = TEXT("source-check --project ") + QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(FPaths::GetProjectFilePath()))
		+ TEXT(" --engine ") + QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(FPaths::RootDir())) + TEXT(" --mod-project ")
		+ QuorvelModTool::QuotePath(QuorvelModProject::GetModProjectFile());
	// The tool's success flag is ignored, so the issues window opens after a failed run as well.
	Module.RunModTool(Command, Title, [this, Alive](bool) {
		if (Alive.IsValid())
		{
			ShowIssues(Alive);
		}
	});
}

void FQuorvelSourceCheckService::ShowIssues(const TWeakPtr<int32>& Alive)
{
	QuorvelSDKCompatibility::ShowIssuesWindow(
		QuorvelModProject::GetModProjectFile(),
		[this, Alive]() {
			if (Alive.IsValid())
			{
				Run(true, Alive);
			}
		},
		&QuorvelDiagnostics::OpenDiagnosticTarget);
}

void FQuorvelSourceCheckService::StartAutomaticCheck(const TWeakPtr<int32>& Alive)
{
	Ticker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSourceCheck"), TickSeconds, [this, Alive](float) {
		// Returning false removes a core ticker, so it ends by itself once the token expires. The
		// && also keeps the expired service from being called.
		return Alive.IsValid() && TickAutomaticCheck(Alive);
	});
}

void FQuorvelSourceCheckService::StopAutomaticCheck()
{
	FTSTicker::RemoveTicker(Ticker);
	Ticker.Reset();
}

bool FQuorvelSourceCheckService::TickAutomaticCheck(const TWeakPtr<int32>& Alive)
{
	// Returning true means "try again in a second", so the check simply waits until its conditions
	// hold.
	if (bStarted || !Module.CanRunModAction() || !QuorvelAssetPolicy::IsDependencyPolicyAvailable())
	{
		return true;
	}
	// Set before Run so that later ticks do not start a second check while the tool is still
	// working. The automatic run saves nothing, leaving the author's dirty packages alone.
	bStarted = true;
	Run(false, Alive);
	return true;
}

void FQuorvelSourceCheckService::StartLiveSync(const TWeakPtr<int32>& Alive)
{
	SdkSync = MakeShared<FQuorvelSDKSyncState>();
	QuorvelSDKSync::StartLiveSync(SdkSync.ToSharedRef(), QuorvelModProject::GetModProjectFile(), [this, Alive]() {
		if (Alive.IsValid())
		{
			OnSdkUpdated();
		}
	}, [this, Alive]() { return Alive.IsValid() && CanApplySdkUpdate(); });
}

bool FQuorvelSourceCheckService::IsApplyingSdkUpdate() const
{
	// False before StartLiveSync and after ReleaseLiveSync, when there is no sync state.
	return SdkSync.IsValid() && SdkSync->bApplying;
}

bool FQuorvelSourceCheckService::CanApplySdkUpdate() const
{
	return Module.CanRunModAction() && !Module.GetModWorkspace().HasSourceSaveWork();
}

void FQuorvelSourceCheckService::OnSdkUpdated()
{
	FString Error;
	if (!QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error))
	{
		// The failed registration leaves the registry unavailable, so every protected edit and save
		// is refused (the live sync tells the author editing is locked) while the author's own
		// packages still save; ending the editor here would lose their unsaved work.
		UE_LOG(LogQuorvel, Error, TEXT("Updated SDK dependency restrictions failed: %s"), *Error);
		return;
	}
	FQuorvelEditorTrim& Trim = Module.GetEditorTrim();
	FQuorvelDeferredStartup& Deferred = Module.GetDeferredStartup();
	// The cached content root and the old placement policy go before the trim is applied, and the
	// policy is registered again only after it. Keep this order, so that Apply does not work from
	// the forgotten root.
	Trim.ForgetModContentRoot();
	Deferred.UnregisterPlacementPolicy();
	Trim.Apply();
	Deferred.RegisterPlacementPolicy();
	Module.GetStartup().RefreshContentBrowserBadges();
	// Reached only after a successful registration; a failed one returns earlier and does not arm
	// another check.
	bStarted = false;
}
