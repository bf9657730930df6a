#pragma once

#include "CoreMinimal.h"
#include "Sessions/QuorvelSessionRecords.h"

// A client's preparation of a server's Mod set, run as one pool task: fetch the catalogue,
// download every archive into the session content cache (reusing complete files and resuming
// partial ones), then verify the set against the signed manifests. Failures leave one text in
// Job.Error.
namespace QuorvelSessionTransport
{
	inline constexpr int64 DiskReserveBytes = 67108864;
	inline constexpr double NewSetWaitSeconds = 180.0;

	void RunClientJob(FQuorvelSessionJob& Job, const FString& CacheFolder, int64 PayloadLimitBytes, const TArray<FString>& AllowedOverridePackages,
		int64 MaxDownloadBytes, int32 DownloadRateKiB);
	[[nodiscard]] bool FetchCatalogue(const FString& Host, int32 Port, FQuorvelSessionJob& Job);
	[[nodiscard]] bool DownloadSet(const FString& Host, int32 Port, const FString& CacheFolder, int64 MaxDownloadBytes, int32 DownloadRateKiB, FQuorvelSessionJob& Job);
	[[nodiscard]] bool VerifySet(FQuorvelSessionJob& Job, int64 PayloadLimitBytes, const TArray<FString>& AllowedOverridePackages);
}
