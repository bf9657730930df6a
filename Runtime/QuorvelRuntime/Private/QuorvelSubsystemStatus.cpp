/*
 * Resolves the Contract synchronously, as TryLoad loads an asset that is not in memory, and
 * reports it to the garbage collector, which could otherwise destroy it while in use.
 */
#include "QuorvelSubsystemStatus.h"

#include "Lifecycle/QuorvelLifecycleMessages.h"
#include "QuorvelContract.h"
#include "Templates/Casts.h"
#include "UObject/SoftObjectPath.h"

void FQuorvelSubsystemStatus::LoadContract(const FSoftObjectPath& Asset)
{
	Contract = Asset.IsNull() ? nullptr : Cast<UQuorvelContract>(Asset.TryLoad());
	if (Contract == nullptr)
	{
		LastError = QuorvelLifecycleMessages::NoContract;
	}
}

void FQuorvelSubsystemStatus::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObject(Contract);
}
