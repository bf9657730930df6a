/*
 * Drives the start-up driver's state by hand. Begin starts a ticker and returns the preparation
 * state that the driver and its task share; the tests write to that state in the task's place and
 * pump the engine to fire the ticker. The counting tick returns IsRunning, so ending or cancelling
 * shows in whether later pumps still raise the count.
 */
#include "Lifecycle/QuorvelStartupDriverState.h"

#include "EngineTestFixture.h"

#include <gtest/gtest.h>

// The start-up driver on its own: its ticker, the preparation state it hands out, cancelling, and
// the world it holds until Ready.

namespace
{
	class QuorvelStartupDriverState : public FEngineTestFixture
	{
	protected:
		void TearDown() override
		{
			// The tick lambda captures this fixture, so its ticker has to be gone before the
			// fixture is torn down.
			Driver.Cancel(EQuorvelStartupCancel::Release);
			FEngineTestFixture::TearDown();
		}

		// A tick that counts its calls and keeps running while the driver does.
		FTickerDelegate CountingTick()
		{
			return FTickerDelegate::CreateLambda([this](float) {
				++Ticks;
				return Driver.IsRunning();
			});
		}

		FQuorvelStartupDriverState Driver;
		int32 Ticks = 0;
	};
}

TEST_F(QuorvelStartupDriverState, BeginTicksUntilEndAndCountsPreparedPackages)
{
	const TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> State = Driver.Begin(3, CountingTick(), 0.05f);
	EXPECT_TRUE(Driver.IsRunning());
	EXPECT_EQ(Driver.Progress.State, EQuorvelReadiness::Preparing);
	EXPECT_EQ(Driver.Progress.TotalMods, 3);

	Pump(0.05f);
	EXPECT_EQ(Ticks, 1);
	EXPECT_FALSE(Driver.TakeCompletedCount()) << "nothing prepared yet";
	// Progress follows the shared counter through TakeCompletedCount: going from 0 to 2 is a
	// change, reading 2 again is not.
	State->Completed.store(2);
	EXPECT_TRUE(Driver.TakeCompletedCount());
	EXPECT_EQ(Driver.Progress.CompletedMods, 2);
	EXPECT_FALSE(Driver.TakeCompletedCount()) << "the same count again is no change";

	Driver.End();
	EXPECT_FALSE(Driver.IsRunning());
	// The first pump still calls the tick, which raises Ticks from 1 to 2 and returns false; the
	// second finds no ticker left.
	Pump(0.05f);
	Pump(0.05f);
	EXPECT_EQ(Ticks, 2) << "the tick that saw the end returned false and was removed";
}

TEST_F(QuorvelStartupDriverState, CancelStopsTheTaskAndReleasingRemovesTheTicker)
{
	const TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> State = Driver.Begin(1, CountingTick(), 0.05f);
	Driver.Cancel(EQuorvelStartupCancel::WhenTaskStops);
	EXPECT_TRUE(State->bCancelled.load());
	EXPECT_TRUE(Driver.IsRunning()) << "the tick ends the start-up once the task has stopped";
	Pump(0.05f);
	EXPECT_EQ(Ticks, 1);

	Driver.Cancel(EQuorvelStartupCancel::Release);
	EXPECT_FALSE(Driver.IsRunning());
	EXPECT_FALSE(Driver.TickerHandle.IsValid());
	Pump(0.05f);
	EXPECT_EQ(Ticks, 1) << "a released driver is never ticked again";
	EXPECT_EQ(State->Completed.load(), 0) << "the task's state outlives the driver's reference";
}

TEST_F(QuorvelStartupDriverState, HoldsOnlyTheLatestWorldUntilReleased)
{
	EXPECT_EQ(Driver.ReleaseHeldWorld(), nullptr);
	UWorld* First = CreatePlayWorld();
	UWorld* Second = CreatePlayWorld();
	Driver.Hold(First);
	Driver.Hold(Second);
	EXPECT_EQ(Driver.ReleaseHeldWorld(), Second);
	EXPECT_EQ(Driver.ReleaseHeldWorld(), nullptr) << "released once";
}
