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

	// Whether Text's UTF-8 form stands for Text alone: every surrogate paired and no zero unit. A
	// converter cuts a text at a zero and turns an unpaired surrogate into U+FFFD, so two texts
	// that fail this can share one UTF-8 form; two that pass share it only when they are equal.
	bool EncodesExactly(const FString& Text);
}

namespace QuorvelFiles
{
	// Whether the file at Path holds exactly Text's UTF-8 form, compared a block at a time without
	// loading the file whole. Exact for texts that round-trip (QuorvelUtf8::RoundTrips).
	[[nodiscard]] bool HoldsUtf8(const FString& Path, const FString& Text);
}
