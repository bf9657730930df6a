/*
 * Checks how FParse finds keyed values and switches in a command line held as one string. The
 * string and switch tests walk a table, calling the parser once for each row and adding the row's
 * name or input to the failure text. The numeric test calls the overloads directly, one output
 * type at a time. The tests share no state, so rows can be added without regard to order.
 */
#include "Misc/Parse.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(Parse, ValueTable)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Stream;
		const TCHAR* Match;
		bool bStopOnSeparator;
		// Keeps "not found" apart from "found but empty": "A= B=1" must return true with an empty
		// value, while "-A" has no "A=" and must return false.
		std::optional<std::string> Expected;
	};
	const FCase Cases[] = {
		{"dash", TEXT("-A=x"), TEXT("A="), true, "x"},
		{"no dash", TEXT("A=x"), TEXT("A="), true, "x"},
		{"ignoring case", TEXT("game -startproject=P.proj"), TEXT("StartProject="), true, "P.proj"},
		{"quoted keeps blanks", TEXT("A=\"x y\" B=z"), TEXT("A="), true, "x y"},
		{"quoted keeps separators", TEXT("A=\"x,y)\""), TEXT("A="), true, "x,y)"},
		{"comma stops", TEXT("A=x,y"), TEXT("A="), true, "x"},
		{"comma kept when not asked", TEXT("A=x,y"), TEXT("A="), false, "x,y"},
		{"parenthesis stops", TEXT("(A=x)"), TEXT("A="), true, "x"},
		{"blank always stops", TEXT("A=x y"), TEXT("A="), false, "x"},
		{"tab stops", TEXT("A=x\ty"), TEXT("A="), true, "x"},
		{"empty value", TEXT("A= B=1"), TEXT("A="), true, ""},
		{"empty quotes", TEXT("A=\"\""), TEXT("A="), true, ""},
		{"doubled quotes end at the first", TEXT("A=\"x\"\"y\""), TEXT("A="), true, "x"},
		{"missing closing quote", TEXT("A=\"x y"), TEXT("A="), true, "x y"},
		{"not inside a longer key", TEXT("XA=1"), TEXT("A="), true, std::nullopt},
		{"longer key then the real one", TEXT("XA=1 -A=2"), TEXT("A="), true, "2"},
		{"underscore is part of a key", TEXT("X_A=1"), TEXT("A="), true, std::nullopt},
		{"first occurrence wins", TEXT("-A=1 -A=2"), TEXT("A="), true, "1"},
		{"after a dot", TEXT("mod.SelectedItem=ABC"), TEXT("SelectedItem="), true, "ABC"},
		{"missing key", TEXT("-B=1"), TEXT("A="), true, std::nullopt},
		{"key without equals", TEXT("-A"), TEXT("A="), true, std::nullopt},
		{"non-ASCII value", TEXT("Out=C:/\u4e2d"), TEXT("Out="), true, "C:/\xE4\xB8\xAD"},
		{"whole argument quoted", TEXT("game \"-culture=zh-Hans\" -x"), TEXT("culture="), true, "zh-Hans"},
		{"whole argument quoted keeps blanks", TEXT("\"-Out=C:/My Mods\" -x"), TEXT("Out="), true, "C:/My Mods"},
		{"whole argument quoted without dash", TEXT("\"Out=a,b\""), TEXT("Out="), true, "a,b"},
	};
	for (const FCase& Case : Cases)
	{
		// The starting text shows that a failed lookup leaves the output alone, and that a
		// successful one overwrites it even with an empty value.
		FString Value = TEXT("unchanged");
		const bool bFound = FParse::Value(Case.Stream, Case.Match, Value, Case.bStopOnSeparator);
		EXPECT_EQ(bFound, Case.Expected.has_value()) << Case.Name;
		EXPECT_EQ(Utf8(Value), Case.Expected.value_or("unchanged")) << Case.Name;
	}
}

TEST(Parse, NumericValues)
{
	int32 Int = 0;
	EXPECT_TRUE(FParse::Value(TEXT("-Port=7777,x"), TEXT("Port="), Int));
	EXPECT_EQ(Int, 7777);
	uint32 UInt = 0;
	// The largest uint32 does not fit in an int32, so this fails if the unsigned overload goes
	// through a signed 32-bit parse.
	EXPECT_TRUE(FParse::Value(TEXT("-Port=4294967295"), TEXT("Port="), UInt));
	EXPECT_EQ(UInt, 4294967295u);
	int64 Big = 0;
	EXPECT_TRUE(FParse::Value(TEXT("Size=-9000000000"), TEXT("Size="), Big));
	EXPECT_EQ(Big, -9000000000LL);
	double Real = 0.0;
	EXPECT_TRUE(FParse::Value(TEXT("Scale=1.25"), TEXT("Scale="), Real));
	EXPECT_EQ(Real, 1.25);
	EXPECT_FALSE(FParse::Value(TEXT("Other=1"), TEXT("Scale="), Real));
}

TEST(Parse, ParamIsAWholeWord)
{
	struct FCase
	{
		const TCHAR* Stream;
		bool bExpected;
	};
	// A match needs one dash at the start or after a blank, then a blank or the end of the text.
	const FCase Cases[] = {
		{TEXT("-ToolsOffline"), true},
		{TEXT("game -toolsoffline -log"), true},
		{TEXT("game\t-TOOLSOFFLINE\t"), true},
		{TEXT("-ToolsOfflineX"), false},
		{TEXT("-ToolsOffline=1"), false},
		{TEXT("x-ToolsOffline"), false},
		{TEXT("ToolsOffline"), false},
		{TEXT("--ToolsOffline"), false},
		{TEXT("-ToolsOffli"), false},
		{TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FParse::Param(Case.Stream, TEXT("ToolsOffline")), Case.bExpected) << Utf8(Case.Stream);
	}
}
