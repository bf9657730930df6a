#pragma once

#include "CoreMinimal.h"

namespace QuorvelUtf8
{
	// Decodes well-formed UTF-8 only: exactly the byte sequences that survive decoding and encoding
	// again unchanged (no overlong forms, surrogates, values above U+10FFFF or cut sequences). A
	// zero byte decodes as U+0000; callers that refuse it check for it. Bytes may be null only when
	// Count is 0. OutText is replaced on success and left unspecified on failure.
	bool DecodeStrict(const uint8* Bytes, int32 Count, FString& OutText);

	// Whether Text's UTF-8 form decodes back to Text unit for unit: every surrogate paired, no zero
	// unit and no leading byte-order mark (which text loaders drop). Two such texts are equal
	// exactly when their UTF-8 forms are.
	bool RoundTrips(const FString& Text);
}

namespace QuorvelFiles
{
	// Writes Count bytes to Path (replaced when it exists) and flushes them to the device.
	[[nodiscard]] bool WriteBytesFlushed(const FString& Path, const uint8* Bytes, int64 Count);
}
