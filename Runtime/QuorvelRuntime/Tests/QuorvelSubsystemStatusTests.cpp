#include "QuorvelSubsystemStatus.h"

#include "QuorvelContract.h"

#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

// The status keeps the subsystem's Contract alive on its own: nothing else in the game refers to a
// Contract loaded from the settings, and the collector must not take it while the subsystem runs.
TEST(QuorvelSubsystemStatus, HoldsItsContractForTheCollectorUntilItLetsGo)
{
	FQuorvelSubsystemStatus Status;
	Status.Contract = NewObject<UQuorvelContract>();
	const TWeakObjectPtr<UQuorvelContract> Contract(Status.Contract);

	CollectGarbage();
	EXPECT_TRUE(Contract.IsValid());

	Status.Contract = nullptr;
	CollectGarbage();
	EXPECT_FALSE(Contract.IsValid(true));
}
