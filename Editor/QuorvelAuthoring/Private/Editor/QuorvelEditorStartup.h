#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Editor/QuorvelModuleSteps.h"
#include "HAL/PlatformNamedEvent.h"
#include "Templates/UniquePtr.h"

class FQuorvelContentBrowserBadges;
class FQuorvelEditorModule;
struct FQuorvelStartupMapTracking;

// The module's start-up and shut-down: each a table of named steps run in order by one runner.
// A kind of run walks the steps it needs: a GUI export run stops after its request; a commandlet
// describing SDK baselines after its check; another commandlet binds the editing hooks but no user
// interface; an editor, interactive or not, binds everything. It holds what those steps bind into
// the editor (the single-interactive-editor claim, the hooks and their handles, the badges), and
// the shut-down takes each back, removing only what exists, so it is safe after a start-up that
// stopped early.
//
// Exits: a start-up refusal is logged at Error and ends the run. An interactive run keeps the exit
// each refusal names (forced with a code, or a normal exit request). A commandlet ends every refusal
// with exit code 1, so that a refused commandlet never reads as success.
class FQuorvelEditorStartup
{
public:
	explicit FQuorvelEditorStartup(FQuorvelEditorModule& InModule);
	~FQuorvelEditorStartup();

	// Makes the callbacks of a start-up after a shut-down of the same module live again; before
	// the module makes its collaborators.
	void Revive();
	void Start();
	void Shutdown();

	// Deferred callbacks keep a weak reference and do nothing once the shut-down released it.
	TWeakPtr<int32> GetAliveToken() const { return AliveToken; }

	// The protection hooks are bound; the deferred start-up may open the Mod's first view.
	bool AreHooksBound() const { return bHooksBound; }
	void RefreshContentBrowserBadges();

	// Removes the module's binding of the asset registry's in-memory creation event (module-wide,
	// so that a second start-up in one process binds it once).
	static void RemoveAssetRegistryHook();

	// Told the name of each step as it begins.
	void SetStepObserversForTests(TFunction<void(const TCHAR* Step)> OnStartupStep, TFunction<void(const TCHAR* Step)> OnShutdownStep);

private:
	enum class EExit : uint8
	{
		Normal,
		Forced
	};

	TArray<FQuorvelModuleStep> StartupSteps();
	TArray<FQuorvelModuleStep> ShutdownSteps();

	// Logs Text at Error and ends the run (see the class comment on commandlets); always false, so
	// that a refusing step ends the sequence.
	bool Refuse(const FString& Text, EExit Exit, uint8 Code = 1, const FString* MessageBoxText = nullptr);
	bool PassSingleEditorGate();
	bool DescribeSdkBaselines();
	bool CheckTranslationOnlyMod();
	void MountModContent();
	void BindEditingHooks();
	void BindAssetRegistryHook();
	void BindWorldPartitionLoading();
	void UnbindEditingHooks();
	void RemoveMenus();

	FQuorvelEditorModule& Module;
	FQuorvelModuleStepRunner StartupRunner;
	FQuorvelModuleStepRunner ShutdownRunner;

	// What the steps found about the Mod, for the steps after them.
	FString ProjectFile;
	TSharedPtr<FJsonObject> Project;
	FString PluginName;

	TUniquePtr<FPlatformNamedEvent> InteractiveEditorEvent;
	TUniquePtr<FQuorvelStartupMapTracking> StartupMapTracking;
	TSharedPtr<FQuorvelContentBrowserBadges> ContentBrowserBadges;
	FDelegateHandle PackageSavedHandle;
	FDelegateHandle PlaySessionWorldHandle;
	FDelegateHandle MenusStartupHandle;
	FDelegateHandle WorldPartitionHandle;
	bool bHooksBound = false;
	bool bUserInterfaceInstalled = false;
	TSharedPtr<int32> AliveToken;
};
