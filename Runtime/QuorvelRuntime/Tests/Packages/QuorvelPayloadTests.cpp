/*
 * Checks that a manifest's VerifyFiles accepts a folder only when the listed files have the listed
 * sizes and digests and stay within the byte limits. ManifestFor writes small files to a temporary
 * folder and returns a manifest that matches them, so a case starts from a passing state. The main
 * table then spoils the manifest or the disk, and the expected error text decides whether the call
 * should succeed. Further tests cover an empty list, the separate bound on the catalog, and a read
 * that fails during hashing.
 */
#include "QuorvelFiles.h"
#include "Common/QuorvelCommonMessages.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
	struct FPayloadFile
	{
		const char* Path;
		std::string Content;
	};

	// Writes each file into Dir and lists it in the manifest with its true size and digest.
	FQuorvelManifest ManifestFor(const FScopedTempDir& Dir, const std::vector<FPayloadFile>& Payloads)
	{
		FQuorvelManifest Manifest;
		for (const FPayloadFile& Payload : Payloads)
		{
			const FString Path = UTF8_TO_TCHAR(Payload.Path);
			const std::vector<uint8> Bytes = ToBytes(Payload.Content);
			std::filesystem::create_directories(std::filesystem::path(ToUtf8(Dir / *Path)).parent_path());
			WriteBytes(Dir / *Path, Bytes);
			Manifest.Files.Add({Path, QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size())), int64(Bytes.size())});
		}
		return Manifest;
	}

	FString PayloadError(const TCHAR* Prefix, const TCHAR* Path) { return FString(Prefix) + Path; }
}

TEST(QuorvelPayload, VerifiesFilesAgainstTheirListedSizesAndDigests)
{
	constexpr int64 Unlimited = std::numeric_limits<int64>::max();
	struct FCase
	{
		const char* Name;
		// Runs after the files and the manifest exist, so it can spoil one side while the other
		// keeps the true values.
		void (*Change)(FQuorvelManifest&, const FScopedTempDir&);
		int64 MaxBytes;
		FString Error;
	};
	// The three files hold 5, 5 and 7 bytes, 17 in total, so a limit of 17 passes and 16 does not.
	// In the crossing case the limit is 109 while the declared sizes reach 110; the file is also
	// gone, so a size mismatch instead of the limit error would show that it was opened first.
	// Unlimited added to the first 5 bytes does not fit in int64, which must count as exceeding
	// the limit.
	const FCase Cases[] = {
		{"all listed files match", [](FQuorvelManifest&, const FScopedTempDir&) {}, Unlimited, FString()},
		{"files the manifest does not list are ignored",
			[](FQuorvelManifest&, const FScopedTempDir& Dir) { WriteBytes(Dir / TEXT("extra.bin"), ToBytes("x")); }, Unlimited, FString()},
		{"digest listed in upper case", [](FQuorvelManifest& M, const FScopedTempDir&) { M.Files[1].Sha256 = M.Files[1].Sha256.ToUpper(); },
			Unlimited, FString()},
		{"sizes add up to exactly the limit", [](FQuorvelManifest&, const FScopedTempDir&) {}, 5 + 5 + 7, FString()},
		{"sizes pass the limit by one byte", [](FQuorvelManifest&, const FScopedTempDir&) {}, 5 + 5 + 7 - 1,
			QuorvelPayloadMessages::ExceedsLimits},
		{"limit is checked before the crossing file is opened",
			[](FQuorvelManifest& M, const FScopedTempDir& Dir) { std::filesystem::remove(ToUtf8(Dir / TEXT("maps/a.pak"))); M.Files[2].Size = 100; },
			5 + 5 + 99, QuorvelPayloadMessages::ExceedsLimits},
		{"declared sizes that overflow the total",
			[](FQuorvelManifest& M, const FScopedTempDir&) { M.Files[1].Size = Unlimited; }, Unlimited, QuorvelPayloadMessages::ExceedsLimits},
		{"negative declared size of a missing file",
			[](FQuorvelManifest& M, const FScopedTempDir& Dir) { std::filesystem::remove(ToUtf8(Dir / TEXT("catalog.json"))); M.Files[1].Size = -1; },
			Unlimited, PayloadError(QuorvelPayloadMessages::SizeMismatch, TEXT("catalog.json"))},
		{"file one byte shorter than listed",
			[](FQuorvelManifest&, const FScopedTempDir& Dir) { WriteBytes(Dir / TEXT("catalog.json"), ToBytes("{}\n")); }, Unlimited,
			PayloadError(QuorvelPayloadMessages::SizeMismatch, TEXT("catalog.json"))},
		{"missing file", [](FQuorvelManifest&, const FScopedTempDir& Dir) { std::filesystem::remove(ToUtf8(Dir / TEXT("maps/a.pak"))); },
			Unlimited, PayloadError(QuorvelPayloadMessages::SizeMismatch, TEXT("maps/a.pak"))},
		{"same size, other bytes", [](FQuorvelManifest&, const FScopedTempDir& Dir) { WriteBytes(Dir / TEXT("content.pak"), ToBytes("PAK02")); },
			Unlimited, PayloadError(QuorvelPayloadMessages::DigestMismatch, TEXT("content.pak"))},
		{"only the first of two wrong files is named",
			[](FQuorvelManifest&, const FScopedTempDir& Dir) {
				// Both files are wrong in different ways, so the error text shows that checking
				// stops at the first in list order.
				WriteBytes(Dir / TEXT("content.pak"), ToBytes("PAK02"));
				WriteBytes(Dir / TEXT("maps/a.pak"), ToBytes("short"));
			},
			Unlimited, PayloadError(QuorvelPayloadMessages::DigestMismatch, TEXT("content.pak"))},
	};
	for (const FCase& Case : Cases)
	{
		FScopedTempDir Dir;
		FQuorvelManifest Manifest = ManifestFor(Dir, {{"content.pak", "PAK01"}, {"catalog.json", "{}\r\n\n"}, {"maps/a.pak", "MAPPAK1"}});
		// Guards the order that the cases rely on when they change Files[1] and Files[2].
		ASSERT_EQ(Manifest.Files[2].Size, 7) << Case.Name;
		Case.Change(Manifest, Dir);
		FString Error;
		EXPECT_EQ(Manifest.VerifyFiles(Dir.Path(), Case.MaxBytes, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error)) << Case.Name;
	}
}

TEST(QuorvelPayload, AcceptsAnEmptyListForAnyFolder)
{
	FScopedTempDir Dir;
	FString Error;
	// The folder does not exist and the limit is zero, yet with nothing listed there is nothing to
	// open or add up.
	EXPECT_TRUE(FQuorvelManifest().VerifyFiles(Dir / TEXT("missing"), 0, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString()));
}

TEST(QuorvelPayload, BoundsTheCatalogAtEightMebibytes)
{
	constexpr int64 Limit = 8 * 1024 * 1024;
	struct FCase
	{
		const char* Name;
		const char* Path;
		int64 Declared;
		FString Error;
	};
	const FCase Cases[] = {
		{"at the bound", "catalog.json", Limit, FString()},
		{"one byte above", "catalog.json", Limit + 1, QuorvelPayloadMessages::ExceedsLimits},
		{"one byte above, other case", "Catalog.JSON", Limit + 1, QuorvelPayloadMessages::ExceedsLimits},
		{"another payload is not bounded", "content.pak", Limit + 1, FString()},
	};
	for (const FCase& Case : Cases)
	{
		FScopedTempDir Dir;
		// Writes as many blanks as declared, so size and digest agree and only the bound can
		// refuse the file.
		FQuorvelManifest Manifest = ManifestFor(Dir, {{Case.Path, std::string(size_t(Case.Declared), ' ')}});
		FString Error;
		EXPECT_EQ(Manifest.VerifyFiles(Dir.Path(), 1LL << 40, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error)) << Case.Name;
	}
}

TEST(QuorvelPayload, ReportsAReadFailureWithTheHashingText)
{
	FScopedTempDir Dir;
	FQuorvelManifest Manifest = ManifestFor(Dir, {{"content.pak", std::string(3 * 1024 * 1024, 'p')}});
	// The 3 MiB file still has its listed size, so the check gets as far as hashing, where the
	// read breaks after 1 MiB.
	FScopedReadDisturbance Disturbance(TEXT("content.pak"), FScopedReadDisturbance::EMode::FailAfterBytes, 1024 * 1024);
	FString Error;
	EXPECT_FALSE(Manifest.VerifyFiles(Dir.Path(), 1LL << 40, Error));
	// A read failure names the full path, unlike the mismatch errors above, which carry the path
	// as listed.
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelCommonMessages::PayloadRead + (Dir / TEXT("content.pak"))));
}
