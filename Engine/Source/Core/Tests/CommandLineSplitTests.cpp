/*
 * Checks the Windows rules for splitting one command line into arguments, using a single table in
 * two ways. First the split function is called directly, then a helper process is started with the
 * same text and prints back what it received. Agreement of both with the table means a child
 * process gets the arguments that the split function reports.
 */
#include "HAL/PlatformProcessCommandLine.h"

#include "Helpers/ProcessTestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ProcessTestUtils;

namespace
{
	// One row for both tests: the text as a caller writes it and the arguments it must turn into.
	struct FSplitCase
	{
		const char* Name;
		const char* CommandLine;
		std::vector<std::string> Expected;
	};

	// Written as raw strings: what a caller puts in the one argument string.
	const FSplitCase SplitCases[] = {
		{"empty", R"()", {}},
		{"only blanks", " \t  ", {}},
		{"spaces and tabs separate", "a  b\tc", {"a", "b", "c"}},
		{"quotes group", R"("a b" c)", {"a b", "c"}},
		{"quotes inside an argument", R"(a"b c"d)", {"ab cd"}},
		{"empty quotes are an argument", R"("" x "")", {"", "x", ""}},
		{"doubled quotes toggle twice", R"("a""b" c)", {"ab", "c"}},
		{"quotes closed at once", R"(a"" b)", {"a", "b"}},
		{"unterminated quote runs to the end", R"("a b)", {"a b"}},
		{"backslashes without a quote stay", R"(a\\b\c)", {R"(a\\b\c)"}},
		{"one backslash and a quote is a quote", R"(a\"b)", {R"(a"b)"}},
		{"two backslashes and a quote toggle", R"(a\\"b c")", {R"(a\b c)"}},
		{"three backslashes and a quote", R"(a\\\"b)", {R"(a\"b)"}},
		{"four backslashes and a quote", R"("a\\\\" b)", {R"(a\\)", "b"}},
		{"trailing backslash inside quotes escapes the quote", R"("C:\Dir\" next)", {R"(C:\Dir" next)"}},
		{"doubled trailing backslash closes the quote", R"("C:\Dir\\" next)", {R"(C:\Dir\)", "next"}},
		{"trailing backslash at the end", R"(C:\Dir\)", {R"(C:\Dir\)"}},
		{"escaped quotes inside quotes", R"("say \"hi\"" -x)", {R"(say "hi")", "-x"}},
		{"switch with a quoted value", R"(-Path="C:\My Files\x.txt" -N=1)", {R"(-Path=C:\My Files\x.txt)", "-N=1"}},
	};

	std::vector<std::string> ToUtf8List(const TArray<FString>& Arguments)
	{
		std::vector<std::string> Result;
		for (const FString& Argument : Arguments)
		{
			Result.push_back(Utf8(Argument));
		}
		return Result;
	}
}

TEST(CommandLineSplit, FollowsWindowsRules)
{
	for (const FSplitCase& Case : SplitCases)
	{
		// Before a quote, each pair of backslashes yields one backslash, and an odd one left over
		// makes the quote literal. So three backslashes and a quote give one backslash and a
		// quote, while two give one backslash and open or close quoting. Backslashes not followed
		// by a quote are kept as they are.
		const FString CommandLine = F(Case.CommandLine);
		EXPECT_EQ(ToUtf8List(UE::Core::Private::SplitWindowsArguments(*CommandLine)), Case.Expected)
			<< Case.Name << ": " << Case.CommandLine;
	}
}

TEST(CommandLineSplit, NullIsNoArguments)
{
	EXPECT_EQ(UE::Core::Private::SplitWindowsArguments(nullptr).Num(), 0);
}

TEST(CommandLineSplit, ChildReceivesTheWindowsSplit)
{
	// The child prints each argument it got on a line of its own. None of the cases has an argument
	// with a line break in it, so the lines are the arguments.
	for (const FSplitCase& Case : SplitCases)
	{
		// Rows without arguments are covered by the direct split test alone.
		if (Case.Expected.empty())
		{
			continue;
		}
		// Starts at -1 so that an exit code that was never filled in cannot pass for success.
		int32 Code = -1;
		const std::string Output = RunHelper(F(std::string("args ") + Case.CommandLine), &Code);
		std::string Expected;
		for (const std::string& Argument : Case.Expected)
		{
			// An empty argument still adds its line break, so the row with arguments "", x and ""
			// expects "\nx\n\n".
			Expected += Argument + "\n";
		}
		EXPECT_EQ(Code, 0) << Case.Name;
		EXPECT_EQ(Output, Expected) << Case.Name << ": " << Case.CommandLine;
	}
}
