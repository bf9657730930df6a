/*
 * Checks SHA-1 digests against fixed hex strings, hashed whole and in two pieces, and pins the
 * text keys built from a digest's first bytes.
 */
#include "Misc/SecureHash.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
	// The message-table key: "Message_" and the first 16 lower-case hex digits of the SHA-1 of the
	// UTF-8 source.
	std::string MessageKey(const FString& Source)
	{
		// Conversion to UTF-8 comes first because the key is defined over those bytes; Length()
		// leaves out the terminator, which would otherwise change the digest.
		const FTCHARToUTF8 Bytes(*Source, Source.Len());
		uint8 Hash[FSHA1::DigestSize];
		FSHA1::HashBuffer(Bytes.Get(), static_cast<uint64>(Bytes.Length()), Hash);
		return "Message_" + Utf8(BytesToHexLower(Hash, 8));
	}
}

TEST(SecureHash, Sha1Vectors)
{
	struct FCase
	{
		std::string Input;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
		{"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
		{std::string(1000, 'a'), "291E9A6C66994949B57BA5E650361E98FC36B1BA"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FSHA1::HashBuffer(Case.Input.data(), Case.Input.size()).ToString()), Case.Expected) << Case.Input.size();

		FSHA1 Incremental;
		// For the longest input the split falls inside a 64-byte block: 1000 bytes go in as 500
		// and 500, and 500 is 7 * 64 + 52. The empty input makes both calls zero-length.
		const size_t Half = Case.Input.size() / 2;
		Incremental.Update(reinterpret_cast<const uint8*>(Case.Input.data()), Half);
		Incremental.Update(reinterpret_cast<const uint8*>(Case.Input.data()) + Half, Case.Input.size() - Half);
		EXPECT_EQ(Utf8(Incremental.Finalize().ToString()), Case.Expected) << "in two parts: " << Case.Input.size();
	}
}

TEST(SecureHash, MessageKeyVector)
{
	EXPECT_EQ(MessageKey(TEXT("Cancel")), "Message_77dfd2135f4db726");
}
