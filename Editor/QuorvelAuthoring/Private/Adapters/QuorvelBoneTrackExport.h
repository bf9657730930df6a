#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;

// The baseline text of an animation data model's bone tracks: the engine's text export of the
// property, kept in a cache keyed by the content's canonical digest, the data model, the culture
// and the locale, so that a repeated baseline of unchanged tracks costs one canonical capture and
// one hash. Game thread only.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 BoneTrackExportCacheMaxEntries = 256;
	inline constexpr int64 BoneTrackExportCacheMaxBytes = 33554432;

	// True with the export of the property's first element (no delta, the owner as parent, no port
	// flags) when the owner is an animation data model, the property is its "BoneAnimationTracks"
	// and the tracks have the engine's layout; false, OutText untouched, otherwise or when the
	// canonical capture fails, and the caller exports the property itself. With OutExactDigest, a
	// true answer also gives the digest of the tracks' exact values (CanonicalDigest, case folded).
	[[nodiscard]] bool CaptureBoneAnimationTracks(const FProperty* Property, const void* ContainerData, UObject* Owner, FString& OutText, FString* OutExactDigest = nullptr);

	struct FBoneTrackExportCacheStats
	{
		int32 Entries = 0;
		int64 StoredBytes = 0;
		// Exports served from the cache since the last reset.
		int32 Hits = 0;
	};
	FBoneTrackExportCacheStats GetBoneTrackExportCacheStats();
	void ResetBoneTrackExportCache();
}
