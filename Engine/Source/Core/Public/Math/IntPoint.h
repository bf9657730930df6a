/*
 * Holds a pair of int32 values that starts at (0, 0) and compares exactly, member by member, even
 * in constant expressions.
 */
#pragma once

#include "CoreTypes.h"

// A point or size in whole units.
struct FIntPoint
{
	int32 X = 0;
	int32 Y = 0;

	constexpr FIntPoint() = default;
	constexpr FIntPoint(int32 InX, int32 InY) : X(InX), Y(InY) {}

	constexpr bool operator==(const FIntPoint& Other) const { return X == Other.X && Y == Other.Y; }
	constexpr bool operator!=(const FIntPoint& Other) const { return !(*this == Other); }
};
