/*
 * Checks how game instances create, order and shut down their subsystems, using a global log in
 * which the test subsystems record their calls. Each test sets the global scenario before it
 * creates a game instance, because the subsystems are chosen and initialised during that creation.
 * The checks then compare the log, the dependencies the subsystems stored and the lookups through
 * game instances or Blueprint context objects.
 */
#include "EngineTestFixture.h"
#include "Reflected/EngineTestTypes.h"
#include "Logging/LogCapture.h"
#include "Subsystems/SubsystemBlueprintLibrary.h"
#include "UObject/UObjectGlobals.h"

// Empties the shared log before each test and the shared scenario after it, so neither carries
// over into the next test.
class SubsystemsTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		EngineTestLog().Empty();
		// The classes exist before any collection looks for them, in this registration order.
		UTestOrderFirstSubsystem::StaticClass();
		UTestOrderDependentSubsystem::StaticClass();
		UTestOrderLaterSubsystem::StaticClass();
		UTestCycleASubsystem::StaticClass();
		UTestCycleBSubsystem::StaticClass();
	}
	void TearDown() override
	{
		// The base shuts the game instances down first, so their subsystems deinitialise under the
		// scenario they were created with.
		FEngineTestFixture::TearDown();
		EngineTestScenario().Empty();
	}
};

TEST_F(SubsystemsTest, InitializeDependenciesFirstAndDeinitializeInReverse)
{
	EngineTestScenario() = TEXT("Order");
	UGameInstance* GameInstance = CreateGameInstance();
	// The classes are registered as First, Dependent, Later, yet Later is initialised before
	// Dependent, because Dependent needs it.
	const TArray<FString> ExpectedInit = {TEXT("First.Initialize"), TEXT("Later.Initialize"), TEXT("Dependent.Initialize")};
	EXPECT_EQ(EngineTestLog(), ExpectedInit) << EngineTestLogText();

	UTestOrderDependentSubsystem* Dependent = GameInstance->GetSubsystem<UTestOrderDependentSubsystem>();
	ASSERT_NE(Dependent, nullptr);
	EXPECT_EQ(Dependent->Dependency, GameInstance->GetSubsystem<UTestOrderLaterSubsystem>());
	EXPECT_EQ(Dependent->GetGameInstance(), GameInstance);
	// The cycle classes are registered too, but the Order scenario does not create them.
	EXPECT_EQ(GameInstance->GetSubsystem<UTestCycleASubsystem>(), nullptr);

	// Emptied so that the shutdown calls are compared on their own.
	EngineTestLog().Empty();
	GameInstance->Shutdown();
	const TArray<FString> ExpectedDeinit = {TEXT("Dependent.Deinitialize"), TEXT("Later.Deinitialize"), TEXT("First.Deinitialize")};
	EXPECT_EQ(EngineTestLog(), ExpectedDeinit) << EngineTestLogText();
	EXPECT_EQ(GameInstance->GetSubsystem<UTestOrderFirstSubsystem>(), nullptr);
}

TEST_F(SubsystemsTest, EachGameInstanceHasItsOwnSubsystems)
{
	EngineTestScenario() = TEXT("Order");
	UGameInstance* Game = CreateGameInstance();
	// Play-in-editor instance 1, which is where the PIE world type and the UEDPIE_1_ prefix below
	// come from.
	UGameInstance* Client = CreateGameInstance(nullptr, 1);
	UTestOrderFirstSubsystem* GameSubsystem = Game->GetSubsystem<UTestOrderFirstSubsystem>();
	UTestOrderFirstSubsystem* ClientSubsystem = Client->GetSubsystem<UTestOrderFirstSubsystem>();
	ASSERT_NE(GameSubsystem, nullptr);
	ASSERT_NE(ClientSubsystem, nullptr);
	EXPECT_NE(GameSubsystem, ClientSubsystem);
	EXPECT_EQ(ClientSubsystem->GetGameInstance(), Client);
	EXPECT_EQ(Client->GetWorldContext()->WorldType, EWorldType::PIE);
	EXPECT_TRUE(Client->GetWorldContext()->PIEPrefix.Equals(TEXT("UEDPIE_1_"), ESearchCase::CaseSensitive));
}

TEST_F(SubsystemsTest, CycleIsReportedAndEachSubsystemInitializesOnce)
{
	EngineTestScenario() = TEXT("Cycle");
	// Has to exist before the game instance, since the cycle is reported while the subsystems are
	// being initialised.
	FScopedLogCapture Capture;
	UGameInstance* GameInstance = CreateGameInstance();
	// A starts first and asks for B, so B finishes first. B's own request for A closes the cycle
	// and gets null, which is why only A ends up with a dependency.
	const TArray<FString> Expected = {TEXT("CycleB.Initialize"), TEXT("CycleA.Initialize")};
	EXPECT_EQ(EngineTestLog(), Expected) << EngineTestLogText();
	UTestCycleASubsystem* A = GameInstance->GetSubsystem<UTestCycleASubsystem>();
	UTestCycleBSubsystem* B = GameInstance->GetSubsystem<UTestCycleBSubsystem>();
	ASSERT_NE(A, nullptr);
	ASSERT_NE(B, nullptr);
	EXPECT_EQ(A->Dependency, B);
	EXPECT_EQ(B->Dependency, nullptr);
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("Subsystem dependency cycle: TestCycleASubsystem -> TestCycleBSubsystem -> TestCycleASubsystem")));
}

// Blueprints find a subsystem of their own game instance through any object of its worlds.
TEST_F(SubsystemsTest, BlueprintsFindTheSubsystemOfTheirContextsGameInstance)
{
	EngineTestScenario() = TEXT("Order");
	UGameInstance* Game = CreateGameInstance();
	UGameInstance* Client = CreateGameInstance(nullptr, 1);
	const UWorld* GameWorld = CreatePlayWorld(EWorldType::Game, nullptr, Game);
	const UWorld* ClientWorld = CreatePlayWorld(EWorldType::PIE, nullptr, Client);
	// Owned by a level and not by the game instance, so the lookup has to go through the world to
	// reach the subsystem.
	UObject* InGame = NewObject<UObject>(GameWorld->PersistentLevel);
	UObject* InClient = NewObject<UObject>(ClientWorld->PersistentLevel);
	UClass* Class = UTestOrderFirstSubsystem::StaticClass();
	EXPECT_EQ(USubsystemBlueprintLibrary::GetGameInstanceSubsystem(InGame, Class), Game->GetSubsystem<UTestOrderFirstSubsystem>());
	EXPECT_EQ(USubsystemBlueprintLibrary::GetGameInstanceSubsystem(InClient, Class), Client->GetSubsystem<UTestOrderFirstSubsystem>());
	EXPECT_EQ(USubsystemBlueprintLibrary::GetGameInstanceSubsystem(NewObject<UObject>(), Class), nullptr) << "an object of no world";
	EXPECT_EQ(USubsystemBlueprintLibrary::GetGameInstanceSubsystem(InGame, nullptr), nullptr);
}
