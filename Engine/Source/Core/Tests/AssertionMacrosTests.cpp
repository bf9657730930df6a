#include "Containers/UnrealString.h"
#include "Misc/AssertionMacros.h"

#include <gtest/gtest.h>

namespace
{
	struct FRecordedFailure
	{
	};

	FString GLastFailure;
	int32 GEnsureCount = 0;

	void ThrowingAssertHandler(const FAssertInfo& Info)
	{
		FDebug::FormatFailure(Info, GLastFailure);
		throw FRecordedFailure();
	}

	void CountingEnsureHandler(const FAssertInfo& Info)
	{
		FDebug::FormatFailure(Info, GLastFailure);
		++GEnsureCount;
	}

	bool EnsureInLoop(bool bValue)
	{
		return ensure(bValue);
	}
}

// A logging layer replaces the handler to record fatal errors; here it throws so control returns.
TEST(AssertionMacros, ReplaceableAssertHandler)
{
	const FDebug::FAssertHandler Previous = FDebug::SetAssertHandler(&ThrowingAssertHandler);
	const int32 Value = 3;
	EXPECT_THROW(checkf(Value == 4, TEXT("Value was %d, wanted %s"), Value, TEXT("four")), FRecordedFailure);
	EXPECT_TRUE(GLastFailure.StartsWith(TEXT("Assertion failed: Value == 4 [File:")));
	EXPECT_TRUE(GLastFailure.EndsWith(TEXT("\nValue was 3, wanted four")));
	EXPECT_THROW(check(Value > 5), FRecordedFailure);
	EXPECT_THROW(checkNoEntry(), FRecordedFailure);
	EXPECT_THROW(verify(false), FRecordedFailure);
	check(Value == 3);
	verifyf(Value == 3, TEXT("unused"));
	FDebug::SetAssertHandler(Previous);
}

TEST(AssertionMacros, EnsureReportsOncePerSiteAndReturnsTheCondition)
{
	// A site reports once per process, so the reports of EnsureInLoop's site are counted over every
	// run of this test in the process.
	static int32 SiteReports = 0;
	const FDebug::FAssertHandler Previous = FDebug::SetEnsureHandler(&CountingEnsureHandler);
	GEnsureCount = 0;
	EXPECT_TRUE(EnsureInLoop(true));
	EXPECT_FALSE(EnsureInLoop(false));
	EXPECT_FALSE(EnsureInLoop(false));
	const int32 RunReports = GEnsureCount;
	SiteReports += RunReports;
	EXPECT_EQ(SiteReports, 1);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_FALSE(ensureAlwaysMsgf(Index < 0, TEXT("index %d"), Index));
	}
	EXPECT_EQ(GEnsureCount, RunReports + 2);
	EXPECT_TRUE(GLastFailure.StartsWith(TEXT("Ensure condition failed: Index < 0")));
	EXPECT_TRUE(GLastFailure.EndsWith(TEXT("index 1")));
	FDebug::SetEnsureHandler(Previous);
}

TEST(AssertionMacrosDeathTest, DefaultHandlerPrintsAndAborts)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	EXPECT_DEATH(checkf(1 + 1 == 3, TEXT("arithmetic is %s"), TEXT("broken")), "Assertion failed: 1 \\+ 1 == 3 .*\narithmetic is broken");
	EXPECT_DEATH(unimplemented(), "Unimplemented function called");
}
