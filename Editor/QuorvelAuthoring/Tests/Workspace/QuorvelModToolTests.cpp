/*
 * Checks the quoting that QuorvelModTool applies to command-line text by a round trip: a value is
 * quoted, joined with other arguments into one line, split again by the engine's Windows argument
 * splitter and compared with the expected text. Plain arguments must come back unchanged, while
 * paths come back without their double quotes. A further table pins the text shown for stage ids.
 */
#include "Workspace/QuorvelModTool.h"

#include "HAL/PlatformProcessCommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Comparing as std::string makes the checks case-sensitive, which FString's own == is not, and
	// lets gtest print both sides.
	std::string Text(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}
}

TEST(QuorvelModTool, QuotedArgumentsSplitBackIntoExactlyTheirText)
{
	// A trailing backslash is the hard case: left single, it would escape the closing quote and
	// pull the next argument into this one.
	const TCHAR* const Values[] = {TEXT(""), TEXT("plain"), TEXT("C:\\Mods\\"), TEXT("C:\\My Mods\\"), TEXT("a\"b"), TEXT("a\\\"b"), TEXT("\\\\server\\share\\"),
		TEXT("ends with quote\""), TEXT("tab\there"), TEXT("\\"), TEXT("\"\""), TEXT("ünïcode Mod")};
	for (const TCHAR* Value : Values)
	{
		// A second argument after it shows that nothing shifted.
		const FString Line = QuorvelModTool::QuoteArgument(Value) + TEXT(" --mods-dir ") + QuorvelModTool::QuotePath(TEXT("D:\\Game\\Mods\\"));
		const TArray<FString> Split = UE::Core::Private::SplitWindowsArguments(*Line);
		// The value, --mods-dir and its path make three. An empty value has to count as well, and
		// the indexing below relies on it.
		ASSERT_EQ(Split.Num(), 3) << Text(Line);
		EXPECT_EQ(Text(Split[0]), Text(Value)) << Text(Line);
		EXPECT_EQ(Text(Split[2]), "D:\\Game\\Mods\\") << Text(Line);
	}
	// Only the backslash before the closing quote is doubled, since elsewhere a backslash stands
	// for itself.
	EXPECT_EQ(Text(QuorvelModTool::QuoteArgument(TEXT("C:\\Mods\\"))), "\"C:\\Mods\\\\\"");
	EXPECT_EQ(Text(QuorvelModTool::QuoteArgument(TEXT("a\"b"))), "\"a\\\"b\"");
}

TEST(QuorvelModTool, StageIdsNameTheirStage)
{
	// An empty or unknown id gives "Working", so there is a text to show in either case.
	const struct
	{
		const TCHAR* Stage;
		const char* Expected;
	} Cases[] = {{TEXT("SDK-Offline"), "Validate SDK and local Contract"}, {TEXT("source-save"), "Save Mod source package"},
		{TEXT("build-workspace"), "Prepare build workspace"}, {TEXT("01-permissions"), "Validate permissions, references and assets"},
		{TEXT("01b-compile"), "Compile Blueprints and Mod changes"}, {TEXT("02-cook"), "Cook Mod assets"}, {TEXT("03-package"), "Package Mod and map changes"},
		{TEXT("map-OVERRIDE-paks"), "Package Mod and map changes"}, {TEXT("publish"), "Validate and write export file"}, {TEXT(""), "Working"},
		{TEXT("other"), "Working"}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Text(QuorvelModTool::GetStageText(Case.Stage).ToString()), Case.Expected) << Text(Case.Stage);
	}
}

TEST(QuorvelModTool, QuotedPathsDropTheirQuotesAndReachTheToolExactly)
{
	// In the fourth case C:\a"b\" loses both quotes and becomes C:\ab\, whose last backslash then
	// stands before the closing quote and needs doubling.
	const struct
	{
		const TCHAR* Value;
		const TCHAR* Received;
	} Cases[] = {{TEXT("C:\\My Mods\\QV_Hello"), TEXT("C:\\My Mods\\QV_Hello")}, {TEXT("D:\\Game\\Mods\\"), TEXT("D:\\Game\\Mods\\")},
		{TEXT("E:\\Mods\\模组 ü\\hello.umod"), TEXT("E:\\Mods\\模组 ü\\hello.umod")}, {TEXT("C:\\a\"b\\\""), TEXT("C:\\ab\\")}, {TEXT(""), TEXT("")}};
	for (const auto& Case : Cases)
	{
		const FString Line = TEXT("save-source --workspace ") + QuorvelModTool::QuotePath(Case.Value) + TEXT(" --mod-file ") + QuorvelModTool::QuotePath(TEXT("C:\\S\\"));
		const TArray<FString> Split = UE::Core::Private::SplitWindowsArguments(*Line);
		ASSERT_EQ(Split.Num(), 5) << Text(Line);
		EXPECT_EQ(Text(Split[2]), Text(Case.Received)) << Text(Line);
		EXPECT_EQ(Text(Split[4]), "C:\\S\\") << Text(Line);
	}
}
