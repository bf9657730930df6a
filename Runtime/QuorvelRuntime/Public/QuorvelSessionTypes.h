#pragma once

#include "CoreMinimal.h"
#include "QuorvelManifest.h"
#include "QuorvelSessionTypes.generated.h"

// The phase of the session subsystem and of one of its preparations.
UENUM(BlueprintType)
enum class EQuorvelSessionPhase : uint8
{
	Idle = 0,
	Negotiating = 1,
	Downloading = 2,
	Verifying = 3,
	Applying = 4,
	Ready = 5,
	Hosting = 6,
	RestartRequired = 7,
	Failed = 8,
	Cancelled = 9,
};

// The state of one offered archive.
UENUM(BlueprintType)
enum class EQuorvelSessionFileState : uint8
{
	Queued = 0,
	Downloading = 1,
	Cached = 2,
	Hashing = 3,
	Downloaded = 4,
	Verifying = 5,
	Verified = 6,
	Failed = 7,
	Cancelled = 8,
};

// One offered archive as the game sees it.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelSessionFileProgress
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString ModId;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FGuid ModGuid;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Version;
	// Bytes of this archive in the cache, and its size.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int64 DownloadedBytes = 0;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int64 TotalBytes = 0;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	EQuorvelSessionFileState State = EQuorvelSessionFileState::Queued;
};

// The session subsystem's published progress.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelSessionProgress
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	EQuorvelSessionPhase Phase = EQuorvelSessionPhase::Idle;
	// Over all archives of the set.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int64 DownloadedBytes = 0;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int64 TotalBytes = 0;
	// A status line or the failure text.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString Message;
	// The negotiated or hosted set id.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString SetId;
	// Ids of the player's enabled Mods that the server's set leaves out.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> DisabledLocalMods;
	// In catalogue order.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelSessionFileProgress> Files;
};

// One Mod of a server's set, prepared on a client from the downloaded package: everything the
// apply step needs to load it from the verified caches. A plain copyable value.
struct QUORVELRUNTIME_API FQuorvelPreparedSessionMod
{
	// The signed runtime manifest.
	FQuorvelManifest Manifest;
	// Full path of the downloaded package.
	FString PackagePath;
	// SHA-256 of the package file, 64 lower-case hexadecimal characters.
	FString PackageSha256;
	// The verified runtime cache folder.
	FString VerifiedCacheDir;
	// "runtime.zip" in the verified source cache.
	FString RuntimeArchivePath;
	// Source revision digest of the package.
	FString SourceRevision;
};

// One Mod of the effective Mod set as a server describes it to its clients.
struct QUORVELRUNTIME_API FQuorvelSessionSource
{
	FQuorvelManifest Manifest;
	FString PackagePath;
	// SHA-256 of the package file.
	FString PackageSha256;
};
