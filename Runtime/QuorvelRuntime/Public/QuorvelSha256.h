#pragma once

#include "CoreMinimal.h"

// Running state of one SHA-256 digest (FIPS 180-4). A plain value: keep it on the stack, feed it
// with Update and finish it once with Final.
//
// The compression uses the processor's SHA extensions when the processor has them (decided once per
// process) and portable rounds otherwise (with a vectorised message schedule where the processor
// allows); all give the same digests.
class QUORVELRUNTIME_API FQuorvelSha256
{
public:
	static constexpr int32 BlockSize = 64;
	static constexpr int32 DigestSize = 32;

	FQuorvelSha256();

	// Feeds Length bytes; Data may be null only when Length is 0.
	void Update(const uint8* Data, uint64 Length);

	// Compresses one 64-byte block into the state words.
	void Transform(const uint8* Block);

	// Pads, compresses the last block(s) and writes the 32-byte digest big-endian.
	void Final(uint8* Out);

	// Whether Transform uses the processor's SHA extensions in this process.
	static bool UsesShaExtensions();

	// Forces the portable rounds even when the processor has SHA extensions, so that
	// benchmarks and tests can measure and compare both paths. Not meant for production use.
	static void SetShaExtensionsAllowed(bool bAllowed);

private:
	void TransformBlocks(const uint8* Blocks, uint64 NumBlocks);

	uint32 State[8];
	uint8 Buffer[BlockSize];
	uint64 TotalBytes = 0;
	uint32 BufferedBytes = 0;
};
