#pragma once

#include "CoreTypes.h"
#include "Math/Quat.h"
#include "Math/Vector.h"

// The engine's further math value types: 2D and 4D vectors and the single-precision forms of the
// vector and the quaternion. The double-precision names are the same types as their plain forms
// (FVector3d is FVector, FQuat4d is FQuat). They hold values only; the math lives on FVector and
// FQuat.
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

struct FVector2f
{
	float X = 0.0f;
	float Y = 0.0f;

	bool operator==(const FVector2f& Other) const { return X == Other.X && Y == Other.Y; }
};

struct FVector3f
{
	float X = 0.0f;
	float Y = 0.0f;
	float Z = 0.0f;

	bool operator==(const FVector3f& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z; }
};

struct FVector4
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	double W = 0.0;

	bool operator==(const FVector4& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z && W == Other.W; }
};

struct FVector4f
{
	float X = 0.0f;
	float Y = 0.0f;
	float Z = 0.0f;
	float W = 0.0f;

	bool operator==(const FVector4f& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z && W == Other.W; }
};

struct FQuat4f
{
	float X = 0.0f;
	float Y = 0.0f;
	float Z = 0.0f;
	float W = 1.0f;

	bool operator==(const FQuat4f& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z && W == Other.W; }
};

using FVector2d = FVector2D;
using FVector3d = FVector;
using FVector4d = FVector4;
using FQuat4d = FQuat;
