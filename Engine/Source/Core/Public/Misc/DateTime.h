#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"

enum class EDayOfWeek
{
	Monday = 0,
	Tuesday,
	Wednesday,
	Thursday,
	Friday,
	Saturday,
	Sunday
};

// A point in time in 100 ns ticks since 0001-01-01 00:00:00 (proleptic Gregorian calendar).
// UtcNow and Now read the engine clock (HAL/PlatformTime.h); local time equals universal time in
// this engine, so runs do not depend on the machine's time zone.
struct CORE_API FDateTime
{
	constexpr FDateTime() = default;
	constexpr explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
	// Checks that the parts form a valid date (see Validate).
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0, int32 Millisecond = 0);

	static FDateTime UtcNow();
	static FDateTime Now();
	static FDateTime Today();
	static constexpr FDateTime MinValue() { return FDateTime(0); }
	static FDateTime MaxValue();

	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);
	static bool IsLeapYear(int32 Year);
	static int32 DaysInMonth(int32 Year, int32 Month);
	static FDateTime FromUnixTimestamp(int64 UnixTime);

	constexpr int64 GetTicks() const { return Ticks; }
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	int32 GetYear() const;
	int32 GetMonth() const;
	int32 GetDay() const;
	int32 GetHour() const { return static_cast<int32>((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetMinute() const { return static_cast<int32>((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return static_cast<int32>((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return static_cast<int32>((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	EDayOfWeek GetDayOfWeek() const { return static_cast<EDayOfWeek>((Ticks / ETimespan::TicksPerDay) % 7); }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }
	int64 ToUnixTimestamp() const;

	// "YYYY-MM-DDTHH:MM:SS.mmmZ".
	FString ToIso8601() const;
	// "YYYY.MM.DD-HH.MM.SS".
	FString ToString() const;
	// %Y year, %y two-digit year, %m month, %d day, %H hour, %M minute, %S second, %s millisecond,
	// %% percent; other characters are copied.
	FString ToString(const TCHAR* Format) const;

	// "YYYY-MM-DD" with an optional "THH:MM[:SS[.fff]]" and "Z" or "+HH:MM"/"-HH:MM" (converted to UTC).
	static bool ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime);
	// "YYYY.MM.DD-HH.MM.SS[:mmm]" or "YYYY.MM.DD".
	static bool Parse(const FString& DateTimeString, FDateTime& OutDateTime);

	FDateTime operator+(const FTimespan& Other) const { return FDateTime(Ticks + Other.GetTicks()); }
	FDateTime operator-(const FTimespan& Other) const { return FDateTime(Ticks - Other.GetTicks()); }
	FTimespan operator-(const FDateTime& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FDateTime& operator+=(const FTimespan& Other) { Ticks += Other.GetTicks(); return *this; }
	FDateTime& operator-=(const FTimespan& Other) { Ticks -= Other.GetTicks(); return *this; }
	constexpr auto operator<=>(const FDateTime& Other) const = default;

	friend uint32 GetTypeHash(const FDateTime& DateTime) { return ::GetTypeHash(DateTime.Ticks); }

private:
	int64 Ticks = 0;
};
