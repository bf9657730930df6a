#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Modules/ModuleInterface.h"

class AGameModeBase;
class UWorld;
struct FUniqueNetIdRepl;

// The runtime module. Start-up proves the built-in authoring layout and installs its core redirects
// (a failure stops the process), then hooks the module into the engine: the additional
// localization folders, the capability proof after engine initialisation (only with
// "QuorvelCapabilityProof="), the game-mode pre-login event and the world-begin gate. Shut-down
// undoes every binding. Game thread only.
//
// Settled here: the engine's module manager creates the module through InitializeModule, a static
// of this class registered under the name "QuorvelRuntime" (module libraries are linked into the
// program, so a free exported symbol of that name would clash between modules). A failed authoring
// layout ends the process through the engine's orderly exit request with status 1.
class QUORVELRUNTIME_API FQuorvelRuntimeModule : public IModuleInterface
{
public:
	// The engine's module factory: a new module with empty handles.
	static IModuleInterface* InitializeModule();

	~FQuorvelRuntimeModule() override;
	void StartupModule() override;
	void PreUnloadCallback() override {}
	void PostLoadCallback() override {}
	void ShutdownModule() override;
	// The module is never unloaded and reloaded while the game runs.
	bool SupportsDynamicReloading() override { return false; }
	bool SupportsAutomaticShutdown() override { return true; }
	bool IsGameModule() const override { return false; }

	// The world-begin gate: Game and play-in-editor worlds wait until the Mod subsystem of their game
	// instance is Ready (the configured start-up loading map excepted); a world without a game
	// instance or without a Mod subsystem waits for good. Every other world begins at once.
	static bool CanWorldBeginPlay(UWorld* World);

	// Adds Folder to the engine's list of additional localization folders unless an equal path is
	// already there.
	static void AddLocalizationPath(const FString& Folder, TArray<FString>& Paths);

	// The runtime's own localization folder: "<EngineDir>/Quorvel/Content/Localization/Quorvel".
	static FString LocalizationFolder();

private:
	FDelegateHandle PreLoginHandle;
	FDelegateHandle CapabilityProofHandle;
	FDelegateHandle LocalizationPathHandle;
};
