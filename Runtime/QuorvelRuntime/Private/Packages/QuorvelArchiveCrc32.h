#pragma once

#include "CoreMinimal.h"

// CRC-32 of ZIP and zlib (ISO-HDLC, reflected 0x04C11DB7). Update continues a finished value, as
// zlib's crc32 does: start with 0. Uses carry-less multiplication when the processor has it (on 512-bit
// registers where available; decided once per process) and zlib's table code otherwise; all give the
// same values.
namespace QuorvelArchiveCrc32
{
	uint32 Update(uint32 Crc, const uint8* Data, uint64 Length);

	// Forces the table code even where carry-less multiplication is available, so that tests and
	// benchmarks can compare both paths.
	void SetCarryLessAllowed(bool bAllowed);
	bool UsesCarryLess();

	// Keeps carry-less multiplication on 128-bit registers even where 512-bit ones are available.
	void SetWideAllowed(bool bAllowed);
	bool UsesWideCarryLess();
}
