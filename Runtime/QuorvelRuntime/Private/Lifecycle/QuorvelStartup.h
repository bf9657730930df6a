#pragma once

#include "CoreMinimal.h"

// Texts and limits of the start-up driver and of Mod loading.
//
// Choices fixed here:
// - A source-loaded Mod whose verified folder has no "Content" folder fails with
//   "QV1508: source Mod has no Content folder: " + the folder it looked for.
// - A runtime-loaded Mod that declares override packages outside its map groups but lists no
//   "override.pak" fails with "QV1509: override packages are declared but override.pak is not listed".
// - A runtime-loaded Mod whose payload list lacks "content.pak" fails with
//   "QV1512: runtime payload lists no content.pak".
// - A preparation that failed without saying why leaves the Mod Failed with
//   "QV1518: Mod preparation failed without a reason; refresh and retry".
namespace QuorvelStartupMessages
{
	inline constexpr const TCHAR* ShuttingDown = TEXT("QV1502: subsystem is shutting down");
	inline constexpr const TCHAR* NoContract = TEXT("QV1400: no compiled host contract");
	inline constexpr const TCHAR* DependencyFailed = TEXT("QV1504: a dependency failed to mount");
	inline constexpr const TCHAR* CatalogCollision = TEXT("QV1505: catalog class collision");
	inline constexpr const TCHAR* RuntimeNotPrepared = TEXT("QV1516: runtime payload is not prepared; wait for Mod readiness");
	inline constexpr const TCHAR* NoTranslations = TEXT("QV2507: save at least one translation before enabling this Mod");
	inline constexpr const TCHAR* NoEntryClass = TEXT("QV1206: create and save BP_ModEntry before enabling this source Mod");
	// Followed by the folder.
	inline constexpr const TCHAR* NoContentFolder = TEXT("QV1508: source Mod has no Content folder: ");
	inline constexpr const TCHAR* NoOverridePak = TEXT("QV1509: override packages are declared but override.pak is not listed");
	inline constexpr const TCHAR* NoContentPak = TEXT("QV1512: runtime payload lists no content.pak");
	inline constexpr const TCHAR* PreparationFailed = TEXT("QV1518: Mod preparation failed without a reason; refresh and retry");
	inline constexpr const TCHAR* Applying = TEXT("Validating and applying Mod patches");
	inline constexpr const TCHAR* Ready = TEXT("Mods ready");
	inline constexpr const TCHAR* ReadyWithFailures = TEXT("Compatible Mods ready; rejected Mods are listed separately");
}

// What one call of the loader does after mounting: nothing more while the driver mounts one Mod per
// tick, or the content patch passes (validated, then applied) once every Mod was attempted.
enum class EQuorvelLoadStep : uint8
{
	MountOnly,
	MountAndApplyPatches,
};

// How a Mod's content reaches the game.
enum class EQuorvelModKind : uint8
{
	// Only translation catalogs: nothing is mounted.
	TranslationOnly,
	// The verified source folder (or the editor's workspace) is registered as the namespace.
	SourceLoaded,
	// The verified runtime's "content.pak" and override Paks are mounted.
	RuntimeLoaded,
};

// The limits of one loader call and the place of the Mod in the load order, passed to each Mod.
struct FQuorvelModLoadContext
{
	int64 PayloadLimit = 0;
	int32 MaxTypes = 0;
	int32 OrderIndex = 0;
};

struct FQuorvelModRecord;
struct FQuorvelPreparedPackage;

namespace QuorvelPreparedRecords
{
	// The record takes what preparation verified: the manifest and package digest, and, since every
	// package of the Mods folder is a source package, the verified source folder, its revision and
	// the verified runtime archive.
	void Take(FQuorvelModRecord& Record, const FQuorvelPreparedPackage& Prepared);
}

namespace QuorvelStartupLimits
{
	// Mods attempted per tick while mounting, and in the tick that applies the patches.
	inline constexpr int32 MountsPerTick = 1;
	inline constexpr int32 MountsWhenApplying = 2147483647;
	// A manifest of this format or later (not the workspace Mod) loads from its verified runtime.
	inline constexpr int32 RuntimeFormatVersion = 8;
	// The Pak order of the first Mod's override Pak; later Mods get one less per position.
	inline constexpr int32 OverridePakBaseOrder = 1512;
	// A source package may exceed the payload limit by this much.
	inline constexpr int64 SourceAllowance = 1073741824;

	// clamp(MaxPayloadMiB, 1, 16384) MiB.
	int64 PayloadLimit(int32 MaxPayloadMiB);
	// clamp(MaxTypesPerMod, 1, 100000).
	int32 CatalogTypesLimit(int32 MaxTypesPerMod);
}
