/*
 * Turns integers, enums, floating-point values and pointers into 32-bit hashes, and mixes two
 * hashes into one. Overload resolution picks GetTypeHash by argument type: enums go through their
 * underlying integer, doubles through the 64-bit integer overload and raw pointers through
 * PointerHash.
 */
#pragma once

#include "HAL/Platform.h"

#include <cstring>
#include <type_traits>

// Hash values live for the process only; nothing stores them.

// Bob Jenkins' mix, as the engine's HashCombine.
FORCEINLINE constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	uint32 B = 0x9e3779b9;
	A += B;
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

// Order matters: (1, 2) gives 0x9e3779fa but (2, 1) gives 0x9e377a38.
FORCEINLINE constexpr uint32 HashCombineFast(uint32 A, uint32 B)
{
	return A ^ (B + 0x9e3779b9 + (A << 6) + (A >> 2));
}

FORCEINLINE uint32 PointerHash(const void* Key)
{
	// Allocations are aligned, so the low bits carry little; fold the high half in.
	const UPTRINT PtrInt = reinterpret_cast<UPTRINT>(Key) >> 4;
	// Multiplication binds tighter than XOR, so just the high half is scaled by 23. Widening to
	// uint64 keeps the shift by 32 defined where pointers have 32 bits.
	return static_cast<uint32>(PtrInt) ^ static_cast<uint32>(static_cast<uint64>(PtrInt) >> 32) * 23u;
}

FORCEINLINE uint32 PointerHash(const void* Key, uint32 C)
{
	return HashCombine(PointerHash(Key), C);
}

template <typename T>
FORCEINLINE std::enable_if_t<std::is_integral_v<T> && (sizeof(T) <= 4), uint32> GetTypeHash(T Value)
{
	return static_cast<uint32>(Value);
}

template <typename T>
FORCEINLINE std::enable_if_t<std::is_integral_v<T> && (sizeof(T) == 8), uint32> GetTypeHash(T Value)
{
	const uint64 V = static_cast<uint64>(Value);
	// 0x0000000200000005 gives 5 + 2 * 23 = 51. A negative int64 hashes differently from the same
	// int32, because its high half is all ones.
	return static_cast<uint32>(V) + static_cast<uint32>(V >> 32) * 23u;
}

template <typename T>
FORCEINLINE std::enable_if_t<std::is_enum_v<T>, uint32> GetTypeHash(T Value)
{
	return GetTypeHash(static_cast<std::underlying_type_t<T>>(Value));
}

FORCEINLINE uint32 GetTypeHash(float Value)
{
	// +0 and -0 compare equal, so they hash equal.
	if (Value == 0.0f)
	{
		return 0;
	}
	uint32 Bits;
	std::memcpy(&Bits, &Value, sizeof(Bits));
	return Bits;
}

FORCEINLINE uint32 GetTypeHash(double Value)
{
	if (Value == 0.0)
	{
		return 0;
	}
	uint64 Bits;
	std::memcpy(&Bits, &Value, sizeof(Bits));
	return GetTypeHash(Bits);
}

// Hashes the address, not the pointee, so equal C strings at different addresses may hash
// differently.
template <typename T>
FORCEINLINE uint32 GetTypeHash(T* Value)
{
	return PointerHash(Value);
}

FORCEINLINE uint32 GetTypeHash(std::nullptr_t)
{
	return 0;
}
