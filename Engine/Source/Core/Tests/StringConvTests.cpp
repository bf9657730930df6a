/*
 * Checks conversion between UTF-16, UTF-8 and ANSI text, often by comparing hex dumps so that a
 * failure shows the exact units. Tables of valid and faulty sequences fix what the decoder and the
 * encoder give; the tests after them cover explicit lengths and conversion into a buffer the
 * caller owns. The last two build ASCII runs broken at many places and compare the whole
 * conversion with one made a unit or a code point at a time, so that a faster path over blocks
 * cannot change the bytes.
 */
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	std::string Hex(const uint8* Bytes, int32 Count)
	{
		std::string Result;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			char Buffer[4];
			std::snprintf(Buffer, sizeof(Buffer), "%02X", Bytes[Index]);
			Result += (Index ? " " : "");
			Result += Buffer;
		}
		return Result;
	}

	std::string Units(const TCHAR* Text, int32 Count)
	{
		std::string Result;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			char Buffer[8];
			std::snprintf(Buffer, sizeof(Buffer), "%04X", static_cast<unsigned>(Text[Index]));
			Result += (Index ? " " : "");
			Result += Buffer;
		}
		return Result;
	}

	std::string Units16(const std::vector<TCHAR>& Text)
	{
		return Units(Text.data(), static_cast<int32>(Text.size()));
	}

	FString Decode(const std::vector<uint8>& Bytes)
	{
		const FUTF8ToTCHAR Converted(Bytes.data(), static_cast<int32>(Bytes.size()));
		// The length is passed on so that a zero byte within the text survives; reading up to a
		// terminator would cut 61 00 62 after its first unit.
		return FString(Converted.Length(), Converted.Get());
	}

	std::vector<uint8> Encode(const FString& Text)
	{
		const FTCHARToUTF8 Converted(*Text, Text.Len());
		return std::vector<uint8>(reinterpret_cast<const uint8*>(Converted.Get()), reinterpret_cast<const uint8*>(Converted.Get()) + Converted.Length());
	}
}

// Each invalid sequence decodes to one U+FFFD per maximal subpart; well-formed text round-trips.
TEST(StringConv, Utf8DecodingTable)
{
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Bytes;
		std::vector<TCHAR> ExpectedUnits;
	};
	const TCHAR R = 0xFFFD;
	const FCase Cases[] = {
		{"ascii", {0x41, 0x42}, {0x41, 0x42}},
		{"two bytes", {0xC3, 0xA9}, {0xE9}},
		{"three bytes", {0xE4, 0xB8, 0xAD}, {0x4E2D}},
		{"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
		{"largest", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
		{"U+FFFD itself", {0xEF, 0xBF, 0xBD}, {R}},
		{"zero byte kept", {0x61, 0x00, 0x62}, {0x61, 0x00, 0x62}},
		{"lone continuation", {0x80}, {R}},
		{"two continuations", {0x80, 0xBF}, {R, R}},
		{"C0 overlong", {0xC0, 0xAF}, {R, R}},
		{"C1 overlong", {0xC1, 0xBF}, {R, R}},
		{"E0 overlong", {0xE0, 0x80, 0xAF}, {R, R, R}},
		{"F0 overlong", {0xF0, 0x80, 0x80, 0xAF}, {R, R, R, R}},
		{"encoded high surrogate", {0xED, 0xA0, 0x80}, {R, R, R}},
		{"encoded low surrogate", {0xED, 0xBF, 0xBF}, {R, R, R}},
		{"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
		{"F5 lead", {0xF5, 0x80}, {R, R}},
		{"FF byte", {0xFF}, {R}},
		{"truncated two-byte at end", {0x61, 0xC3}, {0x61, R}},
		{"truncated three-byte at end", {0xE2, 0x82}, {R}},
		{"truncated four-byte at end", {0xF0, 0x9F, 0x98}, {R}},
		{"truncated then ascii", {0xE2, 0x82, 0x41}, {R, 0x41}},
		{"lead then lead", {0xC3, 0xC3, 0xA9}, {R, 0xE9}},
		{"four-byte cut by ascii", {0xF0, 0x9F, 0x41, 0x42}, {R, 0x41, 0x42}},
		{"empty", {}, {}},
		// Runs of ASCII around eight bytes, broken by characters and faults at every offset.
		{"ascii runs", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xC3, 0xA9, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xE4, 0xB8},
			{0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xE9, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, R}},
		{"ascii then a fault at byte eight", {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x80, 0x37, 0x38, 0x39, 0x30, 0x31, 0x32, 0x33, 0x34, 0x00},
			{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, R, 0x37, 0x38, 0x39, 0x30, 0x31, 0x32, 0x33, 0x34, 0x00}},
	};
	for (const FCase& Case : Cases)
	{
		// E2 82 at the end gives one U+FFFD because 82 may follow E2, while E0 80 AF gives three,
		// as 80 may not follow E0 and each byte then stands alone. For the empty case data() may
		// be null, with a length of 0.
		const FUTF8ToTCHAR Converted(Case.Bytes.data(), static_cast<int32>(Case.Bytes.size()));
		EXPECT_EQ(Units(Converted.Get(), Converted.Length()), Units(Case.ExpectedUnits.data(), static_cast<int32>(Case.ExpectedUnits.size())))
			<< Case.Name << " (" << Hex(Case.Bytes.data(), static_cast<int32>(Case.Bytes.size())) << ")";
		// The buffer ends in a zero unit that Length() does not count, even when nothing was
		// converted.
		EXPECT_EQ(Converted.Get()[Converted.Length()], 0) << Case.Name;

		// Decode then encode reproduces exactly the well-formed inputs.
		const bool bWellFormed = UE::Core::Private::IsValidUtf8(reinterpret_cast<const UTF8CHAR*>(Case.Bytes.data()), static_cast<int32>(Case.Bytes.size()));
		// A faulty input cannot come back: 80 decodes to U+FFFD, which encodes as EF BF BD. The
		// input EF BF BD is itself well formed and does return unchanged.
		const std::vector<uint8> RoundTrip = Encode(Decode(Case.Bytes));
		EXPECT_EQ(RoundTrip == Case.Bytes, bWellFormed) << Case.Name;
	}
}

TEST(StringConv, Utf16EncodingTable)
{
	struct FCase
	{
		const char* Name;
		std::vector<TCHAR> Units;
		std::vector<uint8> ExpectedBytes;
	};
	const FCase Cases[] = {
		{"ascii", {0x41}, {0x41}},
		{"zero unit", {0x00}, {0x00}},
		{"U+07FF", {0x07FF}, {0xDF, 0xBF}},
		{"U+0800", {0x0800}, {0xE0, 0xA0, 0x80}},
		{"U+FFFF", {0xFFFF}, {0xEF, 0xBF, 0xBF}},
		{"pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
		{"lone high", {0xD83D}, {0xEF, 0xBF, 0xBD}},
		{"lone low", {0xDE00}, {0xEF, 0xBF, 0xBD}},
		{"high then ascii", {0xD83D, 0x41}, {0xEF, 0xBF, 0xBD, 0x41}},
		{"reversed pair", {0xDE00, 0xD83D}, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
	};
	for (const FCase& Case : Cases)
	{
		// Surrogates join only as high then low: D83D DE00 is one four-byte character, while DE00
		// D83D is two lone halves and gives EF BF BD twice.
		const FTCHARToUTF8 Converted(Case.Units.data(), static_cast<int32>(Case.Units.size()));
		EXPECT_EQ(Hex(reinterpret_cast<const uint8*>(Converted.Get()), Converted.Length()),
			Hex(Case.ExpectedBytes.data(), static_cast<int32>(Case.ExpectedBytes.size())))
			<< Case.Name;
	}
}

TEST(StringConv, ExplicitLengthsNeverCountTheTerminator)
{
	const FTCHARToUTF8 Utf8(TEXT("h\u00e9llo"));
	// The e-acute takes two bytes, so five units become 6 bytes, and the first two units alone
	// become 3.
	EXPECT_EQ(Utf8.Length(), 6);
	EXPECT_EQ(Utf8.Get()[6], 0);
	const FTCHARToUTF8 Part(TEXT("h\u00e9llo"), 2);
	EXPECT_EQ(Part.Length(), 3);
	const FUTF8ToTCHAR Back("h\xc3\xa9llo", 3);
	EXPECT_EQ(Back.Length(), 2);
	EXPECT_TRUE(FString(Back.Length(), Back.Get()).Equals(TEXT("h\u00e9")));
	EXPECT_TRUE(FString(UTF8_TO_TCHAR("\xe4\xb8\xad")).Equals(TEXT("\u4e2d")));
	// The macro's pointer refers to a temporary that lives until the end of the full expression,
	// so it is used within the statement and not stored.
	EXPECT_STREQ(TCHAR_TO_UTF8(TEXT("\u4e2d")), "\xe4\xb8\xad");
	EXPECT_TRUE(FString(reinterpret_cast<const UTF8CHAR*>(u8"\u00e9")).Equals(TEXT("\u00e9")));
	// ANSI is Latin-1 one way and ASCII-or-'?' the other.
	EXPECT_TRUE(FString("\xe9").Equals(TEXT("\u00e9")));
	EXPECT_STREQ(TCHAR_TO_ANSI(TEXT("a\u00e9")), "a?");
	const auto Cast = StringCast<UTF8CHAR>(TEXT("\u00e9"));
	EXPECT_EQ(Cast.Length(), 2);
	const auto Wide = StringCast<TCHAR>(reinterpret_cast<const UTF8CHAR*>("\xc3\xa9"), 2);
	EXPECT_EQ(Wide.Length(), 1);
}

TEST(StringConv, PlatformStringConvertsIntoTheCallersBuffer)
{
	// "a", e-acute, a CJK character, a surrogate pair and a lone surrogate: 1 + 2 + 3 + 4 + 3 bytes.
	const TCHAR Text[] = {TEXT('a'), 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xDC00};
	const int32 Units = UE_ARRAY_COUNT(Text);
	ASSERT_EQ(FPlatformString::ConvertedLength<UTF8CHAR>(Text, Units), 13);

	// There is no room for a terminator: Convert writes just the thirteen bytes and returns the
	// position after the last.
	UTF8CHAR Exact[13];
	UTF8CHAR* End = FPlatformString::Convert(Exact, 13, Text, Units);
	ASSERT_EQ(End, Exact + 13);
	EXPECT_EQ(Hex(reinterpret_cast<const uint8*>(Exact), 13), "61 C3 A9 E4 B8 AD F0 9F 98 80 EF BF BD");

	// One unit short: nothing is written and the answer is null.
	UTF8CHAR Short[12];
	// The fill value makes a write visible: a converter that gave up halfway would have left 61 in
	// the first place.
	std::memset(Short, 0x55, sizeof(Short));
	EXPECT_EQ(FPlatformString::Convert(Short, 12, Text, Units), nullptr);
	EXPECT_EQ(Short[0], 0x55);

	// And back: the lone surrogate stays U+FFFD.
	ASSERT_EQ(FPlatformString::ConvertedLength<TCHAR>(Exact, 13), 6);
	TCHAR Back[6];
	ASSERT_EQ(FPlatformString::Convert(Back, 6, Exact, 13), Back + 6);
	EXPECT_TRUE(FString(6, Back).Equals(FString(5, Text) + TEXT("\uFFFD")));
	EXPECT_EQ(FPlatformString::Convert(Back, 5, Exact, 13), nullptr);
}

// Long ASCII runs are converted several units at a time: every run length and every position of a
// non-ASCII unit around those steps gives the same bytes as converting unit by unit.
TEST(StringConv, AsciiRunsOfEveryLengthAndAlignment)
{
	// In UTF-8 these take two bytes, three bytes, three for the replaced lone surrogate, and one:
	// 007F is the last ASCII unit and sits at the edge of what a run may hold.
	const TCHAR Others[] = {0x00E9, 0x4E2D, 0xD800, 0x007F};
	for (int32 Before = 0; Before <= 9; ++Before)
	{
		for (int32 After = 0; After <= 9; ++After)
		{
			for (const TCHAR Other : Others)
			{
				FString Text;
				for (int32 Index = 0; Index < Before; ++Index)
				{
					Text.AppendChar(static_cast<TCHAR>('a' + Index));
				}
				Text.AppendChar(Other);
				for (int32 Index = 0; Index < After; ++Index)
				{
					Text.AppendChar(static_cast<TCHAR>('0' + Index));
				}
				std::string Expected;
				for (const TCHAR Unit : Text.GetCharArray())
				{
					// The character array includes the terminator, which Whole does not encode, so
					// the loop stops there.
					if (Unit == 0)
					{
						break;
					}
					// Encoding a unit alone is sound even for D800, since it never has a low half
					// next to it in these texts.
					const FTCHARToUTF8 One(&Unit, 1);
					Expected.append(One.Get(), One.Length());
				}
				const FTCHARToUTF8 Whole(*Text, Text.Len());
				EXPECT_EQ(std::string(Whole.Get(), Whole.Length()), Expected) << Before << " + U+" << std::hex << static_cast<int>(Other) << " + " << std::dec << After;
			}
		}
	}
}

// Runs of ASCII are tested and packed sixteen units at a time where the processor allows: runs
// of every length up to two blocks and beyond, broken by a unit outside ASCII, a surrogate pair or
// a lone surrogate at every place of a block (a pair also across a block's end), give the bytes a
// plain unit-by-unit encoder gives, measured and written into a buffer of exactly their size.
TEST(StringConv, AsciiBlocksBrokenAtEveryPlace)
{
	// Shares no code with the converter under test, so a mistake there cannot slip into the
	// expected bytes as well.
	const auto Reference = [](const std::vector<TCHAR>& Text)
	{
		std::vector<uint8> Bytes;
		for (size_t Index = 0; Index < Text.size(); ++Index)
		{
			uint32 CodePoint = Text[Index];
			if (CodePoint >= 0xD800 && CodePoint <= 0xDBFF && Index + 1 < Text.size() && Text[Index + 1] >= 0xDC00 && Text[Index + 1] <= 0xDFFF)
			{
				// Joins both halves and steps over the low one: D83D DE00 is 0x10000 + (0x3D <<
				// 10) + 0x200 = 0x1F600.
				CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (Text[++Index] - 0xDC00u);
			}
			else if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)
			{
				CodePoint = 0xFFFD;
			}
			if (CodePoint < 0x80)
			{
				Bytes.push_back(static_cast<uint8>(CodePoint));
			}
			else if (CodePoint < 0x800)
			{
				// For 00E9 the upper bits give C0 | 03 = C3 and the low six give 80 | 29 = A9, all
				// in hex.
				Bytes.insert(Bytes.end(), {static_cast<uint8>(0xC0 | (CodePoint >> 6)), static_cast<uint8>(0x80 | (CodePoint & 0x3F))});
			}
			else if (CodePoint < 0x10000)
			{
				Bytes.insert(Bytes.end(), {static_cast<uint8>(0xE0 | (CodePoint >> 12)), static_cast<uint8>(0x80 | ((CodePoint >> 6) & 0x3F)),
					static_cast<uint8>(0x80 | (CodePoint & 0x3F))});
			}
			else
			{
				// 0x1F600 splits into 0, 1F, 18 and 0 in hex, which gives F0 9F 98 80.
				Bytes.insert(Bytes.end(), {static_cast<uint8>(0xF0 | (CodePoint >> 18)), static_cast<uint8>(0x80 | ((CodePoint >> 12) & 0x3F)),
					static_cast<uint8>(0x80 | ((CodePoint >> 6) & 0x3F)), static_cast<uint8>(0x80 | (CodePoint & 0x3F))});
			}
		}
		return Bytes;
	};
	// The first, empty break leaves an unbroken ASCII run. In the third, 007F still belongs to the
	// run and 00E9 is what ends it.
	const std::vector<std::vector<TCHAR>> Breaks = {{}, {0x0080}, {0x007F, 0x00E9}, {0x4E2D}, {0xD83D, 0xDE00}, {0xD800}, {0xDC00}, {0xDE00, 0xD83D},
		{0xD83D, 0xDE00, 0xD83D, 0xDE00}};
	// Up to 34 units ahead move the break through two blocks of sixteen and past them; with 15
	// ahead, a pair has its halves in different blocks.
	for (int32 Before = 0; Before <= 34; ++Before)
	{
		for (const int32 After : {0, 1, 7, 15, 16, 17, 31})
		{
			for (const std::vector<TCHAR>& Break : Breaks)
			{
				std::vector<TCHAR> Text;
				for (int32 Index = 0; Index < Before; ++Index)
				{
					// The remainder keeps long runs within the small letters: index 26 is 'a'
					// again.
					Text.push_back(static_cast<TCHAR>('a' + Index % 26));
				}
				Text.insert(Text.end(), Break.begin(), Break.end());
				for (int32 Index = 0; Index < After; ++Index)
				{
					Text.push_back(static_cast<TCHAR>('0' + Index % 10));
				}
				const std::vector<uint8> Expected = Reference(Text);
				const int32 Units = static_cast<int32>(Text.size());
				const std::string Name = std::to_string(Before) + " + " + Units16(Break) + " + " + std::to_string(After);
				ASSERT_EQ(FPlatformString::ConvertedLength<UTF8CHAR>(Text.data(), Units), static_cast<int32>(Expected.size())) << Name;
				// On the heap and exactly as long as the bytes, so a write past them is caught.
				std::vector<uint8> Written(Expected.size());
				UTF8CHAR* const Dest = reinterpret_cast<UTF8CHAR*>(Written.data());
				// With no units at all Written is empty and Dest may be null, so the end expected
				// is then Dest itself and a null answer does not mean failure.
				EXPECT_EQ(FPlatformString::Convert(Dest, static_cast<int32>(Written.size()), Text.data(), Units), Dest + Expected.size()) << Name;
				EXPECT_EQ(Hex(Written.data(), static_cast<int32>(Written.size())), Hex(Expected.data(), static_cast<int32>(Expected.size()))) << Name;
			}
		}
	}
}
