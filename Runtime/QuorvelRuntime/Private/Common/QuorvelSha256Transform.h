#pragma once

#include "CoreMinimal.h"

// The compressions behind FQuorvelSha256, exposed to the tests so that all of them are checked on
// every run whatever the processor picks.
namespace QuorvelSha256Transform
{
	// Compresses NumBlocks consecutive 64-byte blocks into State (eight words, A to H).
	void Portable(uint32* State, const uint8* Blocks, uint64 NumBlocks);

	// Portable rounds with the message schedule computed by SSSE3 and rotations by BMI2; used when the
	// SHA extensions are missing or switched off. Only callable when HasVectorSchedule() is true.
	void VectorSchedule(uint32* State, const uint8* Blocks, uint64 NumBlocks);
	bool HasVectorSchedule();

	// The same rounds with the schedules of two blocks computed together by AVX2; an odd last block
	// goes through VectorSchedule. Only callable when HasVectorSchedulePairs() is true.
	void VectorSchedulePairs(uint32* State, const uint8* Blocks, uint64 NumBlocks);
	bool HasVectorSchedulePairs();

	// The same rounds with the schedules of eight blocks computed together by AVX2, one word of every
	// block per register, during the rounds of the eight blocks before; fewer than eight blocks left
	// go through VectorSchedulePairs. Only callable when HasVectorSchedulePairs() is true.
	void VectorScheduleGroups(uint32* State, const uint8* Blocks, uint64 NumBlocks);

	// The same with the processor's SHA extensions; only callable when HasShaExtensions() is true.
	void ShaExtensions(uint32* State, const uint8* Blocks, uint64 NumBlocks);

	// Whether the processor offers the SHA extensions (with the SSSE3 and SSE4.1 they rely on).
	bool HasShaExtensions();
}
