/*
 * Tests how a package folder's signature is checked against its manifest bytes and the publisher
 * key. FSignedFolder holds a temporary folder and an in-memory manifest; a case writes the raw
 * files, sets the key and calls Verify, then compares both the result and the exact error text.
 * The tables tell apart input that cannot be checked, reported as a missing signature or manifest,
 * from a well-formed signature that does not match. Further tests cover packages without a key,
 * and a runtime archive that is built, extracted and verified from end to end.
 */
#include "QuorvelArchive.h"
#include "QuorvelManifest.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelSettings.h"
#include "QuorvelSignature.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"

#include "Misc/Base64.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Reads two hex digits per byte, so "af82" becomes 0xaf, 0x82. Empty text gives no bytes, and
	// an odd last digit is dropped.
	std::vector<uint8> FromHex(const std::string& Hex)
	{
		std::vector<uint8> Bytes;
		for (size_t Index = 0; Index + 1 < Hex.size(); Index += 2)
		{
			Bytes.push_back(uint8(std::stoul(Hex.substr(Index, 2), nullptr, 16)));
		}
		return Bytes;
	}

	FString Base64Of(const std::vector<uint8>& Bytes)
	{
		return FBase64::Encode(Bytes.data(), uint32(Bytes.size()));
	}

	// A package folder holding whatever "manifest.json" and "signature.ed25519" a case needs.
	struct FSignedFolder
	{
		FScopedTempDir Dir;
		// Carries the publisher key to the check. It is not parsed from the stored
		// "manifest.json", so a case can pair any key with any bytes.
		FQuorvelManifest Manifest;

		void WriteManifest(const std::vector<uint8>& Bytes) const { WriteBytes(Dir / TEXT("manifest.json"), Bytes); }
		void WriteSignature(const std::vector<uint8>& Bytes) const { WriteBytes(Dir / TEXT("signature.ed25519"), Bytes); }

		bool Verify(bool bAllowUnsigned, FString& OutError) const
		{
			return QuorvelSignature::VerifySignature(Dir.Path(), Manifest, bAllowUnsigned, OutError);
		}
	};

	// Mixes CRLF line ends and tabs and has no final line feed, so that small changes to its
	// layout can be tried against one signature.
	const std::string SampleManifest = "{\r\n\t\"formatVersion\": 11,\r\n\t\"name\": \"Sample\"\r\n}";
}

// Ed25519 tests 1 to 3 of RFC 8032, section 7.1. Test 1 signs the empty message, which is not a
// manifest a package may hold.
TEST(QuorvelSignature, VerifiesRfc8032Vectors)
{
	struct FCase
	{
		const char* Name;
		const char* PublicKey;
		const char* Message;
		const char* Signature;
		// Null means that verification must succeed and leave the text empty.
		const TCHAR* Error;
	};
	const FCase Cases[] = {
		{"test 1 (empty message)", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
			"e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b",
			QuorvelSignatureMessages::MissingSignatureOrManifest},
		{"test 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
			"92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00",
			nullptr},
		{"test 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
			"6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a",
			nullptr},
		{"test 3 with the key of test 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "af82",
			"6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a",
			QuorvelSignatureMessages::InvalidSignature},
	};
	for (const FCase& Case : Cases)
	{
		FSignedFolder Folder;
		Folder.Manifest.PublisherPublicKey = Base64Of(FromHex(Case.PublicKey));
		// For test 1 this writes a file of zero bytes, so the refusal comes from the empty
		// manifest and not from an absent one.
		Folder.WriteManifest(FromHex(Case.Message));
		Folder.WriteSignature(FromHex(Case.Signature));
		FString Error;
		const bool bVerified = Folder.Verify(false, Error);
		EXPECT_EQ(bVerified, Case.Error == nullptr) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error ? FString(Case.Error) : FString())) << Case.Name;
	}
}

TEST(QuorvelSignature, CoversTheExactManifestBytes)
{
	const FQuorvelTestSigningKey& Key = FQuorvelTestSigningKey::Shared();
	// Signed once; the cases store different bytes beside this same signature.
	const std::vector<uint8> Signature = Key.Sign(SampleManifest);
	struct FCase
	{
		const char* Name;
		std::string Stored;
		bool bValid;
	};
	std::string OneByte = SampleManifest;
	OneByte[OneByte.find("Sample")] = 's';
	// The line feed, blank and line-end cases keep the JSON values as they were, so a check on
	// parsed content instead of raw bytes would wrongly accept them.
	const FCase Cases[] = {
		{"as signed", SampleManifest, true},
		{"one byte changed", OneByte, false},
		{"byte-order mark added", "\xEF\xBB\xBF" + SampleManifest, false},
		{"trailing line feed", SampleManifest + "\n", false},
		{"tab replaced by a blank", std::string(SampleManifest).replace(SampleManifest.find('\t'), 1, " "), false},
		{"CRLF as LF", "{\n\t\"formatVersion\": 11,\n\t\"name\": \"Sample\"\n}", false},
	};
	for (const FCase& Case : Cases)
	{
		FSignedFolder Folder;
		Folder.Manifest.PublisherPublicKey = Key.PublicKeyBase64();
		Folder.WriteManifest(ToBytes(Case.Stored));
		Folder.WriteSignature(Signature);
		FString Error;
		EXPECT_EQ(Folder.Verify(false, Error), Case.bValid) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.bValid ? FString() : FString(QuorvelSignatureMessages::InvalidSignature))) << Case.Name;
	}
}

TEST(QuorvelSignature, RefusesMalformedKeySignatureOrManifestAsMissing)
{
	const FQuorvelTestSigningKey& Key = FQuorvelTestSigningKey::Shared();
	std::vector<uint8> KeyBytes = Key.PublicKey();
	std::vector<uint8> Short(KeyBytes.begin(), KeyBytes.end() - 1);
	std::vector<uint8> Long = KeyBytes;
	Long.push_back(0);
	// The last character of a 32-byte key carries two unused bits; setting one gives the same bytes
	// from a text that is not their canonical form.
	FString NonCanonical = Key.PublicKeyBase64();
	const FString Alphabet = TEXT("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
	// 32 bytes encode to 43 characters and one "=", so index 42 is the last character with data.
	// Its two lowest bits are zero in canonical form, so | 1 is sure to change it: "E", value 4,
	// becomes "F", value 5. The search must respect case, because FString::Find ignores it by
	// default and would confuse "e" with "E".
	NonCanonical[42] = Alphabet[Alphabet.Find(FString::Chr(NonCanonical[42]), ESearchCase::CaseSensitive) | 1];

	const std::string MaxText(size_t(QuorvelSignature::MaxManifestBytes), ' ');
	const std::string OverText(size_t(QuorvelSignature::MaxManifestBytes) + 1, ' ');

	struct FCase
	{
		const char* Name;
		FString PublicKey;
		// If false no manifest file is written, though the signature is still made from
		// ManifestText.
		bool bWriteManifest;
		std::string ManifestText;
		// Bytes to drop from (negative) or add to (positive) a valid signature; absent writes none.
		int32 SignatureDelta;
		bool bWriteSignature;
		bool bValid;
	};
	const FCase Cases[] = {
		{"valid", Key.PublicKeyBase64(), true, SampleManifest, 0, true, true},
		{"manifest of exactly 1 MiB", Key.PublicKeyBase64(), true, MaxText, 0, true, true},
		{"manifest one byte above 1 MiB", Key.PublicKeyBase64(), true, OverText, 0, true, false},
		{"empty manifest", Key.PublicKeyBase64(), true, "", 0, true, false},
		{"no manifest", Key.PublicKeyBase64(), false, SampleManifest, 0, true, false},
		{"no signature", Key.PublicKeyBase64(), true, SampleManifest, 0, false, false},
		{"63-byte signature", Key.PublicKeyBase64(), true, SampleManifest, -1, true, false},
		{"65-byte signature", Key.PublicKeyBase64(), true, SampleManifest, 1, true, false},
		{"31-byte key", Base64Of(Short), true, SampleManifest, 0, true, false},
		{"33-byte key", Base64Of(Long), true, SampleManifest, 0, true, false},
		{"key in non-canonical Base64", NonCanonical, true, SampleManifest, 0, true, false},
		{"key without padding", Key.PublicKeyBase64().LeftChop(1), true, SampleManifest, 0, true, false},
		{"key with a blank", TEXT(" ") + Key.PublicKeyBase64(), true, SampleManifest, 0, true, false},
		{"key not Base64", TEXT("not a key"), true, SampleManifest, 0, true, false},
	};
	ASSERT_NE(ToUtf8(NonCanonical), ToUtf8(Key.PublicKeyBase64()));
	for (const FCase& Case : Cases)
	{
		FSignedFolder Folder;
		Folder.Manifest.PublisherPublicKey = Case.PublicKey;
		if (Case.bWriteManifest)
		{
			Folder.WriteManifest(ToBytes(Case.ManifestText));
		}
		if (Case.bWriteSignature)
		{
			// Signing the case's own text leaves the size, key or file under test as the one
			// reason to refuse.
			std::vector<uint8> Signature = Key.Sign(Case.ManifestText);
			// A delta of -1 gives 64 - 1 = 63 bytes and 1 gives 65, the extra one zero. The sum is
			// made in int32 so that the negative delta is a plain subtraction before the
			// conversion to size_t.
			Signature.resize(size_t(int32(Signature.size()) + Case.SignatureDelta), 0);
			Folder.WriteSignature(Signature);
		}
		FString Error;
		EXPECT_EQ(Folder.Verify(false, Error), Case.bValid) << Case.Name;
		// These refusals share one text, distinct from InvalidSignature, which stands for a
		// well-formed signature that does not match.
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.bValid ? FString() : FString(QuorvelSignatureMessages::MissingSignatureOrManifest))) << Case.Name;
	}
}

// S + L verifies on the curve exactly as S does, so only the range check tells them apart; a
// signature that can be changed without the key would let one package show two signatures.
TEST(QuorvelSignature, RefusesScalarAtOrAboveGroupOrder)
{
	const uint8 GroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
	const FQuorvelTestSigningKey& Key = FQuorvelTestSigningKey::Shared();
	const std::vector<uint8> Signature = Key.Sign(SampleManifest);
	ASSERT_EQ(Signature.size(), 64u);

	std::vector<uint8> PlusOrder = Signature;
	uint32 Carry = 0;
	// S is the second half of the signature, little-endian, so the addition starts at the lowest
	// byte and carries upwards. For example 0x20 + 0xed = 0x10d stores 0x0d and carries 1.
	for (size_t Index = 0; Index < 32; ++Index)
	{
		const uint32 Sum = uint32(PlusOrder[32 + Index]) + GroupOrder[Index] + Carry;
		PlusOrder[32 + Index] = uint8(Sum);
		Carry = Sum >> 8;
	}
	// A valid S is below L, and 2 * L still fits in 32 bytes; a carry left here would mean that
	// the stored sum is cut off.
	ASSERT_EQ(Carry, 0u);
	std::vector<uint8> OrderItself = Signature;
	// Puts the first value outside the allowed range in place of S and keeps the first half as
	// signed.
	std::copy(std::begin(GroupOrder), std::end(GroupOrder), OrderItself.begin() + 32);

	struct FCase
	{
		const char* Name;
		std::vector<uint8> Signature;
		bool bValid;
	};
	const FCase Cases[] = {
		{"S", Signature, true},
		{"S + L", PlusOrder, false},
		{"S = L", OrderItself, false},
	};
	for (const FCase& Case : Cases)
	{
		FSignedFolder Folder;
		Folder.Manifest.PublisherPublicKey = Key.PublicKeyBase64();
		Folder.WriteManifest(ToBytes(SampleManifest));
		Folder.WriteSignature(Case.Signature);
		FString Error;
		EXPECT_EQ(Folder.Verify(false, Error), Case.bValid) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.bValid ? FString() : FString(QuorvelSignatureMessages::InvalidSignature))) << Case.Name;
	}
}

TEST(QuorvelSignature, DecidesUnsignedPackagesBySetting)
{
	struct FCase
	{
		const char* Name;
		bool bSignatureFile;
		bool bAllowUnsigned;
		const TCHAR* Error;
	};
	// No case sets a publisher key. The setting decides only when there is no signature file
	// either; a signature without a key is refused under both settings.
	const FCase Cases[] = {
		{"unsigned, allowed", false, true, nullptr},
		{"unsigned, refused", false, false, QuorvelSignatureMessages::UnsignedDisabled},
		{"signature without key, allowed", true, true, QuorvelSignatureMessages::SignatureWithoutKey},
		{"signature without key, refused", true, false, QuorvelSignatureMessages::SignatureWithoutKey},
	};
	for (const FCase& Case : Cases)
	{
		FSignedFolder Folder;
		Folder.WriteManifest(ToBytes(SampleManifest));
		if (Case.bSignatureFile)
		{
			Folder.WriteSignature(FQuorvelTestSigningKey::Shared().Sign(SampleManifest));
		}
		// Filled beforehand to show that a successful check leaves the caller's text alone.
		FString Error = TEXT("earlier");
		EXPECT_EQ(Folder.Verify(Case.bAllowUnsigned, Error), Case.Error == nullptr) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error ? FString(Case.Error) : FString(TEXT("earlier")))) << Case.Name;

		// The same folder goes through the overload that reads the flag from the settings and must
		// give the same result and text. A new object keeps the change away from the shared
		// defaults.
		UQuorvelSettings* Settings = NewObject<UQuorvelSettings>(GetTransientPackage());
		Settings->bAllowUnsignedMods = Case.bAllowUnsigned;
		FString SettingsError = TEXT("earlier");
		EXPECT_EQ(QuorvelSignature::Verify(Folder.Dir.Path(), Folder.Manifest, *Settings, SettingsError), Case.Error == nullptr) << Case.Name;
		EXPECT_EQ(ToUtf8(SettingsError), ToUtf8(Error)) << Case.Name;
	}
}

// The package builder's signed runtime, extracted as preparation would, verifies with the key its
// manifest names and fails with any other.
TEST(QuorvelSignature, VerifiesARuntimeSignedByThePackageBuilder)
{
	const FQuorvelTestSigningKey OtherKey;
	const std::string ManifestText = "{\"publisherPublicKey\": \"" + FQuorvelTestSigningKey::Shared().PublicKeyBase64Utf8() + "\"}";
	struct FCase
	{
		const char* Name;
		// Null lets the builder use its default signer, which must be the shared key for the case
		// to verify.
		const FQuorvelTestSigningKey* Signer;
		bool bValid;
	};
	const FCase Cases[] = {
		{"shared key", nullptr, true},
		{"other key", &OtherKey, false},
	};
	for (const FCase& Case : Cases)
	{
		FScopedTempDir Dir;
		FQuorvelPackageBuilder Package;
		// Three files plus the signature give the four entries checked below, with the signature
		// last.
		Package.AddRuntime("manifest.json", ManifestText).AddRuntime("catalog.json", "{}").AddRuntime("content.pak", "pak").SignRuntime(Case.Signer);
		const FString Runtime = Dir / TEXT("runtime.zip");
		WriteBytes(Runtime, Package.BuildRuntime().Bytes);

		TArray<FQuorvelArchiveEntry> Entries;
		FString Error;
		ASSERT_TRUE(InspectModArchive(Runtime, 1 << 20, Entries, Error, EQuorvelArchiveLayout::Runtime)) << ToDisplay(Error);
		ASSERT_EQ(Entries.Num(), 4) << Case.Name;
		EXPECT_EQ(ToUtf8(Entries[3].Name), "signature.ed25519") << Case.Name;
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			// Entry names become paths below "out", which puts the manifest and signature where
			// VerifySignature looks for them.
			const FString Destination = Dir / TEXT("out") / *Entry.Name;
			ASSERT_TRUE(ExtractModArchiveEntry(Runtime, Entry, &Destination, Error)) << ToDisplay(Error);
		}

		FQuorvelManifest Manifest;
		// The shared key is expected in both cases, so the runtime signed with the other key must
		// fail although its signature is well-formed.
		Manifest.PublisherPublicKey = FQuorvelTestSigningKey::Shared().PublicKeyBase64();
		Error.Reset();
		EXPECT_EQ(QuorvelSignature::VerifySignature(Dir / TEXT("out"), Manifest, false, Error), Case.bValid) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.bValid ? FString() : FString(QuorvelSignatureMessages::InvalidSignature))) << Case.Name;
	}
}
