/*
 * Clamps the configured limits into usable ranges and copies the results of a preparation into a
 * Mod's record.
 */
#include "Lifecycle/QuorvelStartup.h"

#include "QuorvelSubsystem.h"

int64 QuorvelStartupLimits::PayloadLimit(int32 MaxPayloadMiB)
{
	// Widened before the shift: 16384 MiB is 17179869184 bytes, which an int32 cannot hold.
	return static_cast<int64>(FMath::Clamp(MaxPayloadMiB, 1, 16384)) << 20;
}

int32 QuorvelStartupLimits::CatalogTypesLimit(int32 MaxTypesPerMod)
{
	return FMath::Clamp(MaxTypesPerMod, 1, 100000);
}

void QuorvelPreparedRecords::Take(FQuorvelModRecord& Record, const FQuorvelPreparedPackage& Prepared)
{
	Record.Manifest = Prepared.Manifest;
	Record.ArchiveSha256 = Prepared.ArchiveSha256;
	Record.ContentDir = Prepared.SourceCache.Dir;
	Record.SourceRevision = Prepared.SourceCache.SourceRevision;
	Record.RuntimeArchivePath = Prepared.RuntimeArchivePath;
}
