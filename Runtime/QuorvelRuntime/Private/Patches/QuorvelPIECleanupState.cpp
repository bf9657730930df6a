/*
 * Takes back what the recorded Mods contributed through Named, keeps each Mod that could not be
 * cleared for the next Cleanup call, and holds the objects in Named until no record is left.
 */
#include "QuorvelPIECleanupState.h"

#include "Patches/QuorvelContentPatchOwner.h"

#include "Misc/CoreMisc.h"

void FQuorvelPIECleanupState::AddReferencedObjects(FReferenceCollector& Collector)
{
	Named.AddReferencedObjects(Collector);
}

FString FQuorvelPIECleanupState::GetReferencerName() const
{
	return TEXT("Quorvel PIE contribution cleanup");
}

bool FQuorvelPIECleanupState::Cleanup(TArray<FString>& OutRemaining)
{
	check(IsInGameThread());
	TArray<FString> Ids;
	// The keys are copied first because the loop removes entries from Records.
	Records.GetKeys(Ids);
	auto FindManifest = [this](const FString& Id) { return Records.Find(Id); };
	for (const FString& Id : Ids)
	{
		if (RemoveModNamedContributions(Id, FindManifest, Named, nullptr))
		{
			Records.Remove(Id);
		}
		else
		{
			OutRemaining.Add(Records[Id].PluginName);
		}
	}
	if (Records.Num() > 0)
	{
		return false;
	}
	// Nothing of the run is left: the assets go back to the collector.
	Named.Empty();
	return true;
}
