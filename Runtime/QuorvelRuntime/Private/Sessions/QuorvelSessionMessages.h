/*
 * Holds the fixed texts that end a session job or refuse a chunk, plus one log format. The
 * download code stores them in Job.Error or passes them on as plain pointers, where null means
 * success; as string literals they live as long as the module, so the writer's threads can hand
 * one over without a copy. Several failures share a QV code, so only the whole text tells them
 * apart.
 */
#pragma once

#include "CoreMinimal.h"

// Texts of Mod session sync: the wire, the catalogue, the transfer server and the client's download.
namespace QuorvelSessionMessages
{
	// Wire and exchange.
	inline constexpr const TCHAR* Cancelled = TEXT("QV2001: Mod synchronization cancelled");
	inline constexpr const TCHAR* ConnectionFailed = TEXT("QV2002: Mod server connection failed or timed out");
	inline constexpr const TCHAR* SetChanged = TEXT("QV2003: server Mod set changed; negotiate again");
	inline constexpr const TCHAR* PackageUnavailable = TEXT("QV2004: immutable server package is unavailable");
	// A format, not a finished text: it takes exactly one string argument.
	inline constexpr const TCHAR* FrameRejectedLog = TEXT("Transfer JSON validation rejected a frame: %s");

	// Catalogue.
	inline constexpr const TCHAR* MalformedCatalogue = TEXT("QV2005: malformed server Mod catalogue");
	inline constexpr const TCHAR* BadCompatibility = TEXT("QV2005: invalid server game compatibility metadata");
	inline constexpr const TCHAR* BadModEntry = TEXT("QV2005: invalid server Mod identity, size, order or replication metadata");
	inline constexpr const TCHAR* MissingDependencies = TEXT("QV2005: missing server dependency metadata");
	inline constexpr const TCHAR* BadDependency = TEXT("QV2005: invalid server dependency order or range");
	// FetchCatalogue reports this for a missing field, a catalogue that does not parse or a
	// differing set id alike; the parser's own text is dropped there.
	inline constexpr const TCHAR* CatalogueDigest = TEXT("QV2005: server catalogue digest is invalid");

	// Transfer server.
	inline constexpr const TCHAR* BadEndpoint = TEXT("QV2000: invalid Mod synchronization endpoint or catalogue");
	inline constexpr const TCHAR* CannotBind = TEXT("QV2000: cannot bind Mod synchronization TCP port");
	inline constexpr const TCHAR* CannotStartWorker = TEXT("QV2000: cannot start Mod synchronization worker");
	inline constexpr const TCHAR* ServerCacheLink = TEXT("QV2033: server content cache crosses a filesystem link");
	inline constexpr const TCHAR* InstalledChanged = TEXT("QV2033: installed Mod changed since activation; refresh before hosting");
	inline constexpr const TCHAR* ServerFileLink = TEXT("QV2033: server content file is a filesystem link");
	inline constexpr const TCHAR* CannotStage = TEXT("QV2033: cannot stage immutable server Mod package");

	// Client download.
	inline constexpr const TCHAR* CannotConnect = TEXT("QV2002: cannot connect to Mod server");
	inline constexpr const TCHAR* DownloadConnectionFailed = TEXT("QV2002: Mod download connection failed");
	// A fallback: RunClientJob sets it only when the job was not cancelled and no earlier step
	// left a text.
	inline constexpr const TCHAR* DownloadFailed = TEXT("QV2002: Mod set download failed");
	inline constexpr const TCHAR* SetChangedDuringSync = TEXT("QV2003: server Mod set changed during synchronization");
	inline constexpr const TCHAR* TooLarge = TEXT("QV2006: server Mod set exceeds configured download limit");
	inline constexpr const TCHAR* NoRegularCache = TEXT("QV2007: cannot create a regular session content cache");
	inline constexpr const TCHAR* NoFreeSpace = TEXT("QV2007: cannot determine free disk space");
	inline constexpr const TCHAR* CacheFileLink = TEXT("QV2007: session cache file crosses a filesystem link");
	// Counts only the bytes still missing, plus the 64 MiB reserve: a 100 MiB archive with 40 MiB
	// in its partial file needs 124 MiB free.
	inline constexpr const TCHAR* InsufficientSpace = TEXT("QV2007: insufficient disk space for Mod synchronization");
	inline constexpr const TCHAR* CannotResume = TEXT("QV2007: cannot resume Mod cache file");
	inline constexpr const TCHAR* WriteFailed = TEXT("QV2007: Mod download write failed");
	// The partial file is whole by then and stays, so a later run hashes it again, requests no
	// chunk and retries the move.
	inline constexpr const TCHAR* CannotCommit = TEXT("QV2007: cannot commit verified Mod content cache");
	inline constexpr const TCHAR* BadChunkHeader = TEXT("QV2008: invalid Mod chunk header");
	// Covers both a transfer that broke off within a chunk and a chunk unlike its announced
	// digest.
	inline constexpr const TCHAR* DamagedChunk = TEXT("QV2008: Mod chunk is damaged or interrupted");
	// The partial file is deleted with this failure, so the next attempt starts from byte 0.
	inline constexpr const TCHAR* ArchiveMismatch = TEXT("QV2008: complete Mod archive SHA-256 mismatch");
	// Also the result when the job is cancelled during the wait for a new set.
	inline constexpr const TCHAR* NoNewSet = TEXT("QV2040: server did not provide a new complete Mod set before timeout");

	// Verification.
	inline constexpr const TCHAR* VerificationFailed = TEXT("QV2032: Mod set verification failed");
	inline constexpr const TCHAR* BadNegotiatedCatalogue = TEXT("QV2005: invalid negotiated Mod catalogue during verification");
	inline constexpr const TCHAR* VersionDiffers = TEXT("QV2031: server game/engine/cooking version differs from this client");
	inline constexpr const TCHAR* CountDiffers = TEXT("QV2032: verified archive count differs from server offer");
	inline constexpr const TCHAR* IdentityDiffers = TEXT("QV2032: verified package/replication identity differs from server offer");
	inline constexpr const TCHAR* DependenciesDiffer = TEXT("QV2032: server dependency offer differs from signed package");
}
