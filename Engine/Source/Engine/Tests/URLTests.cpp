/*
 * Checks how FURL parses text, looks up and edits options, prints itself and builds on a base URL.
 * Tables cover the ordinary forms, while the last tests feed in bytes from data files. The rule
 * behind many of the checks is that the short form from ToString must parse back to an equal URL.
 * Where case matters the tests use Equals with CaseSensitive, because FString's == ignores case.
 */
#include "Engine/EngineBaseTypes.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <string>

TEST(URL, ParsesAddressesAndMaps)
{
	// The parts expected from one text. When bValid is false the loop checks nothing else, so the
	// remaining fields are only fillers.
	struct FCase
	{
		const TCHAR* Text;
		bool bValid;
		const TCHAR* Protocol;
		const TCHAR* Host;
		int32 Port;
		const TCHAR* Map;
		int32 NumOptions;
	};
	// Parts the text leaves out take defaults: protocol "unreal", port 7777 (for "http" too) and,
	// when only an address is given, the Entry map. A text that starts with a map has an empty
	// host. Each '?' starts an option, so "?QuorvelSet=abc?Name=Bob" counts 2. An IPv6 address
	// needs brackets, which Host does not keep, and 65535 is the highest port accepted.
	const FCase Cases[] = {
		{TEXT("127.0.0.1:7777"), true, TEXT("unreal"), TEXT("127.0.0.1"), 7777, TEXT("/Game/Maps/Entry"), 0},
		{TEXT("127.0.0.1"), true, TEXT("unreal"), TEXT("127.0.0.1"), 7777, TEXT("/Game/Maps/Entry"), 0},
		{TEXT("game.example.com:7800/Game/Maps/Arena?QuorvelSet=abc?Name=Bob"), true, TEXT("unreal"), TEXT("game.example.com"), 7800,
			TEXT("/Game/Maps/Arena"), 2},
		{TEXT("unreal://10.0.0.2:1/Game/Lobby"), true, TEXT("unreal"), TEXT("10.0.0.2"), 1, TEXT("/Game/Lobby"), 0},
		{TEXT("http://example.com/index"), true, TEXT("http"), TEXT("example.com"), 7777, TEXT("/index"), 0},
		{TEXT("/Game/Maps/Arena?listen"), true, TEXT("unreal"), TEXT(""), 7777, TEXT("/Game/Maps/Arena"), 1},
		{TEXT("/Game/Maps/Arena.umap"), true, TEXT("unreal"), TEXT(""), 7777, TEXT("/Game/Maps/Arena"), 0},
		{TEXT("[::1]:7777"), true, TEXT("unreal"), TEXT("::1"), 7777, TEXT("/Game/Maps/Entry"), 0},
		{TEXT("::1"), false, TEXT(""), TEXT(""), 0, TEXT(""), 0},
		{TEXT("127.0.0.1:65535"), true, TEXT("unreal"), TEXT("127.0.0.1"), 65535, TEXT("/Game/Maps/Entry"), 0},
		{TEXT("127.0.0.1:65536"), false, TEXT(""), TEXT(""), 0, TEXT(""), 0},
		{TEXT("127.0.0.1:port"), false, TEXT(""), TEXT(""), 0, TEXT(""), 0},
		{TEXT("127.0.0.1:"), false, TEXT(""), TEXT(""), 0, TEXT(""), 0},
		{TEXT("my map"), false, TEXT(""), TEXT(""), 0, TEXT(""), 0},
	};
	for (const FCase& Case : Cases)
	{
		const FURL URL(nullptr, Case.Text, TRAVEL_Absolute);
		const std::string Name = TCHAR_TO_UTF8(Case.Text);
		EXPECT_EQ(URL.Valid != 0, Case.bValid) << Name;
		if (!Case.bValid)
		{
			continue;
		}
		EXPECT_EQ(URL.Protocol, FString(Case.Protocol)) << Name;
		EXPECT_TRUE(URL.Host.Equals(Case.Host, ESearchCase::CaseSensitive)) << Name << " host " << TCHAR_TO_UTF8(*URL.Host);
		EXPECT_EQ(URL.Port, Case.Port) << Name;
		EXPECT_TRUE(URL.Map.Equals(Case.Map, ESearchCase::CaseSensitive)) << Name << " map " << TCHAR_TO_UTF8(*URL.Map);
		EXPECT_EQ(URL.Op.Num(), Case.NumOptions) << Name;
	}
}

TEST(URL, OptionsAreFoundByWholeKeyIgnoringCase)
{
	FURL URL(nullptr, TEXT("127.0.0.1/Game/Arena?QuorvelSet=abc?listen?Names=x"), TRAVEL_Absolute);
	// With the '=' in the key, the text after it is returned. The key matches in any case, but the
	// value keeps its own.
	EXPECT_TRUE(FString(URL.GetOption(TEXT("quorvelset="), TEXT("none"))).Equals(TEXT("abc"), ESearchCase::CaseSensitive));
	// "Names=x" must not answer for "Name=", so the default comes back.
	EXPECT_TRUE(FString(URL.GetOption(TEXT("Name="), TEXT("none"))).Equals(TEXT("none"), ESearchCase::CaseSensitive));
	// An option that is present without a value gives an empty string, not the default "none".
	EXPECT_TRUE(FString(URL.GetOption(TEXT("listen"), TEXT("none"))).IsEmpty());
	EXPECT_TRUE(URL.HasOption(TEXT("LISTEN")));
	EXPECT_TRUE(URL.HasOption(TEXT("QuorvelSet")));
	EXPECT_FALSE(URL.HasOption(TEXT("Name")));

	// Adding a key that exists replaces its value in place, while a new key is appended: three
	// options become four, and QuorvelSet is still at index 0.
	URL.AddOption(TEXT("QuorvelSet=def"));
	URL.AddOption(TEXT("Name=Bob"));
	ASSERT_EQ(URL.Op.Num(), 4);
	EXPECT_TRUE(URL.Op[0].Equals(TEXT("QuorvelSet=def"), ESearchCase::CaseSensitive));
	URL.RemoveOption(TEXT("listen"));
	EXPECT_FALSE(URL.HasOption(TEXT("listen")));
}

TEST(URL, ToStringRoundTrips)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Expected;
		const TCHAR* FullyQualified;
	};
	// Without a host the qualified form is "unreal:" followed directly by the map, with no "//".
	// The brackets of an IPv6 host are put back when printing.
	const FCase Cases[] = {
		{TEXT("127.0.0.1:7777/Game/Arena?QuorvelSet=abc"), TEXT("127.0.0.1:7777/Game/Arena?QuorvelSet=abc"),
			TEXT("unreal://127.0.0.1:7777/Game/Arena?QuorvelSet=abc")},
		{TEXT("/Game/Maps/Lobby?listen#Start"), TEXT("/Game/Maps/Lobby?listen#Start"), TEXT("unreal:/Game/Maps/Lobby?listen#Start")},
		{TEXT("[::1]:9000/Game/A"), TEXT("[::1]:9000/Game/A"), TEXT("unreal://[::1]:9000/Game/A")},
	};
	for (const FCase& Case : Cases)
	{
		const FURL URL(nullptr, Case.Text, TRAVEL_Absolute);
		EXPECT_TRUE(URL.ToString().Equals(Case.Expected, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*URL.ToString());
		EXPECT_TRUE(URL.ToString(true).Equals(Case.FullyQualified, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*URL.ToString(true));
		const FURL Again(nullptr, *URL.ToString(), TRAVEL_Absolute);
		EXPECT_TRUE(Again == URL) << TCHAR_TO_UTF8(Case.Text);
	}
}

TEST(URL, RelativeTravelKeepsTheBaseWhereTheTextIsSilent)
{
	const FURL Base(nullptr, TEXT("10.0.0.1:7000/Game/Arena?Name=Bob"), TRAVEL_Absolute);
	// Host, port and options come from the base; the map is replaced, and "listen" joins the
	// inherited "Name=Bob".
	const FURL Relative(&Base, TEXT("/Game/Lobby?listen"), TRAVEL_Relative);
	EXPECT_TRUE(Relative.Host.Equals(TEXT("10.0.0.1"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Relative.Port, 7000);
	EXPECT_TRUE(Relative.Map.Equals(TEXT("/Game/Lobby"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Relative.HasOption(TEXT("Name")));
	EXPECT_TRUE(Relative.HasOption(TEXT("listen")));
	// The same base is passed, but absolute travel takes neither its host nor its options.
	const FURL Absolute(&Base, TEXT("/Game/Lobby"), TRAVEL_Absolute);
	EXPECT_TRUE(Absolute.Host.IsEmpty());
	EXPECT_EQ(Absolute.Op.Num(), 0);
}

TEST(URL, DigitMapReadsBackInTheShortFormOnly)
{
	// Found by fuzzing: "12" (the input stops at its NUL byte) printed fully qualified is
	// "unreal:12", which names the host "unreal" at port 12.
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(TEST_DATA_DIR "/URL/digit-map-qualified.bin")));
	// The bytes are read as a C string below, so they need a terminating zero.
	Bytes.Add(0);
	const FURL URL(nullptr, UTF8_TO_TCHAR(reinterpret_cast<const char*>(Bytes.GetData())), TRAVEL_Absolute);
	ASSERT_TRUE(URL.Valid);
	EXPECT_TRUE(URL.Map.Equals(TEXT("12"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FURL(nullptr, *URL.ToString(), TRAVEL_Absolute) == URL);
	const FURL Qualified(nullptr, *URL.ToString(true), TRAVEL_Absolute);
	EXPECT_TRUE(Qualified.Host.Equals(TEXT("unreal"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Qualified.Port, 12);
}

TEST(URL, ShortMapNameKeepsItsExtension)
{
	// Found by fuzzing: stripping ".umap" from "ht[p2ex.umap" left "ht[p2ex", which reads back as
	// a host. Only long map names lose the extension.
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(TEST_DATA_DIR "/URL/short-map-extension.bin")));
	Bytes.Add(0);
	const FURL URL(nullptr, UTF8_TO_TCHAR(reinterpret_cast<const char*>(Bytes.GetData())), TRAVEL_Absolute);
	ASSERT_TRUE(URL.Valid);
	EXPECT_TRUE(URL.Map.Equals(TEXT("ht[p2ex.umap"), ESearchCase::CaseSensitive));
	const FURL Again(nullptr, *URL.ToString(), TRAVEL_Absolute);
	EXPECT_TRUE(Again.Valid && Again == URL);
}

TEST(URL, HostWithStrayBracketsIsInvalid)
{
	// Found by fuzzing: "[[z\xFE[]" took "[z\xFE[" as a bracketed host, which prints as text
	// that does not read back.
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(TEST_DATA_DIR "/URL/bracket-in-host.bin")));
	Bytes.Add(0);
	EXPECT_FALSE(FURL(nullptr, UTF8_TO_TCHAR(reinterpret_cast<const char*>(Bytes.GetData())), TRAVEL_Absolute).Valid);
	// A bracket inside an ordinary host name is refused as well; the last check shows that
	// brackets around a whole IPv6 address remain valid.
	EXPECT_FALSE(FURL(nullptr, TEXT("a[b.example:7777"), TRAVEL_Absolute).Valid);
	EXPECT_TRUE(FURL(nullptr, TEXT("[fe80::1]:7777"), TRAVEL_Absolute).Valid);
}
