/*
 * Exercises the world's manager of latent actions: adding, ticking, finishing and aborting them.
 * The fixture makes a playing world with one target actor, and Pump advances the time so that
 * pending actions are updated. A finished delay calls OnLatentDone on its target, seen as the link
 * number in LatentLinks, while a probe action counts its updates and aborts in variables of the
 * test.
 */
#include "DelayAction.h"
#include "EngineTestFixture.h"
#include "Kismet/KismetSystemLibrary.h"
#include "LatentActions.h"
#include "Reflected/EngineTestTypes.h"

namespace
{
	// Counts what happens to it.
	class FProbeAction : public FPendingLatentAction
	{
	public:
		FProbeAction(int32& InUpdates, int32& InAborts)
			: Updates(InUpdates), Aborts(InAborts)
		{
		}
		void UpdateOperation(FLatentResponse& Response) override
		{
			++Updates;
			// Never done by itself, so the action stays pending until it is removed.
			Response.DoneIf(false);
		}
		void NotifyActionAborted() override { ++Aborts; }

		// References to the test's locals, so the counts can still be read once the manager has
		// dropped the action.
		int32& Updates;
		int32& Aborts;
	};
}

class LatentActionManagerTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		World = CreatePlayWorld();
		World->BeginPlay();
		Target = World->SpawnActor<ATestActor>();
	}
	UWorld* World = nullptr;
	ATestActor* Target = nullptr;
};

TEST_F(LatentActionManagerTest, DelayCompletesOnTheWorldTickAndTriggersItsLink)
{
	const FLatentActionInfo Info(7, 1, TEXT("OnLatentDone"), Target);
	UKismetSystemLibrary::Delay(Target, 1.0f, Info);
	UKismetSystemLibrary::Delay(Target, 5.0f, Info);
	EXPECT_EQ(World->GetLatentActionManager().GetNumActionsForObject(Target), 1) << "a running delay with the same id is kept";
	// After 0.6 s the 1 s delay is still running; the second pump brings the total to 1.2 s. Had
	// the 5 s call replaced the first one, nothing would have triggered by then.
	Pump(0.6f);
	EXPECT_TRUE(Target->LatentLinks.IsEmpty());
	Pump(0.6f);
	const TArray<int32> Expected = {7};
	EXPECT_EQ(Target->LatentLinks, Expected);
	EXPECT_EQ(World->GetLatentActionManager().GetNumActionsForObject(Target), 0);
}

TEST_F(LatentActionManagerTest, RemoveActionsForObjectAbortsOnlyThatObjects)
{
	ATestActor* Other = World->SpawnActor<ATestActor>();
	int32 Updates = 0;
	int32 Aborts = 0;
	FLatentActionManager& Manager = World->GetLatentActionManager();
	Manager.AddNewAction(Target, 1, new FProbeAction(Updates, Aborts));
	Manager.AddNewAction(Target, 2, new FProbeAction(Updates, Aborts));
	// Uses id 1 like Target's first probe: ids are told apart per object, so both actions exist
	// side by side.
	Manager.AddNewAction(Other, 1, new FDelayAction(1.0f, FLatentActionInfo(3, 1, TEXT("OnLatentDone"), Other)));
	Pump(0.1f);
	EXPECT_EQ(Updates, 2);
	Manager.RemoveActionsForObject(Target);
	EXPECT_EQ(Aborts, 2);
	EXPECT_EQ(Manager.GetNumActionsForObject(Target), 0);
	EXPECT_EQ(Manager.GetNumActionsForObject(Other), 1);
	// 0.1 s + 1.0 s passes the other actor's 1 s delay, while Updates staying at 2 shows that the
	// removed probes are no longer ticked.
	Pump(1.0f);
	EXPECT_EQ(Updates, 2);
	const TArray<int32> Expected = {3};
	EXPECT_EQ(Other->LatentLinks, Expected);
}

TEST_F(LatentActionManagerTest, ActionsOfDestroyedObjectsEndWithoutTriggering)
{
	UKismetSystemLibrary::Delay(Target, 0.5f, FLatentActionInfo(1, 1, TEXT("OnLatentDone"), Target));
	Target->Destroy();
	// Twice the length of the delay, so an action that was still alive would have triggered.
	Pump(1.0f);
	EXPECT_TRUE(Target->LatentLinks.IsEmpty());
	EXPECT_EQ(World->GetLatentActionManager().GetNumActions(), 0);
}
