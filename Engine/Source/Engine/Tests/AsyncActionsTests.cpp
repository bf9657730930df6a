/*
 * Registers asynchronous actions with a game instance and checks that registration makes them
 * active, flags them and has the game instance reference them, until they are cancelled or report
 * themselves ready to destroy.
 */
#include "EngineTestFixture.h"
#include "Reflected/EngineTestTypes.h"
#include "UObject/UObjectGlobals.h"

class AsyncActionsTest : public FEngineTestFixture
{
};

TEST_F(AsyncActionsTest, RegisteredActionIsActiveUntilCancelledOrReady)
{
	UGameInstance* GameInstance = CreateGameInstance();
	AddMap(TEXT("/Game/Maps/Entry"));
	GameInstance->StartGameInstance();
	UTestAsyncAction* Action = NewObject<UTestAsyncAction>();
	EXPECT_FALSE(Action->IsActive());
	// Registration accepts a world here and the game instance itself further down.
	Action->RegisterWithGameInstance(GameInstance->GetWorld());
	EXPECT_TRUE(Action->IsActive());
	EXPECT_TRUE(Action->HasAnyFlags(RF_StrongRefOnFrame));
	EXPECT_TRUE(GameInstance->GetReferencedObjects().Contains(Action));
	EXPECT_NE(Action->GetTimerManager(), nullptr);
	Action->Activate();
	EXPECT_TRUE(Action->bActivated);
	Action->Cancel();
	EXPECT_FALSE(Action->IsActive());
	EXPECT_FALSE(Action->HasAnyFlags(RF_StrongRefOnFrame));
	EXPECT_FALSE(GameInstance->GetReferencedObjects().Contains(Action));

	UTestAsyncAction* Finished = NewObject<UTestAsyncAction>();
	Finished->RegisterWithGameInstance(GameInstance);
	// The other way out: the action ends by its own report and not by Cancel, and must lose its
	// active state and flag just the same.
	Finished->SetReadyToDestroy();
	EXPECT_FALSE(Finished->IsActive());
	EXPECT_FALSE(Finished->HasAnyFlags(RF_StrongRefOnFrame));
}
