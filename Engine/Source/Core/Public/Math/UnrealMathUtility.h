/*
 * Supplies stateless helpers in two groups: templates that work on any type with the needed
 * operators and can run at compile time, and double functions built on compiler builtins.
 */
#pragma once

#include "CoreTypes.h"

#include <type_traits>

// The small part of FMath that containers and strings need; numeric helpers beyond it belong with
// the math library. Builtins keep <cmath> out of every file.
struct FMath
{
	template <typename T>
	static constexpr FORCEINLINE T Min(const T A, const T B) { return B < A ? B : A; }
	template <typename T>
	static constexpr FORCEINLINE T Max(const T A, const T B) { return A < B ? B : A; }
	// Expects MinValue <= MaxValue. The lower bound is tested first, so it wins if they are
	// swapped.
	template <typename T>
	static constexpr FORCEINLINE T Clamp(const T X, const T MinValue, const T MaxValue) { return X < MinValue ? MinValue : (MaxValue < X ? MaxValue : X); }
	template <typename T>
	static constexpr FORCEINLINE T Abs(const T A) { return A < T(0) ? -A : A; }
	template <typename T>
	static constexpr FORCEINLINE T Sign(const T A) { return A > T(0) ? T(1) : (A < T(0) ? T(-1) : T(0)); }
	template <typename T>
	static constexpr FORCEINLINE T Square(const T A) { return A * A; }
	// For a non-negative dividend and positive divisor: 7 by 3 gives (7 + 3 - 1) / 3 = 3. The sum
	// must fit in T.
	template <typename T>
	static constexpr FORCEINLINE T DivideAndRoundUp(T Dividend, T Divisor) { return (Dividend + Divisor - 1) / Divisor; }
	// Clearing the lowest set bit leaves zero only for a single bit: 8 & 7 is 0, 6 & 5 is 4. The
	// first test rules out zero, which would otherwise pass.
	template <typename T>
	static constexpr FORCEINLINE bool IsPowerOfTwo(T Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

	static FORCEINLINE int32 FloorToInt(double Value) { return static_cast<int32>(__builtin_floor(Value)); }
	static FORCEINLINE int32 CeilToInt(double Value) { return static_cast<int32>(__builtin_ceil(Value)); }
	// Halves go up, not away from zero: 2.5 gives 3, -2.5 gives -2.
	static FORCEINLINE int32 RoundToInt(double Value) { return static_cast<int32>(__builtin_floor(Value + 0.5)); }
	static FORCEINLINE int32 TruncToInt(double Value) { return static_cast<int32>(Value); }
	static FORCEINLINE double FloorToDouble(double Value) { return __builtin_floor(Value); }
	static FORCEINLINE bool IsNaN(double Value) { return __builtin_isnan(Value); }
	static FORCEINLINE bool IsFinite(double Value) { return __builtin_isfinite(Value); }
	static FORCEINLINE bool IsNearlyEqual(double A, double B, double Tolerance = 1.e-8) { return __builtin_fabs(A - B) <= Tolerance; }
	static FORCEINLINE bool IsNearlyZero(double Value, double Tolerance = 1.e-8) { return __builtin_fabs(Value) <= Tolerance; }
};
