/*
 * Converts between calendar fields, text and a signed count of 100-nanosecond ticks that starts at
 * 0001-01-01. Both directions rest on one pair of helpers that turn a date into a day number and
 * back, and the time of day is added as ticks on top. Text parsing walks a cursor through small
 * readers, then validates the fields before building a value, because the field constructor
 * asserts on a bad date. Time spans use the same tick unit, so offsets can be added or subtracted
 * directly.
 */
#include "Misc/DateTime.h"

#include "HAL/PlatformTime.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CString.h"

#include <cmath>

namespace
{
	// Days since 0001-01-01 for a proleptic Gregorian date.
	int64 DaysFromCivil(int64 Year, int64 Month, int64 Day)
	{
		// Years are counted from March, so January and February belong to the year before and a
		// leap day comes last. For 0001-01-01 this gives year 0 and day of year 306, and 306 -
		// 719468 + 719162 is day 0.
		Year -= Month <= 2 ? 1 : 0;
		// The calendar repeats every 400 years, or 146097 days. Subtracting 399 first makes the
		// division round down for negative years, which keeps YearOfEra within 0 to 399.
		const int64 Era = (Year >= 0 ? Year : Year - 399) / 400;
		const int64 YearOfEra = Year - Era * 400;
		// With March as month 0, (153 * month + 2) / 5 is the number of days before that month:
		// April is 1, and 155 / 5 = 31.
		const int64 DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
		const int64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
		// 719162 days lie between 0001-01-01 and 1970-01-01; the formula counts from 1970.
		return Era * 146097 + DayOfEra - 719468 + 719162;
	}

	// Inverts DaysFromCivil: the shift makes day 0 fall on 1 March of year 0, then the era, the
	// year and the month are taken off in turn.
	void CivilFromDays(int64 Days, int32& OutYear, int32& OutMonth, int32& OutDay)
	{
		const int64 Z = Days - 719162 + 719468;
		const int64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
		const int64 DayOfEra = Z - Era * 146097;
		// Takes out the leap days before dividing by 365. The last term matters only on the era's
		// final day: for 146096 the sum is 145999, giving year 399, where without it 146000 / 365
		// would give 400.
		const int64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
		const int64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
		const int64 MonthPrime = (5 * DayOfYear + 2) / 153;
		OutDay = static_cast<int32>(DayOfYear - (153 * MonthPrime + 2) / 5 + 1);
		// MonthPrime 0 is March and 10 is January, so the last two months wrap round and, below,
		// move on to the next calendar year.
		OutMonth = static_cast<int32>(MonthPrime < 10 ? MonthPrime + 3 : MonthPrime - 9);
		OutYear = static_cast<int32>(YearOfEra + Era * 400 + (OutMonth <= 2 ? 1 : 0));
	}

	// Reads exactly Count digits.
	bool ReadDigits(const TCHAR*& Cursor, int32 Count, int32& OutValue)
	{
		int32 Value = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// The terminating zero is no digit either, so short text fails here before anything
			// beyond its end is read.
			if (Cursor[Index] < TEXT('0') || Cursor[Index] > TEXT('9'))
			{
				return false;
			}
			Value = Value * 10 + (Cursor[Index] - TEXT('0'));
		}
		// The cursor and OutValue change only once all digits have been read.
		Cursor += Count;
		OutValue = Value;
		return true;
	}

	bool Expect(const TCHAR*& Cursor, TCHAR Char)
	{
		if (*Cursor != Char)
		{
			return false;
		}
		++Cursor;
		return true;
	}
}

FTimespan::FTimespan(int32 Hours, int32 Minutes, int32 Seconds)
	: FTimespan(0, Hours, Minutes, Seconds, 0)
{
}

// The parts are simply summed, so they may be negative or exceed their usual range. Nanoseconds
// below one tick are cut off: 250 gives 2 ticks.
FTimespan::FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano)
	: Ticks(Days * ETimespan::TicksPerDay + Hours * ETimespan::TicksPerHour + Minutes * ETimespan::TicksPerMinute
		+ Seconds * ETimespan::TicksPerSecond + FractionNano / 100)
{
}

// These factories round to the nearest tick instead of truncating, so a value such as 0.1, which
// binary cannot hold exactly, does not lose a tick.
FTimespan FTimespan::FromDays(double Days) { return FTimespan(static_cast<int64>(std::llround(Days * ETimespan::TicksPerDay))); }
FTimespan FTimespan::FromHours(double Hours) { return FTimespan(static_cast<int64>(std::llround(Hours * ETimespan::TicksPerHour))); }
FTimespan FTimespan::FromMinutes(double Minutes) { return FTimespan(static_cast<int64>(std::llround(Minutes * ETimespan::TicksPerMinute))); }
FTimespan FTimespan::FromSeconds(double Seconds) { return FTimespan(static_cast<int64>(std::llround(Seconds * ETimespan::TicksPerSecond))); }
FTimespan FTimespan::FromMilliseconds(double Milliseconds) { return FTimespan(static_cast<int64>(std::llround(Milliseconds * ETimespan::TicksPerMillisecond))); }
FTimespan FTimespan::FromMicroseconds(double Microseconds) { return FTimespan(static_cast<int64>(std::llround(Microseconds * ETimespan::TicksPerMicrosecond))); }

FString FTimespan::ToString() const
{
	const bool bNegative = Ticks < 0;
	// Negating as unsigned gives the lowest int64 a correct magnitude; negating it as signed would
	// overflow.
	const uint64 Abs = bNegative ? 0 - static_cast<uint64>(Ticks) : static_cast<uint64>(Ticks);
	const uint64 Days = Abs / ETimespan::TicksPerDay;
	FString Result = bNegative ? TEXT("-") : TEXT("");
	// The day part appears only when it is not zero: 90061.5 seconds prints as 1.01:01:01.500, and
	// half a second as 00:00:00.500. Ticks below a millisecond are dropped.
	if (Days > 0)
	{
		Result += FString::Printf(TEXT("%llu."), static_cast<unsigned long long>(Days));
	}
	Result += FString::Printf(TEXT("%02d:%02d:%02d.%03d"),
		static_cast<int32>((Abs / ETimespan::TicksPerHour) % 24), static_cast<int32>((Abs / ETimespan::TicksPerMinute) % 60),
		static_cast<int32>((Abs / ETimespan::TicksPerSecond) % 60), static_cast<int32>((Abs % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond));
	return Result;
}

FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// A bad field is a caller error here. Code handling outside text must call Validate first, as
	// both parsers do.
	checkf(Validate(Year, Month, Day, Hour, Minute, Second, Millisecond), TEXT("FDateTime may only be made from a valid date (%04d-%02d-%02d %02d:%02d:%02d.%03d)"),
		Year, Month, Day, Hour, Minute, Second, Millisecond);
	Ticks = DaysFromCivil(Year, Month, Day) * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute
		+ Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

FDateTime FDateTime::UtcNow()
{
	return FDateTime(FPlatformTime::UtcTicks());
}

// Gives UTC, so Today begins at midnight UTC.
FDateTime FDateTime::Now()
{
	return UtcNow();
}

FDateTime FDateTime::Today()
{
	return Now().GetDate();
}

FDateTime FDateTime::MaxValue()
{
	// The constructor stops at milliseconds, so the remaining ticks are added to reach the last
	// tick of the year 9999.
	return FDateTime(9999, 12, 31, 23, 59, 59, 999) + FTimespan(ETimespan::TicksPerMillisecond - 1);
}

bool FDateTime::IsLeapYear(int32 Year)
{
	return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	static const int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	// Checked before the lookup, since the month is used as an array index.
	if (Month < 1 || Month > 12)
	{
		return 0;
	}
	return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// The month is tested before DaysInMonth is asked about it. A second of 60 is refused, so leap
	// seconds cannot be represented.
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month) && Hour >= 0 && Hour <= 23
		&& Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59 && Millisecond >= 0 && Millisecond <= 999;
}

FDateTime FDateTime::FromUnixTimestamp(int64 UnixTime)
{
	return FDateTime(DaysFromCivil(1970, 1, 1) * ETimespan::TicksPerDay + UnixTime * ETimespan::TicksPerSecond);
}

int64 FDateTime::ToUnixTimestamp() const
{
	// Half a second before 1970 makes Delta -5000000; the division below yields -(14999999 /
	// 10000000) = -1, where a plain one would yield 0.
	const int64 Delta = Ticks - FromUnixTimestamp(0).Ticks;
	// Floor division, so times before 1970 round down.
	return Delta >= 0 ? Delta / ETimespan::TicksPerSecond : -((-Delta + ETimespan::TicksPerSecond - 1) / ETimespan::TicksPerSecond);
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	CivilFromDays(Ticks / ETimespan::TicksPerDay, OutYear, OutMonth, OutDay);
}

int32 FDateTime::GetYear() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Year;
}

int32 FDateTime::GetMonth() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Month;
}

int32 FDateTime::GetDay() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Day;
}

FString FDateTime::ToIso8601() const
{
	// In this formatter %S is seconds and %s is milliseconds. ParseIso8601 reads the result back,
	// without any ticks below a millisecond.
	return ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ"));
}

FString FDateTime::ToString() const
{
	return ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

// Expands percent codes in one pass. An unknown code prints its own character without the percent
// sign, so %% gives %, and a lone % at the end is copied as it is. A null Format gives an empty
// string.
FString FDateTime::ToString(const TCHAR* Format) const
{
	FString Result;
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	for (const TCHAR* Cursor = Format; Cursor && *Cursor; ++Cursor)
	{
		if (*Cursor != TEXT('%') || Cursor[1] == 0)
		{
			Result.AppendChar(*Cursor);
			continue;
		}
		++Cursor;
		switch (*Cursor)
		{
		case TEXT('Y'): Result += FString::Printf(TEXT("%04d"), Year); break;
		case TEXT('y'): Result += FString::Printf(TEXT("%02d"), Year % 100); break;
		case TEXT('m'): Result += FString::Printf(TEXT("%02d"), Month); break;
		case TEXT('d'): Result += FString::Printf(TEXT("%02d"), Day); break;
		case TEXT('H'): Result += FString::Printf(TEXT("%02d"), GetHour()); break;
		case TEXT('M'): Result += FString::Printf(TEXT("%02d"), GetMinute()); break;
		case TEXT('S'): Result += FString::Printf(TEXT("%02d"), GetSecond()); break;
		case TEXT('s'): Result += FString::Printf(TEXT("%03d"), GetMillisecond()); break;
		default: Result.AppendChar(*Cursor); break;
		}
	}
	return Result;
}

// Accepts a date alone, or a date with T, hours and minutes, then optional seconds, fraction and
// zone. Without a zone the time is taken as UTC. OutDateTime is written only on success.
bool FDateTime::ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime)
{
	if (!DateTimeString)
	{
		return false;
	}
	const TCHAR* Cursor = DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	if (!ReadDigits(Cursor, 4, Year) || !Expect(Cursor, TEXT('-')) || !ReadDigits(Cursor, 2, Month) || !Expect(Cursor, TEXT('-')) || !ReadDigits(Cursor, 2, Day))
	{
		return false;
	}
	int64 OffsetTicks = 0;
	if (*Cursor == TEXT('T'))
	{
		++Cursor;
		if (!ReadDigits(Cursor, 2, Hour) || !Expect(Cursor, TEXT(':')) || !ReadDigits(Cursor, 2, Minute))
		{
			return false;
		}
		if (*Cursor == TEXT(':'))
		{
			++Cursor;
			if (!ReadDigits(Cursor, 2, Second))
			{
				return false;
			}
			if (*Cursor == TEXT('.'))
			{
				++Cursor;
				int32 Digits = 0;
				int32 Fraction = 0;
				while (*Cursor >= TEXT('0') && *Cursor <= TEXT('9'))
				{
					// Digits after the third are consumed but ignored, so .12345 gives 123 and a
					// long fraction cannot overflow.
					if (Digits < 3)
					{
						Fraction = Fraction * 10 + (*Cursor - TEXT('0'));
					}
					++Digits;
					++Cursor;
				}
				if (Digits == 0)
				{
					return false;
				}
				// Scales short fractions up to milliseconds: .5 becomes 500 and .05 becomes 50.
				for (int32 Pad = Digits; Pad < 3; ++Pad)
				{
					Fraction *= 10;
				}
				Millisecond = Fraction;
			}
		}
		if (*Cursor == TEXT('Z'))
		{
			++Cursor;
		}
		else if (*Cursor == TEXT('+') || *Cursor == TEXT('-'))
		{
			const int64 Sign = *Cursor == TEXT('+') ? 1 : -1;
			++Cursor;
			int32 OffsetHours = 0, OffsetMinutes = 0;
			if (!ReadDigits(Cursor, 2, OffsetHours) || !Expect(Cursor, TEXT(':')) || !ReadDigits(Cursor, 2, OffsetMinutes) || OffsetHours > 23 || OffsetMinutes > 59)
			{
				return false;
			}
			// The offset says how far local time is ahead of UTC, so it is subtracted at the end:
			// 12:00+02:00 is stored as 10:00.
			OffsetTicks = Sign * (OffsetHours * ETimespan::TicksPerHour + OffsetMinutes * ETimespan::TicksPerMinute);
		}
	}
	// Any leftover text fails the parse, including a zone after a date that has no time.
	if (*Cursor != 0 || !Validate(Year, Month, Day, Hour, Minute, Second, Millisecond))
	{
		return false;
	}
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond) - FTimespan(OffsetTicks);
	return true;
}

// Reads the form that ToString() writes, such as 2024.03.05-14.30.00. The time may be absent, and
// milliseconds may follow a colon.
bool FDateTime::Parse(const FString& DateTimeString, FDateTime& OutDateTime)
{
	const TCHAR* Cursor = *DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	if (!ReadDigits(Cursor, 4, Year) || !Expect(Cursor, TEXT('.')) || !ReadDigits(Cursor, 2, Month) || !Expect(Cursor, TEXT('.')) || !ReadDigits(Cursor, 2, Day))
	{
		return false;
	}
	if (*Cursor == TEXT('-'))
	{
		++Cursor;
		if (!ReadDigits(Cursor, 2, Hour) || !Expect(Cursor, TEXT('.')) || !ReadDigits(Cursor, 2, Minute) || !Expect(Cursor, TEXT('.')) || !ReadDigits(Cursor, 2, Second))
		{
			return false;
		}
		// The comma operator steps over the colon before the read. Exactly three digits are
		// needed, so :5 is refused while :005 is accepted.
		if (*Cursor == TEXT(':') && (++Cursor, !ReadDigits(Cursor, 3, Millisecond)))
		{
			return false;
		}
	}
	if (*Cursor != 0 || !Validate(Year, Month, Day, Hour, Minute, Second, Millisecond))
	{
		return false;
	}
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
	return true;
}
