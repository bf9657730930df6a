/*
 * Checks dates and time spans against fixed values: parts, Unix time, printed text, parsing and
 * differences. Dates are built from their parts, printed, and parsed back from the ISO form to
 * show that no millisecond is lost. Malformed text must make the parser return false, whereas an
 * impossible date given to the constructor is a fatal error. The clock test sets a virtual UTC
 * time first, so its results don't depend on the real clock.
 */
#include "Misc/DateTime.h"

#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/Timespan.h"

#include <gtest/gtest.h>

TEST(DateTime, PartsTicksAndTextAgree)
{
	struct FCase
	{
		const char* Name;
		int32 Year, Month, Day, Hour, Minute, Second, Millisecond;
		// Whole seconds since 1970, rounded down. The leap day case drops its 999 ms, and the 1900
		// case, 5 ms after -2203846200, stays at that value and does not move up to -2203846199.
		int64 UnixTime;
		const TCHAR* Iso;
		// This form has no milliseconds, so the round trip below uses the ISO text.
		const TCHAR* Default;
	};
	const FCase Cases[] = {
		{"unix epoch", 1970, 1, 1, 0, 0, 0, 0, 0, TEXT("1970-01-01T00:00:00.000Z"), TEXT("1970.01.01-00.00.00")},
		{"leap day", 2024, 2, 29, 23, 59, 58, 999, 1709251198, TEXT("2024-02-29T23:59:58.999Z"), TEXT("2024.02.29-23.59.58")},
		{"year one", 1, 1, 1, 0, 0, 0, 0, -62135596800, TEXT("0001-01-01T00:00:00.000Z"), TEXT("0001.01.01-00.00.00")},
		{"century non-leap", 1900, 3, 1, 12, 30, 0, 5, -2203846200, TEXT("1900-03-01T12:30:00.005Z"), TEXT("1900.03.01-12.30.00")},
	};
	for (const FCase& Case : Cases)
	{
		const FDateTime Date(Case.Year, Case.Month, Case.Day, Case.Hour, Case.Minute, Case.Second, Case.Millisecond);
		EXPECT_EQ(Date.GetYear(), Case.Year) << Case.Name;
		EXPECT_EQ(Date.GetMonth(), Case.Month) << Case.Name;
		EXPECT_EQ(Date.GetDay(), Case.Day) << Case.Name;
		EXPECT_EQ(Date.GetMillisecond(), Case.Millisecond) << Case.Name;
		EXPECT_EQ(Date.ToUnixTimestamp(), Case.UnixTime) << Case.Name;
		EXPECT_EQ(Date.ToIso8601(), FString(Case.Iso)) << Case.Name;
		EXPECT_EQ(Date.ToString(), FString(Case.Default)) << Case.Name;
		FDateTime Parsed;
		EXPECT_TRUE(FDateTime::ParseIso8601(Case.Iso, Parsed)) << Case.Name;
		EXPECT_EQ(Parsed, Date) << Case.Name;
	}
	// Ticks count from the start of year one, the same moment as the "year one" case above.
	EXPECT_EQ(FDateTime::MinValue().GetTicks(), 0);
	EXPECT_EQ(FDateTime(1970, 1, 1).GetDayOfWeek(), EDayOfWeek::Thursday);
}

TEST(DateTime, ParsingRefusesMalformedText)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		bool bValid;
		const TCHAR* IsoResult;
	};
	// An offset is subtracted to reach UTC, so 10:00 at +02:00 becomes 08:00. A fraction is read
	// as a decimal part of a second, so .5 means 500 ms and not 5 ms.
	const FCase Cases[] = {
		{"date only", TEXT("2026-03-04"), true, TEXT("2026-03-04T00:00:00.000Z")},
		{"offset converts to UTC", TEXT("2026-03-04T10:00:00+02:00"), true, TEXT("2026-03-04T08:00:00.000Z")},
		{"short fraction", TEXT("2026-03-04T10:00:00.5Z"), true, TEXT("2026-03-04T10:00:00.500Z")},
		{"no seconds", TEXT("2026-03-04T10:00"), true, TEXT("2026-03-04T10:00:00.000Z")},
		{"February 30", TEXT("2026-02-30"), false, nullptr},
		{"hour 24", TEXT("2026-03-04T24:00:00Z"), false, nullptr},
		{"trailing text", TEXT("2026-03-04Tx"), false, nullptr},
		{"empty", TEXT(""), false, nullptr},
		{"dot without digits", TEXT("2026-03-04T10:00:00.Z"), false, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		FDateTime Parsed;
		EXPECT_EQ(FDateTime::ParseIso8601(Case.Text, Parsed), Case.bValid) << Case.Name;
		// The parsed date is only looked at after success, as refused cases have no expected text.
		if (Case.bValid)
		{
			EXPECT_EQ(Parsed.ToIso8601(), FString(Case.IsoResult)) << Case.Name;
		}
	}
	FDateTime Parsed;
	EXPECT_TRUE(FDateTime::Parse(TEXT("2026.01.02-03.04.05"), Parsed));
	EXPECT_EQ(Parsed, FDateTime(2026, 1, 2, 3, 4, 5));
	EXPECT_FALSE(FDateTime::Parse(TEXT("2026.13.02-03.04.05"), Parsed));

	FFatalErrorInfo Info;
	// 2025 is not a leap year, so February 29 doesn't exist. Run returns true when the code inside
	// it ends in a fatal error.
	EXPECT_TRUE(FScopedFatalCapture::Run([] { (void)FDateTime(2025, 2, 29); }, Info));
}

TEST(DateTime, UtcNowFollowsTheClock)
{
	FPlatformTime::SetVirtualUtcTicks(FDateTime(2026, 5, 1, 8, 0, 0).GetTicks());
	EXPECT_EQ(FDateTime::UtcNow(), FDateTime(2026, 5, 1, 8, 0, 0));
	// Seconds with a fraction: 1.5 moves the clock to 08:00:01 and 500 ms.
	FPlatformTime::AdvanceClock(1.5);
	EXPECT_EQ(FDateTime::UtcNow(), FDateTime(2026, 5, 1, 8, 0, 1, 500));
	// Under the virtual clock local time and UTC are the same, so no time zone of the test machine
	// enters.
	EXPECT_EQ(FDateTime::Now(), FDateTime::UtcNow());
	EXPECT_EQ(FDateTime::Today(), FDateTime(2026, 5, 1));
}

TEST(Timespan, UnitsAndText)
{
	struct FCase
	{
		const char* Name;
		FTimespan Span;
		const TCHAR* Text;
		double TotalSeconds;
	};
	// The day count is printed only when there is one. FTimespan(1, 2, 3, 4) is days, hours,
	// minutes and seconds: 86400 + 7200 + 180 + 4 = 93784 seconds. A negative span prints one
	// minus sign before the whole text.
	const FCase Cases[] = {
		{"zero", FTimespan::Zero(), TEXT("00:00:00.000"), 0.0},
		{"milliseconds", FTimespan::FromMilliseconds(150), TEXT("00:00:00.150"), 0.15},
		{"days", FTimespan(1, 2, 3, 4), TEXT("1.02:03:04.000"), 93784.0},
		{"negative", -FTimespan::FromSeconds(90), TEXT("-00:01:30.000"), -90.0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Span.ToString(), FString(Case.Text)) << Case.Name;
		EXPECT_DOUBLE_EQ(Case.Span.GetTotalSeconds(), Case.TotalSeconds) << Case.Name;
	}
	EXPECT_EQ(FDateTime(2026, 1, 2) - FDateTime(2026, 1, 1), FTimespan::FromDays(1));
	EXPECT_LT(FTimespan::FromSeconds(15), FTimespan::FromSeconds(30));
}
