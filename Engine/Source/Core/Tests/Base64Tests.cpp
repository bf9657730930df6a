/*
 * Checks FBase64 in both directions: known pairs with each padding length, malformed texts that
 * strict decoding must refuse, and a 32-byte key that survives a round trip. The last test also
 * shows that a successful decode does not prove the text was canonical.
 */
#include "Misc/Base64.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	TArray<uint8> Bytes(const std::string& Text)
	{
		TArray<uint8> Result;
		for (const char C : Text)
		{
			Result.Add(static_cast<uint8>(C));
		}
		return Result;
	}
}

TEST(Base64, PaddingTable)
{
	struct FCase
	{
		std::string Plain;
		const char* Encoded;
	};
	// The last row gives its length because it ends in a zero byte, which would otherwise be lost
	// from the std::string.
	const FCase Cases[] = {
		{"", ""},
		{"f", "Zg=="},
		{"fo", "Zm8="},
		{"foo", "Zm9v"},
		{"foob", "Zm9vYg=="},
		{"fooba", "Zm9vYmE="},
		{"foobar", "Zm9vYmFy"},
		{std::string("\xFB\xFF\x00", 3), "+/8A"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FBase64::Encode(Bytes(Case.Plain))), Case.Encoded);
		TArray<uint8> Decoded;
		ASSERT_TRUE(FBase64::Decode(FString(Case.Encoded), Decoded)) << Case.Encoded;
		EXPECT_EQ(Decoded, Bytes(Case.Plain)) << Case.Encoded;
	}
}

TEST(Base64, StrictDecodeRefusesBadCharactersAndLengths)
{
	const char* Cases[] = {
		"Zg=",
		"Zg",
		"Zm9vY",
		"Zm9v Yg==",
		"Zm9vYg==\n",
		"Zm9-",
		"Zm9_",
		"Z===",
		"====",
		"Zg==Zg==",
		"Zm=v",
	};
	for (const char* Text : Cases)
	{
		// Starts non-empty to show that a refused decode clears the output array.
		TArray<uint8> Decoded = Bytes("old");
		EXPECT_FALSE(FBase64::Decode(FString(Text), Decoded)) << Text;
		EXPECT_EQ(Decoded.Num(), 0) << Text;
	}
}

TEST(Base64, CanonicalKeyCheckByReEncoding)
{
	TArray<uint8> Key;
	for (int32 Index = 0; Index < 32; ++Index)
	{
		Key.Add(static_cast<uint8>(Index * 7 + 1));
	}
	const FString Text = FBase64::Encode(Key);
	// 32 bytes make 11 groups of up to three, and 11 * 4 = 44 characters including padding.
	EXPECT_EQ(Text.Len(), 44);
	TArray<uint8> Decoded;
	ASSERT_TRUE(FBase64::Decode(Text, Decoded));
	EXPECT_EQ(Decoded, Key);

	// The same bytes with non-zero unused bits decode, but do not re-encode to the same text.
	const FString Loose = FString(TEXT("Zh=="));
	// 'g' is 32 and 'h' is 33; they differ in the lowest of the four unused bits, so both texts
	// decode to the byte 'f'.
	ASSERT_TRUE(FBase64::Decode(Loose, Decoded));
	EXPECT_EQ(Utf8(FBase64::Encode(Decoded)), "Zg==");
}
