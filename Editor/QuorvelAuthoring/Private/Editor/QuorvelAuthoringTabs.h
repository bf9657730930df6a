#pragma once

#include "CoreMinimal.h"
#include "Panels/QuorvelAuthoringTabIds.h"

class FQuorvelEditorModule;
struct FSpawnTabArgs;
class SDockTab;
class SQuorvelTranslationWorkbench;

// The five nomad tabs of the authoring panels. Each spawner builds its panel with what ties it to
// the module (the Mod project file taken at spawn, the Mod-action attribute, the save callbacks)
// and wraps it in a nomad dock tab that shows the spawner's display name. The resource center
// panel is kept by the module for the whole run; every other spawn makes a new panel.
class FQuorvelAuthoringTabs : public FQuorvelAuthoringTabIds
{
public:
	explicit FQuorvelAuthoringTabs(FQuorvelEditorModule& InModule) : Module(InModule) {}

	void RegisterSpawners();
	void UnregisterSpawners();

	TSharedRef<SDockTab> SpawnResourceCenterTab(const FSpawnTabArgs& Args);
	TSharedRef<SDockTab> SpawnPackagingTab(const FSpawnTabArgs& Args);
	TSharedRef<SDockTab> SpawnModInfoTab(const FSpawnTabArgs& Args);
	TSharedRef<SDockTab> SpawnTranslationsTab(const FSpawnTabArgs& Args);
	static TSharedRef<SDockTab> SpawnEditorSettingsTab(const FSpawnTabArgs& Args);

	// The translation workbench spawned last, while it lives.
	TSharedPtr<SQuorvelTranslationWorkbench> GetOpenTranslationWorkbench() const { return OpenTranslationWorkbench.Pin(); }

private:
	FQuorvelEditorModule& Module;
	TWeakPtr<SQuorvelTranslationWorkbench> OpenTranslationWorkbench;
};
