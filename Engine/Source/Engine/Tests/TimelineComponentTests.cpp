/*
 * Drives a two-second timeline through the world tick: played, stopped, resumed up to its end, and
 * then looped from the start.
 */
#include "Components/TimelineComponent.h"
#include "EngineTestFixture.h"
#include "UObject/UObjectGlobals.h"

class TimelineComponentTest : public FEngineTestFixture
{
};

TEST_F(TimelineComponentTest, AdvancesWithTheWorldTickUntilStoppedOrAtItsEnd)
{
	UWorld* World = CreatePlayWorld();
	AActor* Actor = World->SpawnActor<AActor>();
	UTimelineComponent* Timeline = NewObject<UTimelineComponent>(Actor, FName(TEXT("Fade")));
	Timeline->RegisterComponent();
	Timeline->SetTimelineLength(2.0f);
	World->BeginPlay();
	Timeline->Play();
	Pump(0.5f);
	EXPECT_FLOAT_EQ(Timeline->GetPlaybackPosition(), 0.5f);
	Timeline->Stop();
	Pump(0.5f);
	EXPECT_FALSE(Timeline->IsPlaying());
	EXPECT_FLOAT_EQ(Timeline->GetPlaybackPosition(), 0.5f);
	Timeline->Play();
	// Play resumes from 0.5, so 2.0 more seconds would reach 2.5; the position is held at the
	// length, 2.0.
	Pump(2.0f);
	EXPECT_FALSE(Timeline->IsPlaying()) << "a timeline that does not loop stops at its end";
	EXPECT_FLOAT_EQ(Timeline->GetPlaybackPosition(), 2.0f);
	Timeline->SetLooping(true);
	Timeline->PlayFromStart();
	// 2.5 seconds over a length of 2.0 wraps once and leaves 0.5.
	Pump(2.5f);
	EXPECT_TRUE(Timeline->IsPlaying());
	EXPECT_FLOAT_EQ(Timeline->GetPlaybackPosition(), 0.5f);
}
