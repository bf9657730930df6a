#pragma once

#include "CoreMinimal.h"
#include "QuorvelArchive.h"
#include "QuorvelManifest.h"

class UQuorvelContract;
struct FQuorvelPreparedSessionMod;

// Preparation of Mod packages into the verified caches, the only folders a Mod is mounted from.
//
// Folders under the project's saved folder, each subfolder named by a SHA-256 digest:
// - "Quorvel/VerifiedSourceCache/<digest of the .umod>": every source entry but "runtime.zip" at
//   its entry path (authored assets only when the package has no runtime), "runtime.zip" as one
//   file, and "Cooked" with the runtime's "manifest.json".
// - "Quorvel/VerifiedCache/<digest of runtime.zip>": every entry of "runtime.zip".
// - "Quorvel/SessionMetadata/<digest of the downloaded package's path>": its "project.json".
// A folder is trusted only after the checks pass again in the current preparation.
//
// Choices fixed here:
// - In a game process (GIsEditor false) a package without a runtime of format 8 or later meets the
//   signature rule too: with an older runtime its signed manifest must verify (the runtime's
//   "signature.ed25519" is extracted beside "Cooked/manifest.json"), and without any runtime it is
//   unsigned, so it is refused with "QV4105: unsigned Mod disabled by the game developer" unless
//   unsigned Mods are allowed. The editor, play-in-editor included, prepares such sources freely.
// - An entry of "runtime.zip" that is neither "manifest.json", "signature.ed25519" nor a payload
//   the manifest lists refuses the package with "QV3458: forbidden or duplicate ZIP path: " + name
//   before anything is written, since neither the signature nor the payload digests cover it.
//   Payloads are written under the path the manifest lists, so the file checked is the one written.
// - Preparations that write the same cache folder run one after another: each takes a process-wide
//   lock keyed by the folder's kind and digest (the source cache first, then the runtime cache).
// - A preparation that fails removes the cache folders it created itself; folders that existed
//   before it are left for the next preparation to reuse or rewrite.
// - A verified cache folder that cannot be created fails with "QV3465: cannot create install
//   staging file", the text the extraction into it would give; so does the session metadata folder.
// - A downloaded package without "project.json" fails with "QV2022: session Mod lacks complete
//   signed runtime session metadata".

// The result of preparing one cache.
struct QUORVELRUNTIME_API FQuorvelCacheEntry
{
	FString Dir;
	// Empty on success.
	FString Error;
	// Source cache only.
	FString SourceRevision;
	FString ArchiveSha256;
	TArray<FQuorvelArchiveEntry> Files;
	bool bOk = false;
};

// The result of PrepareModPackage.
struct QUORVELRUNTIME_API FQuorvelPreparedPackage
{
	FQuorvelCacheEntry SourceCache;
	// Empty when the package has no runtime of format 8 or later.
	FQuorvelCacheEntry VerifiedCache;
	// The runtime's signed manifest when there is such a runtime, else the one read at discovery.
	FQuorvelManifest Manifest;
	FString RuntimeArchivePath;
	FString ArchiveSha256;
	FString Error;
	bool bHasRuntime = false;
	bool bOk = false;
};

// Prepares a ".umod" package: its source cache, its cooked runtime against its source, and its
// runtime cache. Manifest is the one read at discovery.
QUORVELRUNTIME_API FQuorvelPreparedPackage PrepareModPackage(const FString& ArchivePath, const FQuorvelManifest& Manifest, int64 PayloadLimit,
	bool bAllowUnsignedMods, const TArray<FString>& AllowedOverridePackages);

// Unpacks the package's source into its source cache (files whose size and CRC-32 match are kept)
// and computes its source revision.
QUORVELRUNTIME_API FQuorvelCacheEntry PrepareVerifiedSourceCache(const FString& ArchivePath, int64 PayloadLimit);

// The source revision: SHA-256 of one "name:digest\n" line per entry but "runtime.zip", in the byte
// order of the UTF-8 names. OutRevision gets it whether or not it equals a non-empty Expected.
[[nodiscard]] QUORVELRUNTIME_API bool ComputeSourceRevision(const TArray<FQuorvelArchiveEntry>& Entries, const TMap<FString, FString>& Digests,
	const FString& Expected, FString& OutError, FString* OutRevision = nullptr);

// What a package's cooked runtime is checked against: the package, its source cache with the
// entries its inspection returned, its source manifest and the override packages the game allows.
struct FQuorvelCookedRuntimeCheck
{
	const FString& ArchivePath;
	const FQuorvelCacheEntry& SourceCache;
	const TArray<FQuorvelArchiveEntry>& SourceEntries;
	const FQuorvelManifest& SourceManifest;
	const TArray<FString>& AllowedOverridePackages;
	int64 PayloadLimit = 0;
	// With a Contract the runtime manifest must also be compatible with it.
	const UQuorvelContract* Contract = nullptr;
	// "runtime.zip" is in the source cache already and is not extracted again.
	bool bRuntimeAlreadyExtracted = false;
};

// Checks the package's "runtime.zip" against its source: identity, translations and, with a
// Contract, compatibility. OutRuntimeArchivePath names the runtime archive in the source cache.
[[nodiscard]] QUORVELRUNTIME_API bool CheckCookedRuntime(const FQuorvelCookedRuntimeCheck& Check, FQuorvelManifest& OutRuntimeManifest,
	FString& OutRuntimeArchivePath, FString& OutError);

// Unpacks "runtime.zip" into its verified cache (reusing payloads that verify) and checks payloads
// and signature. Manifest is the runtime manifest read just before.
QUORVELRUNTIME_API FQuorvelCacheEntry PrepareVerifiedCache(const FString& ArchivePath, const FQuorvelManifest& Manifest, int64 PayloadLimit,
	bool bAllowUnsignedMods);

namespace QuorvelVerifiedCache
{
	// Prepares a package downloaded from a server; it must be signed and carry a session-format
	// runtime. The Mod subsystem's static of the same name forwards here.
	[[nodiscard]] QUORVELRUNTIME_API bool PrepareNetworkArchive(const FString& ArchivePath, int64 PayloadLimit,
		const TArray<FString>& AllowedOverridePackages, FQuorvelPreparedSessionMod& OutMod, FString& OutError);

	// The cache roots under the saved folder.
	QUORVELRUNTIME_API FString SourceCacheRoot();
	QUORVELRUNTIME_API FString VerifiedCacheRoot();
	QUORVELRUNTIME_API FString SessionMetadataRoot();
}

namespace QuorvelVerifiedCacheMessages
{
	// Followed by the folder.
	inline constexpr const TCHAR* CannotCreateSourceCacheDir = TEXT("QV3465: cannot create verified source cache directory: ");
	inline constexpr const TCHAR* SourceMetadataChanged = TEXT("QV1517: Mod source metadata changed during preparation; refresh and retry");
	inline constexpr const TCHAR* MetadataChanged = TEXT("QV1517: Mod metadata changed during preparation; refresh and retry");
	// Followed by the entry name.
	inline constexpr const TCHAR* MissingSourceDigest = TEXT("QV1506: missing source digest: ");
	inline constexpr const TCHAR* SourceChangedForShipping = TEXT("QV1506: .umod source changed since Cook; rebuild before loading in Shipping");
	inline constexpr const TCHAR* NoCookedRuntime = TEXT("QV1506: .umod has no cooked runtime; export this Mod before using Shipping");
	inline constexpr const TCHAR* IdentitiesDiffer = TEXT("QV1506: .umod source and cooked runtime identities differ");
	inline constexpr const TCHAR* SourceChangedSinceCook = TEXT("QV1506: source changed since Cook; rebuild this Mod");
	inline constexpr const TCHAR* TranslationDeclarationsDiffer = TEXT("QV2509: source and runtime translation declarations differ");
	inline constexpr const TCHAR* TranslationBytesDiffer = TEXT("QV2509: editable source and runtime translation bytes differ");
	inline constexpr const TCHAR* InvalidSessionExtension = TEXT("QV2022: invalid session package extension");
	inline constexpr const TCHAR* SessionNotRegularFile = TEXT("QV2022: session package must be a regular file");
	inline constexpr const TCHAR* SessionLacksRuntime = TEXT("QV2022: session Mod lacks complete signed runtime session metadata");
}
