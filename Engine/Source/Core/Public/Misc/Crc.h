#pragma once

#include "CoreTypes.h"

namespace UE::Core::Private
{
	CORE_API uint32 HashIgnoreCase(const TCHAR* Data, int32 Len);
}

// CRC-32 with the reflected polynomial 0xEDB88320, and the case-blind text hash. The CRC functions
// complement the seed before and the result after, so a seed of 0 gives the common CRC-32 and a
// previous result can be passed as the seed to continue over more data.
struct CORE_API FCrc
{
	// Over Length bytes: MemCrc32("123456789") = 0xCBF43926.
	static uint32 MemCrc32(const void* Data, int32 Length, uint32 CRC = 0);

	// Over a terminated string: each character is fed as four bytes, low byte first, as if it were
	// a 32-bit value, so the result does not depend on the width of TCHAR.
	static uint32 StrCrc32(const TCHAR* Data, uint32 CRC = 0);
	static uint32 StrCrc32(const ANSICHAR* Data, uint32 CRC = 0);

	// A hash of DataLen units that ignores case exactly as the engine's case-insensitive comparison
	// does (the ASCII letters only), so texts equal ignoring case hash alike. No CRC: the value is
	// for tables in memory and may change between builds.
	static uint32 Strihash_DEPRECATED(const int32 DataLen, const TCHAR* Data) { return UE::Core::Private::HashIgnoreCase(Data, DataLen); }
};
