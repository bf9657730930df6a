#pragma once

#include "CoreMinimal.h"
#include "QuorvelManifest.h"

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
