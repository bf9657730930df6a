#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UObjectGlobals.h"
#include "GameMapsSettings.generated.h"

// The project's maps and modes: "/Script/EngineSettings.GameMapsSettings" in the engine
// configuration. Readers use the class default object.
UCLASS(Config = Engine, DefaultConfig)
class ENGINESETTINGS_API UGameMapsSettings : public UObject
{
	GENERATED_BODY()

public:
	UGameMapsSettings();

	// The map the editor opens when no last-opened map is to be restored; the engine content's
	// empty template map unless the configuration names another.
	UPROPERTY(Config, EditAnywhere, Category = "DefaultMaps")
	FSoftObjectPath EditorStartupMap;

	UPROPERTY(Config, EditAnywhere, Category = "DefaultMaps")
	FSoftObjectPath GameDefaultMap;

	// The game instance of games and play-in-editor sessions; empty means the engine's own.
	UPROPERTY(Config, EditAnywhere, Category = "GameInstance")
	FSoftClassPath GameInstanceClass;

	// The game mode of worlds whose world settings name none; empty means the engine's base mode.
	UPROPERTY(Config, EditAnywhere, Category = "DefaultModes")
	FSoftClassPath GlobalDefaultGameMode;

	static FString GetGlobalDefaultGameMode() { return GetDefault<UGameMapsSettings>()->GlobalDefaultGameMode.ToString(); }
	static void SetGlobalDefaultGameMode(const FString& NewGameMode) { GetMutableDefault<UGameMapsSettings>()->GlobalDefaultGameMode = FSoftClassPath(NewGameMode); }
};
