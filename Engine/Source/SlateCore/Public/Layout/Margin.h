/*
 * Holds four side widths, compared exactly, with shorter constructors for equal or paired sides.
 */
#pragma once

#include "CoreTypes.h"

// Space around a widget: left, top, right, bottom.
struct FMargin
{
	float Left = 0.0f;
	float Top = 0.0f;
	float Right = 0.0f;
	float Bottom = 0.0f;

	FMargin() = default;
	// Not explicit, so a plain number can stand where a margin is expected.
	FMargin(float Uniform) : Left(Uniform), Top(Uniform), Right(Uniform), Bottom(Uniform) {}
	// FMargin(8, 2) gives Left 8, Top 2, Right 8, Bottom 2.
	FMargin(float Horizontal, float Vertical) : Left(Horizontal), Top(Vertical), Right(Horizontal), Bottom(Vertical) {}
	FMargin(float InLeft, float InTop, float InRight, float InBottom) : Left(InLeft), Top(InTop), Right(InRight), Bottom(InBottom) {}

	bool operator==(const FMargin& Other) const { return Left == Other.Left && Top == Other.Top && Right == Other.Right && Bottom == Other.Bottom; }
};
