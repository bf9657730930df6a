/*
 * Checks storing the process command line and parsing a line into plain tokens, switches and
 * switch values. Switch names come back in lower case without dash or value, and repeats stay in
 * the switch list but share one entry in the value map.
 */
#include "Misc/CommandLine.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// The brackets make boundaries visible: one token "a b" gives [a b], two tokens give [a][b].
	std::string Join(const TArray<FString>& Items)
	{
		std::string Result;
		for (const FString& Item : Items)
		{
			Result += "[" + Utf8(Item) + "]";
		}
		return Result;
	}
}

TEST(CommandLine, GetAndSet)
{
	// Held as an FString and set back at the end, because the command line is shared by the whole
	// process.
	const FString Saved = FCommandLine::Get();
	ASSERT_TRUE(FCommandLine::Set(TEXT("Project.qvel -game")));
	EXPECT_TRUE(FCommandLine::IsInitialized());
	EXPECT_EQ(Utf8(FCommandLine::Get()), "Project.qvel -game");
	FCommandLine::Set(*Saved);
}

TEST(CommandLine, ParseIntoTokensAndSwitches)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Line;
		const char* Tokens;
		const char* Switches;
	};
	const FCase Cases[] = {
		{"empty", TEXT(""), "", ""},
		{"mixed", TEXT("Run Mod=A -GuiBaselineExport -Out=C:/x"), "[Run][Mod=A]", "[guibaselineexport][out]"},
		{"quoted switch value", TEXT("-Out=\"C:/a b\" tail"), "[tail]", "[out]"},
		{"duplicates kept", TEXT("-Map=1 -MAP=2"), "", "[map][map]"},
		{"blanks of every kind", TEXT(" \tA\r\n-b "), "[A]", "[b]"},
		{"quoted token", TEXT("\"a b\" c"), "[a b][c]", ""},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Tokens;
		TArray<FString> Switches;
		FCommandLine::Parse(Case.Line, Tokens, Switches);
		EXPECT_EQ(Join(Tokens), Case.Tokens) << Case.Name;
		EXPECT_EQ(Join(Switches), Case.Switches) << Case.Name;
	}
}

TEST(CommandLine, ParseGivesSwitchValues)
{
	TArray<FString> Tokens;
	TArray<FString> Switches;
	TMap<FString, FString> Params;
	FCommandLine::Parse(TEXT("-Out=\"C:/a b\" -Nonce=1=2 -Flag -Nonce=3"), Tokens, Switches, &Params);
	EXPECT_EQ(Join(Switches), "[out][nonce][flag][nonce]");
	// Four switches but three entries: nonce came twice and its later value, 3, replaced the
	// first. The name ends at the first '=', so "-Nonce=1=2" is still the switch nonce.
	ASSERT_EQ(Params.Num(), 3);
	EXPECT_EQ(Utf8(Params.FindRef(TEXT("out"))), "C:/a b");
	EXPECT_EQ(Utf8(Params.FindRef(TEXT("nonce"))), "3");
	// Find tells a switch without a value from a missing one; FindRef would give an empty string
	// for both.
	ASSERT_NE(Params.Find(TEXT("flag")), nullptr);
	EXPECT_TRUE(Params.Find(TEXT("flag"))->IsEmpty());
}
