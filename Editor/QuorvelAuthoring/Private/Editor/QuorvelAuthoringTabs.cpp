/*
 * Registers the authoring panels as nomad tabs with the global tab manager and builds their
 * content when a tab is spawned. RegisterSpawners binds the tab ids to the Spawn methods, which
 * connect a panel to the module through lambdas and wrap it with NomadTab. Packaging and Mod info
 * panels are also handed to the packaging actions, and the translation workbench is remembered
 * weakly. UnregisterSpawners has to run before this object goes away, because four of the spawners
 * hold a raw pointer to it.
 */
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelPackagingActions.h"
#include "Common/QuorvelEditorTexts.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Panels/QuorvelResourceCenter.h"
#include "Translation/QuorvelTranslationWorkbench.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "Framework/Docking/TabManager.h"

namespace
{
	TSharedRef<SDockTab> NomadTab(const TSharedRef<SWidget>& Content)
	{
		return SNew(SDockTab).TabRole(ETabRole::NomadTab)[Content];
	}
}

void FQuorvelAuthoringTabs::RegisterSpawners()
{
	using namespace QuorvelEditorTexts;
	// CreateRaw does not keep this object alive or notice its destruction. The settings spawner is
	// static and needs no object.
	const TSharedRef<FGlobalTabmanager>& Tabs = FGlobalTabmanager::Get();
	Tabs->RegisterNomadTabSpawner(Resources, FOnSpawnTab::CreateRaw(this, &FQuorvelAuthoringTabs::SpawnResourceCenterTab)).SetDisplayName(Make(ResourceCenterTab));
	Tabs->RegisterNomadTabSpawner(Packaging, FOnSpawnTab::CreateRaw(this, &FQuorvelAuthoringTabs::SpawnPackagingTab)).SetDisplayName(Make(PackagingContent));
	Tabs->RegisterNomadTabSpawner(ModInfo, FOnSpawnTab::CreateRaw(this, &FQuorvelAuthoringTabs::SpawnModInfoTab)).SetDisplayName(Make(ModInfoTab));
	Tabs->RegisterNomadTabSpawner(Translations, FOnSpawnTab::CreateRaw(this, &FQuorvelAuthoringTabs::SpawnTranslationsTab)).SetDisplayName(Make(LocalizationTab));
	Tabs->RegisterNomadTabSpawner(EditorSettings, FOnSpawnTab::CreateStatic(&FQuorvelAuthoringTabs::SpawnEditorSettingsTab)).SetDisplayName(Make(EditorSettingsTab));
}

void FQuorvelAuthoringTabs::UnregisterSpawners()
{
	// Has to name the same ids as RegisterSpawners; an id left out would keep its spawner
	// registered. The order does not matter.
	for (const TCHAR* Id : {Resources, EditorSettings, Translations, ModInfo, Packaging})
	{
		FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(Id);
	}
}

TSharedRef<SDockTab> FQuorvelAuthoringTabs::SpawnResourceCenterTab(const FSpawnTabArgs&)
{
	// A reference to the module's own slot, so the assignment below stores the panel there.
	// Reopening the tab then shows the same widget with the state it had.
	TSharedPtr<SQuorvelResourceCenter>& Panel = Module.GetDeferredStartup().GetResourceCenterSlot();
	if (!Panel.IsValid())
	{
		Panel = SNew(SQuorvelResourceCenter);
	}
	return NomadTab(Panel.ToSharedRef());
}

TSharedRef<SDockTab> FQuorvelAuthoringTabs::SpawnPackagingTab(const FSpawnTabArgs&)
{
	// The lambdas capture the module and its packaging actions directly, not this object, so both
	// must outlive the panel.
	FQuorvelEditorModule* Self = &Module;
	FQuorvelPackagingActions* Packaging = &Module.GetPackaging();
	const TSharedRef<SQuorvelPackagingPanel> Panel = SNew(SQuorvelPackagingPanel)
														   .ModProjectFile(QuorvelModProject::GetModProjectFile())
														   .CanModify_Lambda([Self]() { return Self->CanRunModAction(); })
														   .OnSaveSelection_Lambda([Packaging](const TArray<FString>& Packages) { Packaging->SaveSelection(Packages); });
	Packaging->SetPackagingPanel(Panel);
	return NomadTab(Panel);
}

TSharedRef<SDockTab> FQuorvelAuthoringTabs::SpawnModInfoTab(const FSpawnTabArgs&)
{
	FQuorvelEditorModule* Self = &Module;
	FQuorvelPackagingActions* Packaging = &Module.GetPackaging();
	const TSharedRef<SQuorvelModInfo> Panel = SNew(SQuorvelModInfo)
													.ModProjectFile(QuorvelModProject::GetModProjectFile())
													.IsEditingAllowed_Lambda([Self]() { return Self->CanRunModAction(); })
													.OnSaveModInfo_Lambda([Packaging](const FString& InfoFile, TFunction<void(bool)> OnComplete) {
														Packaging->SaveModInfo(InfoFile, MoveTemp(OnComplete));
													});
	Packaging->SetModInfoPanel(Panel);
	const TSharedRef<SDockTab> Tab = NomadTab(Panel);
	// Lets the panel refuse to close. CreateSP holds it weakly, so the tab's delegate does not
	// keep the panel alive.
	Tab->SetCanCloseTab(SDockTab::FCanCloseTab::CreateSP(Panel, &SQuorvelModInfo::CanCloseTab));
	return Tab;
}

TSharedRef<SDockTab> FQuorvelAuthoringTabs::SpawnTranslationsTab(const FSpawnTabArgs&)
{
	FQuorvelEditorModule* Self = &Module;
	const TSharedRef<SQuorvelTranslationWorkbench> Panel = SNew(SQuorvelTranslationWorkbench)
																.ProjectPath(QuorvelModProject::GetModProjectFile())
																.AllowActions_Lambda([Self]() { return Self->CanRunModAction(); })
																.AwaitSourceSaves([Self](TFunction<void(bool)> Then) {
																	// Without a queue the result is false and Then is
																	// not called, so the workbench cannot rely on the
																	// callback alone.
																	FQuorvelSourceSaveQueue* Queue = Self->GetSourceSaveQueue();
																	return Queue != nullptr && Queue->AwaitIdle(MoveTemp(Then));
																});
	// Held weakly, so GetOpenTranslationWorkbench returns null once the panel is destroyed. A
	// newer spawn replaces the older entry.
	OpenTranslationWorkbench = Panel;
	SQuorvelTranslationWorkbench::SetOpenPanel(Panel);
	const TSharedRef<SDockTab> Tab = NomadTab(Panel);
	Tab->SetCanCloseTab(SDockTab::FCanCloseTab::CreateSP(Panel, &SQuorvelTranslationWorkbench::CanClose));
	return Tab;
}

TSharedRef<SDockTab> FQuorvelAuthoringTabs::SpawnEditorSettingsTab(const FSpawnTabArgs&)
{
	return NomadTab(SNew(SQuorvelEditorSettings));
}
