/*
 * Brings up a global engine for each test and takes it down again together with what the test
 * made. The creating methods record their game instances and worlds, and TearDown works through
 * those records: game instances newest first, then worlds, then the global delegates, with the
 * engine last.
 */
#include "EngineTestFixture.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

void FEngineTestFixture::SetUp()
{
	FCommandLine::Set(TEXT(""));
	UEngine::CreateGlobalEngine();
}

void FEngineTestFixture::TearDown()
{
	for (int32 Index = GameInstances.Num() - 1; Index >= 0; --Index)
	{
		UGameInstance* GameInstance = GameInstances[Index];
		// A test may already have shut the instance down; without a world context it is not shut
		// down again.
		if (GameInstance->GetWorldContext())
		{
			GameInstance->Shutdown();
		}
		GameInstance->RemoveFromRoot();
		GameInstance->MarkAsGarbage();
	}
	GameInstances.Empty();
	for (const TWeakObjectPtr<UWorld>& World : Worlds)
	{
		// Worlds are held weakly, so one that is already gone is skipped.
		if (UWorld* Live = World.Get())
		{
			Live->DestroyWorld(true);
		}
	}
	Worlds.Empty();
	FWorldDelegates::WorldBeginPlayGate.Unbind();
	FGameModeEvents::GameModePreLoginEvent.Clear();
	UEngine::DestroyGlobalEngine();
}

UGameInstance* FEngineTestFixture::CreateGameInstance(UClass* Class, int32 PIEInstance)
{
	UGameInstance* GameInstance = NewObject<UGameInstance>(GetTransientPackage(), Class ? Class : UGameInstance::StaticClass());
	// Keeps the instance from being garbage collected, since the collector does not see the
	// fixture's array. TearDown takes it off the root set again.
	GameInstance->AddToRoot();
	GameInstances.Add(GameInstance);
	if (PIEInstance == INDEX_NONE)
	{
		GameInstance->InitializeStandalone();
	}
	else
	{
		GameInstance->InitializeForPlayInEditor(PIEInstance);
	}
	return GameInstance;
}

UWorld* FEngineTestFixture::CreatePlayWorld(EWorldType::Type WorldType, UClass* GameModeClass, UGameInstance* GameInstance)
{
	UWorld* World = UWorld::CreateWorld(WorldType, false);
	Worlds.Add(World);
	World->SetGameInstance(GameInstance);
	World->InitWorld();
	if (GameModeClass)
	{
		// Has to be in place before SetGameMode, which falls back on the world settings' default.
		World->GetWorldSettings()->DefaultGameMode = GameModeClass;
	}
	World->SetGameMode(World->URL);
	World->InitializeActorsForPlay(World->URL);
	return World;
}

void FEngineTestFixture::AddMap(const TCHAR* MapName)
{
	CreatePackage(MapName);
}

void FEngineTestFixture::Pump(float DeltaSeconds)
{
	FTestPump::Pump(DeltaSeconds);
}
