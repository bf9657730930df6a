/*
 * Checks when a world begins play, which world types get subsystems, the numeric values of world
 * types and net modes, and how PIE names are formed. The test types write lines to a shared log,
 * which the tests compare with an expected sequence or search for one entry. The log and the
 * scenario name are global, so the fixture sets them for each test and empties the scenario
 * afterwards.
 */
#include "EngineTestFixture.h"
#include "Reflected/EngineTestTypes.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

class WorldTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		// Emptied after the base setup, so that lines written during it do not count.
		EngineTestLog().Empty();
		EngineTestScenario() = TEXT("World");
		// Asking for the class makes sure it exists before a test creates a world that looks for
		// its subsystems.
		UTestWorldSubsystem::StaticClass();
	}
	void TearDown() override
	{
		FEngineTestFixture::TearDown();
		EngineTestScenario().Empty();
	}
};

TEST_F(WorldTest, HeldWorldWaitsAtTheGateAndBeginsWhenAskedAgain)
{
	UWorld* World = CreatePlayWorld(EWorldType::Game, ATestGameMode::StaticClass());
	World->SpawnActor<ATestActor>();
	bool bOpen = false;
	int32 Asked = 0;
	// bOpen is captured by reference, so setting it later opens the gate without binding again.
	FWorldDelegates::WorldBeginPlayGate.BindLambda([&](UWorld* Asking) {
		++Asked;
		EXPECT_EQ(Asking, World);
		return bOpen;
	});

	World->BeginPlay();
	EXPECT_EQ(Asked, 1);
	EXPECT_FALSE(World->HasBegunPlay());
	EXPECT_FALSE(World->IsWorldBeginPlayStarted());
	EXPECT_TRUE(EngineTestLog().IsEmpty());
	Pump(1.0f);
	EXPECT_EQ(Asked, 1) << "a held world is asked again only when begin play is called again";

	bOpen = true;
	World->BeginPlay();
	// A world that has begun play ignores a further call and does not ask the gate: one refusal
	// and one grant make 2.
	World->BeginPlay();
	EXPECT_EQ(Asked, 2);
	EXPECT_TRUE(World->HasBegunPlay());
	// The order is part of the check: subsystems hear of begin play first, then the game mode
	// starts play, and the actor begins last.
	const TArray<FString> Expected = {TEXT("WorldSubsystem.OnWorldBeginPlay"), TEXT("GameMode.StartPlay"), TEXT("Actor.BeginPlay TestActor_0")};
	EXPECT_EQ(EngineTestLog(), Expected) << EngineTestLogText();
}

TEST_F(WorldTest, SubsystemsFollowTheWorldTypeAndEndWithTheWorld)
{
	struct FCase
	{
		EWorldType::Type Type;
		bool bHasSubsystem;
	};
	const FCase Cases[] = {{EWorldType::Game, true}, {EWorldType::PIE, true}, {EWorldType::Editor, false}, {EWorldType::EditorPreview, false},
		{EWorldType::Inactive, false}};
	for (const FCase& Case : Cases)
	{
		UWorld* World = CreatePlayWorld(Case.Type);
		EXPECT_EQ(World->GetSubsystem<UTestWorldSubsystem>() != nullptr, Case.bHasSubsystem) << static_cast<int32>(Case.Type);
		// Emptied after creation, so only lines written while the world is destroyed are searched.
		EngineTestLog().Empty();
		World->DestroyWorld(false);
		EXPECT_EQ(EngineTestLog().Contains(TEXT("WorldSubsystem.Deinitialize")), Case.bHasSubsystem) << static_cast<int32>(Case.Type);
	}
}

TEST_F(WorldTest, WorldTypesAndNetModesHaveTheEngineValues)
{
	// Pinning the numbers catches an enumerator inserted in the middle, which would shift those
	// after it.
	EXPECT_EQ(static_cast<int32>(EWorldType::None), 0);
	EXPECT_EQ(static_cast<int32>(EWorldType::Game), 1);
	EXPECT_EQ(static_cast<int32>(EWorldType::Editor), 2);
	EXPECT_EQ(static_cast<int32>(EWorldType::PIE), 3);
	EXPECT_EQ(static_cast<int32>(EWorldType::EditorPreview), 4);
	EXPECT_EQ(static_cast<int32>(EWorldType::GamePreview), 5);
	EXPECT_EQ(static_cast<int32>(EWorldType::GameRPC), 6);
	EXPECT_EQ(static_cast<int32>(EWorldType::Inactive), 7);
	EXPECT_EQ(static_cast<int32>(NM_Standalone), 0);
	EXPECT_EQ(static_cast<int32>(NM_DedicatedServer), 1);
	EXPECT_EQ(static_cast<int32>(NM_ListenServer), 2);
	EXPECT_EQ(static_cast<int32>(NM_Client), 3);

	UWorld* World = CreatePlayWorld(EWorldType::PIE);
	EXPECT_TRUE(World->IsGameWorld());
	EXPECT_TRUE(World->IsPlayInEditor());
	EXPECT_EQ(World->GetNetMode(), NM_Standalone);
	FURL ListenURL;
	// Listen turns the standalone world into a listen server and adds the "listen" option to the
	// URL passed in, which starts without it.
	World->Listen(ListenURL);
	EXPECT_EQ(World->GetNetMode(), NM_ListenServer);
	EXPECT_TRUE(ListenURL.HasOption(TEXT("listen")));
}

TEST_F(WorldTest, PIEPrefixIsAddedAndRemovedFromShortNames)
{
	struct FCase
	{
		const TCHAR* Source;
		const TCHAR* Stripped;
		int32 Instance;
	};
	// The prefix counts only at the start of the last path part, and needs digits, an underscore
	// and a name after it. "UEDPIE_12_Arena" gives 12, while a folder "UEDPIE_Maps",
	// "UEDPIE_x_Arena" and "UEDPIE_4" stay as they are and give INDEX_NONE.
	const FCase Cases[] = {
		{TEXT("/Game/Maps/UEDPIE_0_Arena"), TEXT("/Game/Maps/Arena"), 0},
		{TEXT("/Game/Maps/UEDPIE_12_Arena"), TEXT("/Game/Maps/Arena"), 12},
		{TEXT("UEDPIE_3_Lobby"), TEXT("Lobby"), 3},
		{TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena"), INDEX_NONE},
		{TEXT("/Game/UEDPIE_Maps/Arena"), TEXT("/Game/UEDPIE_Maps/Arena"), INDEX_NONE},
		{TEXT("/Game/Maps/UEDPIE_x_Arena"), TEXT("/Game/Maps/UEDPIE_x_Arena"), INDEX_NONE},
		{TEXT("/Game/Maps/UEDPIE_4"), TEXT("/Game/Maps/UEDPIE_4"), INDEX_NONE},
	};
	for (const FCase& Case : Cases)
	{
		// -2 is neither an instance nor INDEX_NONE, so the check shows that the function writes
		// the result even when it finds no prefix.
		int32 Instance = -2;
		EXPECT_TRUE(UWorld::RemovePIEPrefix(Case.Source, &Instance).Equals(Case.Stripped, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(Case.Source);
		EXPECT_EQ(Instance, Case.Instance) << TCHAR_TO_UTF8(Case.Source);
	}
	EXPECT_TRUE(UWorld::ConvertToPIEPackageName(TEXT("/Game/Maps/Arena"), 2).Equals(TEXT("/Game/Maps/UEDPIE_2_Arena"), ESearchCase::CaseSensitive));
	// A name that already has a prefix is returned unchanged, so it keeps instance 2 although 5
	// was asked for.
	EXPECT_TRUE(UWorld::ConvertToPIEPackageName(TEXT("/Game/Maps/UEDPIE_2_Arena"), 5).Equals(TEXT("/Game/Maps/UEDPIE_2_Arena"), ESearchCase::CaseSensitive));

	UWorld* World = UWorld::CreateWorld(EWorldType::PIE, false, FName(TEXT("UEDPIE_1_Arena")), CreatePackage(TEXT("/Game/Maps/UEDPIE_1_Arena")));
	// The map name drops the prefix, while the package name keeps it.
	EXPECT_TRUE(World->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(World->GetOutermostPackageName().Equals(TEXT("/Game/Maps/UEDPIE_1_Arena"), ESearchCase::CaseSensitive));
	World->DestroyWorld(false);
}
