#pragma once

#include "CoreMinimal.h"

namespace QuorvelJson
{
	// The byte checks of QuorvelFiles::ReadJson. Decodes Count bytes when they are exact UTF-8 without a
	// zero byte: decoding and encoding again must give the same bytes, which refuses invalid and
	// overlong sequences. Bytes may be null only when Count is 0.
	bool DecodeExactUtf8(const uint8* Bytes, int32 Count, FString& OutText);

	// The number of bytes of a leading UTF-8 byte-order mark (3 or 0).
	int32 ByteOrderMarkLength(const uint8* Bytes, int32 Count);
}
