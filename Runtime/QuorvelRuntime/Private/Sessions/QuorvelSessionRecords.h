#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "QuorvelSessionTypes.h"

#include <atomic>

// One offered archive. Sha256 also names the archive in every cache; Path is the staged file on a
// server and empty on a client.
struct FQuorvelSessionCatalogueEntry
{
	FString Sha256;
	FString Path;
	FString Extension;
	FString ModId;
	FString Version;
	FGuid Guid;
	int64 Size = 0;
};

// One catalogue: the document exactly as sent, its set id (SHA-256 of its UTF-8 bytes) and its
// entries in the order of its "mods".
struct FQuorvelSessionCatalogue
{
	FString Text;
	FString SetId;
	TArray<FQuorvelSessionCatalogueEntry> Entries;
};

// The state one preparation shares between its worker task and the game thread. The flags, the
// byte counters and Phase are atomic; Files and FilesRevision change only under Lock. Error,
// Catalogue, LocalPackages and Prepared belong to the worker until it sets bFinished, and to the
// game thread afterwards.
struct FQuorvelSessionJob
{
	std::atomic<bool> bCancelled{false};
	std::atomic<bool> bFinished{false};
	std::atomic<int64> DownloadedBytes{0};
	std::atomic<int64> TotalBytes{0};
	FString Error;
	FQuorvelSessionCatalogue Catalogue;
	TArray<FString> LocalPackages;
	FCriticalSection Lock;
	TArray<FQuorvelSessionFileProgress> Files;
	int64 FilesRevision = 0;
	TArray<FQuorvelPreparedSessionMod> Prepared;
	std::atomic<EQuorvelSessionPhase> Phase{EQuorvelSessionPhase::Negotiating};
	FString Host;
	FString GameUrl;
	FString GameId;
	FString GameVersion;
	FString EngineVersion;
	FString CookProfile;
	int32 SyncPort = 0;
	bool bServer = false;
	FString PreviousSetId;

	// Files becomes one Queued record per catalogue entry (Cancelled once the job is cancelled).
	void ResetFiles();
	// Nothing changes for an index outside Files. A cancelled job's record stays Cancelled, so a
	// late worker update never hides a cancellation. Bytes -1 leaves the count alone; any other
	// count is capped at the record's size.
	void SetFileState(int32 Index, EQuorvelSessionFileState State, int64 Bytes);
	// Every record that is not Verified gets State.
	void MarkFiles(EQuorvelSessionFileState State);
	// Copies Files and returns their revision.
	int64 SnapshotFiles(TArray<FQuorvelSessionFileProgress>& OutFiles);
};
