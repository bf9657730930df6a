/*
 * Represents a duration as one signed 64-bit tick count, with the ETimespan constants as the
 * conversion factors. The component getters split that count into days, hours, minutes and so on,
 * while the GetTotal getters express the whole span in one unit as a double. Arithmetic and
 * comparison work directly on the ticks, so no normalising step is needed.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

namespace ETimespan
{
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerDay = 864000000000;
	inline constexpr int64 TicksPerWeek = 6048000000000;
	inline constexpr int64 MaxTicks = 9223372036854775807;
	// Written as a subtraction because the positive literal 9223372036854775808 does not fit in
	// int64.
	inline constexpr int64 MinTicks = -9223372036854775807 - 1;
}

// A span of time in 100 ns ticks.
struct CORE_API FTimespan
{
	constexpr FTimespan() = default;
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	FTimespan(int32 Hours, int32 Minutes, int32 Seconds);
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano = 0);

	static FTimespan FromDays(double Days);
	static FTimespan FromHours(double Hours);
	static FTimespan FromMinutes(double Minutes);
	static FTimespan FromSeconds(double Seconds);
	static FTimespan FromMilliseconds(double Milliseconds);
	static FTimespan FromMicroseconds(double Microseconds);
	static constexpr FTimespan Zero() { return FTimespan(0); }
	static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }

	constexpr int64 GetTicks() const { return Ticks; }
	// The component getters divide and then take a remainder, both truncating toward zero, so a
	// negative span has negative parts: -90 seconds gives GetMinutes -1 and GetSeconds -30.
	int32 GetDays() const { return static_cast<int32>(Ticks / ETimespan::TicksPerDay); }
	int32 GetHours() const { return static_cast<int32>((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetMinutes() const { return static_cast<int32>((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSeconds() const { return static_cast<int32>((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetFractionMilli() const { return static_cast<int32>((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond); }
	// Unlike the component getters these keep the fraction: for 90 minutes GetHours gives 1 and
	// GetTotalHours gives 1.5.
	double GetTotalDays() const { return static_cast<double>(Ticks) / ETimespan::TicksPerDay; }
	double GetTotalHours() const { return static_cast<double>(Ticks) / ETimespan::TicksPerHour; }
	double GetTotalMinutes() const { return static_cast<double>(Ticks) / ETimespan::TicksPerMinute; }
	double GetTotalSeconds() const { return static_cast<double>(Ticks) / ETimespan::TicksPerSecond; }
	double GetTotalMilliseconds() const { return static_cast<double>(Ticks) / ETimespan::TicksPerMillisecond; }
	double GetTotalMicroseconds() const { return static_cast<double>(Ticks) / ETimespan::TicksPerMicrosecond; }
	bool IsZero() const { return Ticks == 0; }

	// "[-][d.]hh:mm:ss.fff".
	FString ToString() const;

	constexpr FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	constexpr FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	FTimespan& operator+=(const FTimespan& Other) { Ticks += Other.Ticks; return *this; }
	FTimespan& operator-=(const FTimespan& Other) { Ticks -= Other.Ticks; return *this; }
	// The product goes through double and is cut toward zero, so tick counts beyond 2^53 (about 28
	// years) may lose their lowest digits.
	FTimespan operator*(double Scalar) const { return FTimespan(static_cast<int64>(static_cast<double>(Ticks) * Scalar)); }
	constexpr auto operator<=>(const FTimespan& Other) const = default;

private:
	int64 Ticks = 0;
};
