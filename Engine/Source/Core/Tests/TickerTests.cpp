/*
 * Checks how the core ticker schedules its callbacks by letting each run append "pump:name" to a
 * log and comparing that log with the expected sequence. AddRecorder registers such callbacks, and
 * PumpOnce first raises the pump number and then pumps with a chosen delta, so entries carry the
 * number of the pump that ran them. The core ticker is shared by the tests, so the fixture resets
 * it before and after each one.
 */
#include "Containers/Ticker.h"

#include "Containers/UnrealString.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <memory>

namespace TickerTests
{
	struct FTickedObject
	{
		std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
		int32 Ticks = 0;
		bool Tick(float)
		{
			++Ticks;
			return true;
		}
	};

	// Shares ownership of the flag, so Get can still read it after the object is destroyed, and
	// gives null once the flag is false.
	struct FWeakTicked
	{
		FTickedObject* Object = nullptr;
		std::shared_ptr<bool> Alive;
		FTickedObject* Get() const { return *Alive ? Object : nullptr; }
	};

	FWeakTicked MakeWeakObjectPtr(FTickedObject* Object)
	{
		return FWeakTicked{Object, Object->Alive};
	}

	class TickerTest : public testing::Test
	{
	protected:
		void SetUp() override { FTSTicker::GetCoreTicker().Reset(); }
		void TearDown() override { FTSTicker::GetCoreTicker().Reset(); }

		FTSTicker::FDelegateHandle AddRecorder(const TCHAR* Name, float Delay, int32 RunsBeforeStop = -1)
		{
			return FTSTicker::GetCoreTicker().AddTicker(Name, Delay, [this, Name = FString(Name), RunsBeforeStop, Runs = 0](float) mutable
				{
					Log.Add(FString::Printf(TEXT("%d:%s"), Pump, *Name));
					// With RunsBeforeStop 2, the first run tests 1 < 2 and stays registered; the
					// second tests 2 < 2 and stops. A negative count never stops.
					return RunsBeforeStop < 0 || ++Runs < RunsBeforeStop;
				});
		}

		void PumpOnce(float Delta)
		{
			++Pump;
			FTestPump::Pump(Delta);
		}

		int32 Pump = 0;
		TArray<FString> Log;
	};
}

using namespace TickerTests;

TEST_F(TickerTest, FiresInRegistrationOrderAfterTheirDelay)
{
	AddRecorder(TEXT("every"), 0.0f);
	AddRecorder(TEXT("once"), 0.05f, 1);
	AddRecorder(TEXT("tenth"), 0.1f);
	for (int32 Index = 0; Index < 4; ++Index)
	{
		PumpOnce(0.05f);
	}
	const TArray<FString> Expected = {
		TEXT("1:every"), TEXT("1:once"),
		TEXT("2:every"), TEXT("2:tenth"),
		TEXT("3:every"),
		TEXT("4:every"), TEXT("4:tenth")};
	EXPECT_EQ(Log, Expected);
	EXPECT_EQ(FTSTicker::GetCoreTicker().GetNumTickers(), 2);
}

TEST_F(TickerTest, AtMostOncePerPumpEvenForALongStep)
{
	AddRecorder(TEXT("short"), 0.01f);
	PumpOnce(1.0f);
	// The surplus of the long step is not saved up: a zero delta fires nothing, and the next 0.01
	// s does.
	PumpOnce(0.0f);
	PumpOnce(0.01f);
	EXPECT_EQ(Log, TArray<FString>({TEXT("1:short"), TEXT("3:short")}));
}

TEST_F(TickerTest, ChangesInsideATick)
{
	// Both handles are declared before the lambda that captures them by reference, because they
	// get their values only after it is built.
	FTSTicker::FDelegateHandle Victim;
	FTSTicker::FDelegateHandle Self;
	Self = FTSTicker::GetCoreTicker().AddTicker(TEXT("remover"), 0.0f, [this, &Victim, &Self](float)
		{
			Log.Add(TEXT("remover"));
			// The victim is removed before its turn in this same pump, while the ticker added here
			// first waits for the next one.
			FTSTicker::GetCoreTicker().RemoveTicker(Victim);
			AddRecorder(TEXT("added"), 0.0f);
			FTSTicker::RemoveTicker(Self);
			return true;
		});
	Victim = AddRecorder(TEXT("victim"), 0.0f);
	EXPECT_TRUE(Victim.IsValid());

	PumpOnce(0.0f);
	EXPECT_EQ(Log, TArray<FString>({TEXT("remover")}));
	EXPECT_FALSE(Victim.IsValid());
	EXPECT_FALSE(Self.IsValid());
	PumpOnce(0.0f);
	EXPECT_EQ(Log, TArray<FString>({TEXT("remover"), TEXT("2:added")}));
	// Removing an already removed or empty handle does nothing.
	FTSTicker::RemoveTicker(Victim);
	FTSTicker::RemoveTicker(FTSTicker::FDelegateHandle());
}

TEST_F(TickerTest, TickerBoundToADeadObjectStops)
{
	FTickedObject Object;
	const FTSTicker::FDelegateHandle Handle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateUObject(&Object, &FTickedObject::Tick), 0.0f);
	PumpOnce(0.0f);
	*Object.Alive = false;
	PumpOnce(0.0f);
	EXPECT_EQ(Object.Ticks, 1);
	EXPECT_FALSE(Handle.IsValid());
}

TEST_F(TickerTest, DeferredStartupDelaysMeetPumpSteps)
{
	// A 0.25 s ticker pumped in 0.05 s steps fires every fifth pump; 0.03 s in 0.01 s steps every third.
	AddRecorder(TEXT("quarter"), 0.25f, 2);
	for (int32 Index = 0; Index < 10; ++Index)
	{
		PumpOnce(0.05f);
	}
	EXPECT_EQ(Log, TArray<FString>({TEXT("5:quarter"), TEXT("10:quarter")}));

	Log.Reset();
	// Restarts the numbering for the second half; "quarter" has already stopped after its two
	// runs.
	Pump = 0;
	AddRecorder(TEXT("drain"), 0.03f, 2);
	for (int32 Index = 0; Index < 6; ++Index)
	{
		PumpOnce(0.01f);
	}
	EXPECT_EQ(Log, TArray<FString>({TEXT("3:drain"), TEXT("6:drain")}));
}
