#pragma once

#include "CoreTypes.h"

// A 2D size or position in slate units.
struct FVector2D
{
	double X = 0.0;
	double Y = 0.0;

	FVector2D() = default;
	constexpr FVector2D(double InX, double InY) : X(InX), Y(InY) {}

	bool operator==(const FVector2D& Other) const { return X == Other.X && Y == Other.Y; }
	bool operator!=(const FVector2D& Other) const { return !(*this == Other); }

	static const FVector2D ZeroVector;
};

inline const FVector2D FVector2D::ZeroVector(0.0, 0.0);
