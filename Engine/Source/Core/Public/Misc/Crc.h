#pragma once

#include "CoreTypes.h"

// CRC-32 with the reflected polynomial 0xEDB88320. Both functions complement the seed before and
// the result after, so a seed of 0 gives the common CRC-32 and a previous result can be passed as
// the seed to continue over more data.
struct CORE_API FCrc
{
	// Over Length bytes: MemCrc32("123456789") = 0xCBF43926.
	static uint32 MemCrc32(const void* Data, int32 Length, uint32 CRC = 0);

	// Over a terminated string: each character is fed as four bytes, low byte first, as if it were
	// a 32-bit value, so the result does not depend on the width of TCHAR.
	static uint32 StrCrc32(const TCHAR* Data, uint32 CRC = 0);
	static uint32 StrCrc32(const ANSICHAR* Data, uint32 CRC = 0);
};
