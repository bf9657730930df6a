#pragma once

#include "CoreMinimal.h"
#include "Sessions/QuorvelSessionRecords.h"

// Recovery profiles: "<saved>/Quorvel/SessionRecovery/<set id>.json" holds the negotiated catalogue,
// the game URL and the sync port of a preparation that needs a new game process.
namespace QuorvelSessionRecovery
{
	inline constexpr int64 MaxProfileBytes = 1048576;

	struct FProfile
	{
		FString GameUrl;
		int32 SyncPort = 0;
		FQuorvelSessionCatalogue Catalogue;
	};

	// The recovery folder as a full, normalised path.
	FString Folder();
	// Writes the profile of Job to Path, which must be free of links before and after its folder
	// is made; OutError holds the QV2036 link text or the writer's text.
	[[nodiscard]] bool WriteProfile(const FString& Path, const FQuorvelSessionJob& Job, FString& OutError);
	// Reads a profile back. It must lie in RecoveryFolder under its set id's name, free of links,
	// with format version 1, a valid catalogue and a port from 1 to 65535; OutError holds one of
	// the two QV2036 texts.
	[[nodiscard]] bool ReadProfile(const FString& Path, const FString& RecoveryFolder, FProfile& Out, FString& OutError);
}
