#pragma once

#include "CoreMinimal.h"

class UTexture;

// The pixel source of a texture: one digest over its block layout and the digest of every
// decompressed source mip. The source GUID never enters it. Results are cached per texture,
// validated by a digest of the stored payload, so an unchanged PNG-stored source is not
// decompressed again. Game thread only.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 TextureSourceCacheMaxEntries = 4096;
	inline constexpr const TCHAR* TexturePixelsError = TEXT("cannot read texture source pixels");
	inline constexpr const TCHAR* TextureTraceVariable = TEXT("QUORVEL_TRACE_TEXTURE_SOURCE");

	// Waits for a pending build of the texture, then gives the pixel digest and the mip entry list
	// (each block's line followed by one "block:layer:mip:format:<digest>" entry per mip).
	[[nodiscard]] bool CaptureTextureSource(UTexture* Texture, FString& OutDigest, TArray<FString>& OutMipEntries, FString& OutError);

	// The fast digest of a loaded payload: the digest of the header lines, ":", the digest of the
	// payload bytes; left empty when the payload is not of the size the source records.
	void DigestTexturePayload(const FString& HeaderLines, int64 RecordedPayloadSize, TArrayView<const uint8> Payload, FString& OutFastDigest);

	// Writes the trace line when QUORVEL_TRACE_TEXTURE_SOURCE names the texture's path, ignoring case.
	void TraceTextureSource(const UTexture* Texture, const FString& Digest, const TArray<FString>& MipEntries);

	int32 GetTextureSourceCacheNum();
	void ResetTextureSourceCache();
}
