#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"

class FQuorvelEditorModule;
class SQuorvelResourceCenter;

// What the editor can take only once its own modules and windows exist: the 0.25 s deferred
// start-up tick (at most 120 ticks) installs the play guards, the level editor's guards and the
// placement rule, keeps the active Mod plugin and the trim applied, makes the resource center
// panel on its fifth tick and opens the Mod's first view once the start-up hooks are bound. It
// owns those registrations and takes them back at shut-down.
class FQuorvelDeferredStartup
{
public:
	explicit FQuorvelDeferredStartup(FQuorvelEditorModule& InModule);

	// Starts the tick; it stops by itself after its last tick or once Alive is gone.
	void Start(const TWeakPtr<int32>& Alive);
	void StopTicking();
	// One tick; false once the last one ran.
	bool Tick(float DeltaSeconds);

	// Adds the read-only actor rule to the level editor's are-objects-editable list, once, when the
	// level editor is loaded.
	void InstallObjectsEditableGuard();
	void InstallDropGuard();
	// Removes the rule and the drop guard.
	void RemoveLevelEditorGuards();
	// The placement rule; an SDK update takes it back and registers it anew.
	void RegisterPlacementPolicy();
	void UnregisterPlacementPolicy();
	void ReleaseResourceCenterPanel() { ResourceCenterPanel.Reset(); }

	bool IsPlacementPolicyRegistered() const { return bPlacementPolicyRegistered; }
	bool IsFirstViewOpened() const { return bFirstViewOpened; }
	int32 GetTicks() const { return Ticks; }
	// The panel the deferred tick made; the resource center tab reuses it.
	TSharedPtr<SQuorvelResourceCenter>& GetResourceCenterSlot() { return ResourceCenterPanel; }

private:
	void ShowFirstView();

	FQuorvelEditorModule& Module;
	FTSTicker::FDelegateHandle Ticker;
	TSharedPtr<SQuorvelResourceCenter> ResourceCenterPanel;
	FDelegateHandle ObjectsEditableHandle;
	int32 Ticks = 0;
	bool bFirstViewOpened = false;
	bool bPlacementPolicyRegistered = false;
	bool bDropGuardInstalled = false;
};
