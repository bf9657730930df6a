/*
 * Repeats the editor's late start-up steps on a core ticker, so that a step whose module is not
 * loaded yet gets another chance on a later pass. Start arms the ticker and Tick runs the steps in
 * a fixed order. The resource center panel, the first view and the objects-editable rule are each
 * held back by their own member once done, while the active plugin and the trim are applied again
 * on every pass. The removal methods undo the level editor and placement registrations and are
 * separate from StopTicking.
 */
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelEditorGuards.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorStartup.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelLevelEditorDragDropHandler.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelPlayGuard.h"
#include "Panels/QuorvelResourceCenter.h"
#include "Common/QuorvelModProject.h"

#include "QuorvelExportSettings.h"
#include "QuorvelLog.h"

#include "ContentBrowserModule.h"
#include "Framework/Docking/TabManager.h"
#include "IPlacementModeModule.h"
#include "LevelEditor.h"
#include "Misc/CoreMisc.h"
#include "Modules/ModuleManager.h"

namespace
{
	constexpr float TickSeconds = 0.25f;
	constexpr int32 MaxTicks = 120;
	constexpr int32 ResourceCenterTick = 4;
}

FQuorvelDeferredStartup::FQuorvelDeferredStartup(FQuorvelEditorModule& InModule)
	: Module(InModule)
{
}

void FQuorvelDeferredStartup::Start(const TWeakPtr<int32>& Alive)
{
	// The lambda holds a bare this, so Alive is tested first: once the token has expired, Tick is
	// not called and the returned false drops the ticker.
	Ticker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelDeferredStartup"), TickSeconds, [this, Alive](float DeltaSeconds) {
		return Alive.IsValid() && Tick(DeltaSeconds);
	});
}

void FQuorvelDeferredStartup::StopTicking()
{
	FTSTicker::RemoveTicker(Ticker);
	Ticker.Reset();
}

bool FQuorvelDeferredStartup::Tick(float)
{
	// Ticks counts finished passes, so the value 4 is met on the fifth, about 1.25 s after Start.
	// A commandlet gets no panel.
	if (Ticks == ResourceCenterTick && !ResourceCenterPanel.IsValid() && !IsRunningCommandlet())
	{
		ResourceCenterPanel = SNew(SQuorvelResourceCenter).bNotifyUpdates(true);
	}
	Module.GetPlayGuard().InstallAssetReferenceFilter();
	Module.GetPlayGuard().GuardPlayToolbar();
	UQuorvelExportSettings::SetActiveModPlugin(Module.GetModWorkspace().GetPluginName());
	Module.GetEditorTrim().Apply();
	InstallObjectsEditableGuard();
	RegisterPlacementPolicy();
	InstallDropGuard();
	if (Module.GetStartup().AreHooksBound() && !bFirstViewOpened)
	{
		ShowFirstView();
	}
	++Ticks;
	// The pass that finds Ticks at 119 raises it to 120 and returns false, ending the ticker after
	// roughly 30 s.
	return Ticks < MaxTicks;
}

void FQuorvelDeferredStartup::ShowFirstView()
{
	FContentBrowserModule* Browser = FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"));
	if (Browser == nullptr || !Browser->IsReady())
	{
		// Leaves bFirstViewOpened false, so the next tick tries again.
		return;
	}
	if (QuorvelModProject::IsTranslationMod())
	{
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("QuorvelTranslations")));
	}
	else
	{
		const FString& Root = Module.GetEditorTrim().GetModContentRoot();
		Browser->Get().SyncBrowserToFolders({Root});
		UE_LOG(LogQuorvel, Display, TEXT("Showing Mod content %s"), *Root);
	}
	bFirstViewOpened = true;
}

void FQuorvelDeferredStartup::InstallObjectsEditableGuard()
{
	FLevelEditorModule* LevelEditor = FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor"));
	if (ObjectsEditableHandle.IsValid() || LevelEditor == nullptr)
	{
		return;
	}
	ObjectsEditableHandle = LevelEditor->AddAreObjectsEditable(FLevelEditorModule::FAreObjectsEditable::CreateStatic(&QuorvelLevelEditor::AreObjectsEditable));
}

void FQuorvelDeferredStartup::InstallDropGuard()
{
	QuorvelScenePlacement::InstallDropGuard(bDropGuardInstalled);
}

void FQuorvelDeferredStartup::RemoveLevelEditorGuards()
{
	if (ObjectsEditableHandle.IsValid())
	{
		if (FLevelEditorModule* LevelEditor = FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor")))
		{
			LevelEditor->RemoveAreObjectsEditable(ObjectsEditableHandle);
		}
		// InstallObjectsEditableGuard tests this handle, so only a cleared one lets the rule be
		// added again.
		ObjectsEditableHandle.Reset();
	}
	QuorvelScenePlacement::RemoveDropGuard();
}

void FQuorvelDeferredStartup::RegisterPlacementPolicy()
{
	QuorvelScenePlacement::RegisterPlacementPolicy(bPlacementPolicyRegistered);
}

void FQuorvelDeferredStartup::UnregisterPlacementPolicy()
{
	if (bPlacementPolicyRegistered && FModuleManager::Get().IsModuleLoaded(TEXT("PlacementMode")))
	{
		IPlacementModeModule::Get().UnregisterPlaceableItemFilter(QuorvelScenePlacement::Owner);
	}
	// Cleared even when the placement module is gone, so that a later RegisterPlacementPolicy
	// starts from false.
	bPlacementPolicyRegistered = false;
}
