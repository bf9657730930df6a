/*
 * Checks the engine's whole-file load and save helpers against bytes that the standard library
 * writes and reads, so a mistake shared by the engine's loader and saver cannot hide. The fixture
 * gives each test a temporary folder of its own and removes it afterwards. Load tests put raw
 * bytes on disk and compare the decoded text; save tests compare the bytes that end up there. The
 * array test alone goes both ways through the engine.
 */
#include "Misc/FileHelper.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "Helpers/FileTestUtils.h"

namespace fs = std::filesystem;

namespace
{
	using namespace CoreFileTests;

	class FileHelper : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the six X characters in place, so it needs a writable buffer.
			std::string Template = testing::TempDir() + "FileHelperXXXXXX";
			Root = fs::path(mkdtemp(Template.data()));
		}
		void TearDown() override
		{
			fs::remove_all(Root);
		}

		fs::path Root;
	};
}

TEST_F(FileHelper, LoadFileToStringByteOrderMarks)
{
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		std::u16string Expected;
	};
	// Literals are split before an "a" because it is a hex digit and would extend the preceding
	// escape. Byte strings containing zeros carry an explicit length, since construction from a
	// plain literal stops at the first zero.
	const FCase Cases[] = {
		{"UTF-8 without mark", "a\xC3\xA9\xE4\xB8\xAD", u"a\u00e9\u4e2d"},
		{"UTF-8 with mark", "\xEF\xBB\xBF" "a\xC3\xA9", u"a\u00e9"},
		{"UTF-8 mark only", "\xEF\xBB\xBF", u""},
		{"UTF-16LE with mark", std::string("\xFF\xFE" "a\0\xE9\0\x2D\x4E", 8), u"a\u00e9\u4e2d"},
		{"UTF-16BE with mark", std::string("\xFE\xFF\0a\0\xE9\x4E\x2D", 8), u"a\u00e9\u4e2d"},
		{"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600"},
		{"invalid UTF-8 becomes U+FFFD", "\xC0\xAF" "x", u"\uFFFD\uFFFDx"},
		{"UTF-16 mark with an odd length is read as UTF-8", std::string("\xFF\xFE" "a", 3), u"\uFFFD\uFFFDa"},
		{"empty file", "", u""},
		{"larger than the reader's buffer", std::string(150000, 'a') + "\xC3\xA9" + std::string(70000, 'b'),
			std::u16string(150000, u'a') + u"\u00e9" + std::u16string(70000, u'b')},
	};
	for (const FCase& Case : Cases)
	{
		WriteAll(Root / "t.txt", Case.Bytes);
		// Old content must be replaced even when the file decodes to nothing.
		FString Text(TEXT("stale"));
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *F(Root / "t.txt"))) << Case.Name;
		EXPECT_EQ(std::u16string(*Text, Text.Len()), Case.Expected) << Case.Name;
	}

	FString Text(TEXT("stale"));
	EXPECT_FALSE(FFileHelper::LoadFileToString(Text, *F(Root / "missing.txt")));
	TArray<uint8> Bytes;
	// The seeded element shows that a failed load empties the array rather than leaving it alone.
	Bytes.Add(1);
	EXPECT_FALSE(FFileHelper::LoadFileToArray(Bytes, *F(Root / "missing.txt")));
	EXPECT_EQ(Bytes.Num(), 0);
}

TEST_F(FileHelper, SaveStringToFileEncodings)
{
	using EEncoding = FFileHelper::EEncodingOptions;
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		EEncoding Encoding;
		std::string Bytes;
	};
	const FCase Cases[] = {
		{"UTF-8 without mark", TEXT("a\u00e9"), EEncoding::ForceUTF8WithoutBOM, "a\xC3\xA9"},
		{"UTF-8 with mark", TEXT("a\u00e9"), EEncoding::ForceUTF8, "\xEF\xBB\xBF" "a\xC3\xA9"},
		{"UTF-16LE", TEXT("a\u00e9"), EEncoding::ForceUnicode, std::string("\xFF\xFE" "a\0\xE9\0", 6)},
		{"auto, ASCII", TEXT("ab"), EEncoding::AutoDetect, "ab"},
		{"auto, not ASCII", TEXT("\u00e9"), EEncoding::AutoDetect, std::string("\xFF\xFE\xE9\0", 4)},
		{"ANSI", TEXT("a\u00e9\u4e2d"), EEncoding::ForceAnsi, "a\xE9?"},
		{"lone surrogate in UTF-8", TEXT("\xD800"), EEncoding::ForceUTF8WithoutBOM, "\xEF\xBF\xBD"},
		{"empty", TEXT(""), EEncoding::ForceUTF8WithoutBOM, ""},
	};
	for (const FCase& Case : Cases)
	{
		// Cases share one file, so each save must fully replace the last; the empty case has to
		// get rid of the three bytes before it.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(Case.Text), *F(Root / "out.txt"), Case.Encoding)) << Case.Name;
		EXPECT_EQ(ReadAll(Root / "out.txt"), Case.Bytes) << Case.Name;
	}
}

TEST_F(FileHelper, SaveFailsBelowAFileAndKeepsIt)
{
	// A regular file stands where the save needs a folder.
	WriteAll(Root / "parent", "keep");
	EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("x"), *F(Root / "parent" / "child.json"), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	EXPECT_EQ(ReadAll(Root / "parent"), "keep");
}

TEST_F(FileHelper, ArraysRoundTripAndAppend)
{
	TArray<uint8> Bytes;
	for (int32 Index = 0; Index < 256; ++Index)
	{
		Bytes.Add(static_cast<uint8>(Index));
	}
	// Nothing creates "sub" here, so the first save has to.
	const FString Path = F(Root / "sub" / "bytes.bin");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path, &IFileManager::Get(), FILEWRITE_Append));

	TArray<uint8> Loaded;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, *Path));
	ASSERT_EQ(Loaded.Num(), 512);
	// The appended copy starts at 256, so index 300 must hold 300 % 256 = 44.
	for (int32 Index = 0; Index < 512; ++Index)
	{
		ASSERT_EQ(Loaded[Index], static_cast<uint8>(Index % 256)) << Index;
	}
}

TEST_F(FileHelper, LoadFileToStringArraySplitsLines)
{
	// The mark must not reach the first line, CRLF and LF both end a line, the blank line stays,
	// and the final newline adds no fifth entry.
	WriteAll(Root / "lines.txt", "\xEF\xBB\xBF" "one\r\ntwo\n\nfour\n");
	TArray<FString> Lines;
	ASSERT_TRUE(FFileHelper::LoadFileToStringArray(Lines, *F(Root / "lines.txt")));
	ASSERT_EQ(Lines.Num(), 4);
	EXPECT_EQ(std::u16string(*Lines[0]), u"one");
	EXPECT_EQ(std::u16string(*Lines[1]), u"two");
	EXPECT_EQ(std::u16string(*Lines[2]), u"");
	EXPECT_EQ(std::u16string(*Lines[3]), u"four");
}
