#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"

#include <gtest/gtest.h>

// A headless game for tests: the global engine, game instances and worlds made on demand, all
// torn down afterwards (including the world-begin gate and the engine's events).
class FEngineTestFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// A game instance of the class (UGameInstance when null), initialised standalone or as the
	// play-in-editor instance PIEInstance (when not INDEX_NONE).
	UGameInstance* CreateGameInstance(UClass* Class = nullptr, int32 PIEInstance = INDEX_NONE);
	// A world ready to begin play: created, initialised, with its game mode (GameModeClass, or the
	// world settings' default) and actors initialised. Destroyed at tear-down when still alive.
	UWorld* CreatePlayWorld(EWorldType::Type WorldType = EWorldType::Game, UClass* GameModeClass = nullptr, UGameInstance* GameInstance = nullptr);
	// Makes the map's package exist, so the engine can load the map.
	static void AddMap(const TCHAR* MapName);
	// Advances the engine clock and pumps the engine once.
	static void Pump(float DeltaSeconds);

private:
	TArray<UGameInstance*> GameInstances;
	TArray<TWeakObjectPtr<UWorld>> Worlds;
};
