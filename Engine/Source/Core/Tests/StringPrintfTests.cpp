/*
 * Formats values through FString::Printf and Appendf and compares the text exactly with what is
 * expected. One table of cases covers the conversions, and its results are all formatted while the
 * table is being built, before the loop compares the first row. Smaller tests cover non-finite
 * numbers, repeated appending and long output. The death tests at the end check that a format
 * string which does not fit its arguments stops the process with a message saying why.
 */
#include "Containers/UnrealString.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A scoped enum has no implicit conversion to int, so the %d row using it passes only if
	// Printf itself takes enums and prints their underlying value, here 7.
	enum class ESample : uint8
	{
		Seven = 7
	};
}

// Golden outputs for the conversions module code uses; the expected texts are C's, except %p
// (16 upper-case digits, as on Windows) and %s (TCHAR text).
TEST(StringPrintf, Goldens)
{
	// Fed to conversions of several widths: %u shows its 32 bits as 4294967295, while %lld prints
	// -1, so the value is widened with its sign.
	const int32 MinusOne = -1;
	// Larger than the greatest int32, so %d wraps it: 4000000000 - 4294967296 = -294967296.
	const uint32 Big = 4000000000u;
	const int64 BigSigned = -9000000000LL;
	const uint64 MaxUnsigned = MAX_uint64;
	struct FCase
	{
		FString Result;
		const TCHAR* Expected;
	};
	// Several rows pin arithmetic that is easy to misread. %hhd keeps the low 8 bits (300 - 256 =
	// 44) and %hd the low 16 (70000 - 65536 = 4464). 1.0005f is stored slightly below 1.0005, so
	// three decimals give 1.000, and the tie 2.5 rounds to the even 2. In %*d the width comes from
	// the argument before the value. A lone % at the end of the format is printed as it stands.
	const FCase Cases[] = {
		{FString::Printf(TEXT("%d"), 42), TEXT("42")},
		{FString::Printf(TEXT("%i"), -42), TEXT("-42")},
		{FString::Printf(TEXT("%u"), Big), TEXT("4000000000")},
		{FString::Printf(TEXT("%u"), MinusOne), TEXT("4294967295")},
		{FString::Printf(TEXT("%d"), Big), TEXT("-294967296")},
		{FString::Printf(TEXT("%lu"), 5u), TEXT("5")},
		{FString::Printf(TEXT("%lld"), BigSigned), TEXT("-9000000000")},
		{FString::Printf(TEXT("%llu"), MaxUnsigned), TEXT("18446744073709551615")},
		{FString::Printf(TEXT("%lld"), MinusOne), TEXT("-1")},
		{FString::Printf(TEXT("%x"), 255), TEXT("ff")},
		{FString::Printf(TEXT("%X"), 255), TEXT("FF")},
		{FString::Printf(TEXT("%08x"), 0xBEEFu), TEXT("0000beef")},
		{FString::Printf(TEXT("%08X"), MinusOne), TEXT("FFFFFFFF")},
		{FString::Printf(TEXT("%llx"), MaxUnsigned), TEXT("ffffffffffffffff")},
		{FString::Printf(TEXT("%#x"), 16), TEXT("0x10")},
		{FString::Printf(TEXT("%o"), 8), TEXT("10")},
		{FString::Printf(TEXT("%5d|%-5d|%05d"), 42, 42, -42), TEXT("   42|42   |-0042")},
		{FString::Printf(TEXT("%+d % d"), 5, 5), TEXT("+5  5")},
		{FString::Printf(TEXT("%*d|%-*d"), 4, 7, 3, 8), TEXT("   7|8  ")},
		{FString::Printf(TEXT("%.3d"), 7), TEXT("007")},
		{FString::Printf(TEXT("%hhd %hd"), 300, 70000), TEXT("44 4464")},
		{FString::Printf(TEXT("%d"), ESample::Seven), TEXT("7")},
		{FString::Printf(TEXT("%d %d"), true, false), TEXT("1 0")},
		{FString::Printf(TEXT("%c%c"), TEXT('A'), 0x263A), TEXT("A\u263a")},
		{FString::Printf(TEXT("%c"), 0x1F600), TEXT("\U0001F600")},
		{FString::Printf(TEXT("%s"), TEXT("text")), TEXT("text")},
		{FString::Printf(TEXT("[%6s][%-6s][%.2s]"), TEXT("ab"), TEXT("ab"), TEXT("abc")), TEXT("[    ab][ab    ][ab]")},
		{FString::Printf(TEXT("%s"), TEXT("\U0001F600\u00e9")), TEXT("\U0001F600\u00e9")},
		{FString::Printf(TEXT("%ls"), TEXT("wide")), TEXT("wide")},
		{FString::Printf(TEXT("%hs"), "narrow"), TEXT("narrow")},
		{FString::Printf(TEXT("%hs"), "\xc3\xa9"), TEXT("\u00e9")},
		{FString::Printf(TEXT("%s"), static_cast<const TCHAR*>(nullptr)), TEXT("(null)")},
		{FString::Printf(TEXT("%f"), 1.5), TEXT("1.500000")},
		{FString::Printf(TEXT("%.3f"), 2.0 / 3.0), TEXT("0.667")},
		{FString::Printf(TEXT("%.3f"), 1.0005f), TEXT("1.000")},
		{FString::Printf(TEXT("%.0f"), 2.5), TEXT("2")},
		{FString::Printf(TEXT("%.17g"), 0.1), TEXT("0.10000000000000001")},
		{FString::Printf(TEXT("%.17g"), 1e300), TEXT("1.0000000000000001e+300")},
		{FString::Printf(TEXT("%g"), 100000.0), TEXT("100000")},
		{FString::Printf(TEXT("%g"), 1000000.0), TEXT("1e+06")},
		{FString::Printf(TEXT("%e"), 12345.678), TEXT("1.234568e+04")},
		{FString::Printf(TEXT("%8.2f|%-8.2f|"), 3.14159, 3.14159), TEXT("    3.14|3.14    |")},
		{FString::Printf(TEXT("%f"), -0.0), TEXT("-0.000000")},
		{FString::Printf(TEXT("%p"), reinterpret_cast<void*>(0x12ab)), TEXT("00000000000012AB")},
		{FString::Printf(TEXT("%p"), nullptr), TEXT("0000000000000000")},
		{FString::Printf(TEXT("100%%")), TEXT("100%")},
		{FString::Printf(TEXT("%d%%"), 5), TEXT("5%")},
		{FString::Printf(TEXT("no conversions")), TEXT("no conversions")},
		{FString::Printf(TEXT("trailing %")), TEXT("trailing %")},
		{FString::Printf(TEXT("Startup state=%d completed=%d/%d %s"), 3, 1, 2, TEXT("ok")), TEXT("Startup state=3 completed=1/2 ok")},
		{FString::Printf(TEXT("Mod preview preflight: %.3f ms"), 12.3456), TEXT("Mod preview preflight: 12.346 ms")},
		{FString::Printf(TEXT("(Win32 %lu)"), 5u), TEXT("(Win32 5)")},
		{FString::Printf(TEXT("%d.%d.%d-%u"), 5, 0, 3, 20979098u), TEXT("5.0.3-20979098")},
	};
	// Counts rows from zero only to name the failing one, so it has to advance once for each case.
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// Equals respects case by default where == does not; with == the rows for %x and %X could
		// not tell ff from FF.
		EXPECT_TRUE(Case.Result.Equals(Case.Expected)) << "case " << Index << " gave \"" << Utf8(Case.Result) << "\"";
		++Index;
	}
}

TEST(StringPrintf, InfinityAndNan)
{
	EXPECT_TRUE(FString::Printf(TEXT("%f"), std::numeric_limits<double>::infinity()).Equals(TEXT("inf")));
	EXPECT_TRUE(FString::Printf(TEXT("%f"), -std::numeric_limits<double>::infinity()).Equals(TEXT("-inf")));
	// Only the letters are required, because C libraries differ on whether a NaN is printed with a
	// sign.
	EXPECT_TRUE(FString::Printf(TEXT("%f"), std::numeric_limits<double>::quiet_NaN()).Contains(TEXT("nan")));
}

TEST(StringPrintf, AppendfAppends)
{
	FString Text(TEXT("a"));
	Text.Appendf(TEXT("-%d-%s"), 1, TEXT("b"));
	EXPECT_TRUE(Text.Equals(TEXT("a-1-b")));
	FString Long;
	for (int32 Index = 0; Index < 100; ++Index)
	{
		Long.Appendf(TEXT("%08d"), Index);
	}
	// 100 appends of 8 digits each make 800 characters, so growing the string must neither lose
	// nor overwrite earlier text.
	EXPECT_EQ(Long.Len(), 800);
	// One conversion that yields 300 characters by itself, 299 blanks and the digit, checks that a
	// wide field is not cut short.
	EXPECT_TRUE(FString::Printf(TEXT("%300d"), 1).Len() == 300);
}

TEST(StringPrintfDeathTest, MismatchedArgumentsAreFailedChecks)
{
	// The threadsafe style runs the test binary again for each death check instead of continuing
	// in a bare fork, which matters when other threads may exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	EXPECT_DEATH((void)FString::Printf(TEXT("%d %d"), 1), "needs more than the 1 argument");
	// The expected message is a regular expression, so the star is escaped to match literally.
	// Narrow text belongs to %hs.
	EXPECT_DEATH((void)FString::Printf(TEXT("%s"), "narrow"), "takes a const TCHAR\\*");
	EXPECT_DEATH((void)FString::Printf(TEXT("%d"), 1.5), "takes an integer");
	EXPECT_DEATH((void)FString::Printf(TEXT("%f"), 1), "takes a floating-point number");
	// In C, %n writes through a pointer argument; here it must be refused like an unknown
	// conversion.
	EXPECT_DEATH((void)FString::Printf(TEXT("%n"), 1), "unsupported conversion");
}
