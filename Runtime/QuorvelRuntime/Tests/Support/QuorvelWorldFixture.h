#pragma once

#include "CoreMinimal.h"
#include "Misc/ScopedPathOverrides.h"
#include "Engine/EngineTypes.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTestSupport.h"

class UGameInstance;
class UWorld;

// An engine with game instances whose Mod subsystems are Ready without Mods (no discovery, no
// Contract), and worlds made on demand. Settings, folders and the command line come back at the end.
class FQuorvelWorldFixture
{
public:
	FQuorvelWorldFixture();
	~FQuorvelWorldFixture();
	FQuorvelWorldFixture(const FQuorvelWorldFixture&) = delete;
	FQuorvelWorldFixture& operator=(const FQuorvelWorldFixture&) = delete;

	UGameInstance* NewGameInstance(UClass* Class = nullptr);
	static UQuorvelSubsystem& Subsystem(UGameInstance* GameInstance);

	// A world of its own map package, initialised for play but not begun; with bMakeCurrent it
	// becomes the game instance's current world.
	UWorld* NewWorld(UGameInstance* GameInstance, EWorldType::Type WorldType = EWorldType::Game, bool bMakeCurrent = true);

	// A registry record in State, enabled, optionally mounted (appended to MountedModIds).
	static FQuorvelModRecord& AddMod(UQuorvelSubsystem& Subsystem, const FString& Id, EQuorvelState State, bool bMounted = true);

	// Publishes Class as a type of ModId (empty: the game's), with its true ancestors.
	static FQuorvelTypeInfo& RegisterType(UQuorvelSubsystem& Subsystem, UClass* Class, const FString& ModId, bool bAllowInstantiation = true);

	// An empty Contract that the subsystem holds from now on; its types are the test's to add.
	static UQuorvelContract& GiveContract(UQuorvelSubsystem& Subsystem);

	// A package name used by no other world of the process.
	static FString UniqueMap(const TCHAR* Name);

private:
	FScopedTempDir Temp;
	FScopedPathOverrides PreviousFolders;
	struct FSavedSettings;
	FSavedSettings* Saved = nullptr;
	TArray<UGameInstance*> GameInstances;
	TArray<TWeakObjectPtr<UWorld>> Worlds;
};
