/*
 * Tests how a mod package is unpacked, compared and verified into two on-disk caches, one for its
 * source and one for its cooked runtime. A typical test builds a package in a fresh cache scope,
 * may spoil it, prepares it and compares the result, the exact error text and the files left in
 * the caches. The source folder is named by the package digest, the runtime folder by the digest
 * of the inner "runtime.zip". Process flags such as GIsEditor change the outcome, so they are set
 * before preparing. The last test steers several threads through the preparation lock.
 */
#include "QuorvelVerifiedCache.h"

#include "HAL/FileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelFiles.h"
#include "Packages/QuorvelPreparationLock.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSignature.h"
#include "QuorvelTestSigning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace
{
	using namespace QuorvelVerifiedCacheMessages;

	const int64 PayloadLimit = 64 * 1024 * 1024;

	std::string Str(const TCHAR* Text)
	{
		return ToUtf8(FString(Text));
	}

	// A failed read is recorded as a test failure, yet the function still returns, so the
	// comparison in the caller may fail as well.
	std::string Sha(const FString& Path)
	{
		FString Digest;
		FString Error;
		EXPECT_TRUE(QuorvelFiles::Sha256File(Path, Digest, Error)) << ToUtf8(Error);
		return ToUtf8(Digest);
	}

	// Shared entry into PrepareModPackage with a fixed limit and override policy. Unsigned
	// packages are refused unless a caller asks otherwise.
	FQuorvelPreparedPackage Prepare(const FString& Path, const FQuorvelManifest& Manifest, bool bAllowUnsigned = false)
	{
		return PrepareModPackage(Path, Manifest, PayloadLimit, bAllowUnsigned, FQuorvelManifestFixture::OverridePolicy());
	}

	// Lists the nine files that a signed runtime leaves in its cache folder, which carries the
	// digest of the runtime archive. The result is sorted because the callers compare it element
	// by element with another list.
	std::vector<std::string> SignedRuntimeFiles(const std::string& RuntimeDigest)
	{
		const std::string Dir = "Quorvel/VerifiedCache/" + RuntimeDigest + "/";
		std::vector<std::string> Files = {Dir + "Translations/de-DE.json", Dir + "Translations/fr.json", Dir + "catalog.json", Dir + "content.pak",
			Dir + "cover.png", Dir + "manifest.json", Dir + FQuorvelManifestFixture::MapPak(), Dir + "override.pak", Dir + "signature.ed25519"};
		std::sort(Files.begin(), Files.end());
		return Files;
	}

	std::vector<std::string> Joined(std::vector<std::string> A, const std::vector<std::string>& B)
	{
		A.insert(A.end(), B.begin(), B.end());
		std::sort(A.begin(), A.end());
		return A;
	}

	// Index of an entry of the package built by FQuorvelCachePackage: "project.json" first, then the
	// sources in order, then "runtime.zip".
	size_t SourceIndex(const FQuorvelCachePackage& Package, const std::string& Name)
	{
		for (size_t Index = 0; Index < Package.Sources.size(); ++Index)
		{
			if (Package.Sources[Index].first == Name)
			{
				return Index + 1;
			}
		}
		// Index 0 keeps the callers' array access in range after the failure is recorded, though
		// it points at "project.json".
		ADD_FAILURE() << "no source entry " << Name;
		return 0;
	}
}

TEST(VerifiedCache, PreparesSignedPackageIntoBothCaches)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);

	const FQuorvelPreparedPackage Prepared = Prepare(Path, Package.DiscoveryManifest());
	ASSERT_TRUE(Prepared.bOk) << ToUtf8(Prepared.Error);
	EXPECT_TRUE(Prepared.bHasRuntime);
	EXPECT_EQ(Prepared.Error, TEXT(""));
	EXPECT_EQ(Prepared.Manifest.FormatVersion, 11);
	// The prepared manifest is the one from the runtime, so its digest is that of the runtime
	// manifest text and not of the project metadata.
	EXPECT_EQ(ToUtf8(Prepared.Manifest.ManifestSha256), FQuorvelManifestFixture::Sha256Hex(Package.RuntimeManifestText()));
	const std::string Digest = Sha(Path);
	EXPECT_EQ(ToUtf8(Prepared.ArchiveSha256), Digest);
	EXPECT_EQ(ToUtf8(Prepared.SourceCache.SourceRevision), Package.SourceRevision());
	EXPECT_EQ(Prepared.SourceCache.Files.Num(), 6);
	// The digest of the whole package names the source folder, so changed package bytes lead to
	// another folder.
	EXPECT_EQ(Prepared.SourceCache.Dir, FPaths::Combine(QuorvelVerifiedCache::SourceCacheRoot(), FString(UTF8_TO_TCHAR(Digest.c_str()))));
	EXPECT_EQ(Prepared.RuntimeArchivePath, Prepared.SourceCache.Dir / TEXT("runtime.zip"));
	const std::string RuntimeDigest = Sha(Prepared.RuntimeArchivePath);
	EXPECT_EQ(ToUtf8(Prepared.VerifiedCache.ArchiveSha256), RuntimeDigest);
	EXPECT_EQ(ReadBytes(Prepared.VerifiedCache.Dir / TEXT("content.pak")), ToBytes(FQuorvelCachePackage::PayloadBytes("content.pak")));

	// Authored assets of a cooked package are digested, never unpacked.
	const std::string SourceDir = "Quorvel/VerifiedSourceCache/" + Digest + "/";
	const std::vector<std::string> SourceFiles = {SourceDir + "Cooked/manifest.json", SourceDir + "Translations/de-DE.json",
		SourceDir + "Translations/fr.json", SourceDir + "project.json", SourceDir + "runtime.zip"};
	// Compares the complete content of both caches, so an unpacked asset or a left-over file fails
	// the test as much as an absent one.
	EXPECT_EQ(Scope.CacheFiles(), Joined(SourceFiles, SignedRuntimeFiles(RuntimeDigest)));
}

TEST(VerifiedCache, SecondPreparationRewritesOnlyWhatItMust)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);
	const FQuorvelManifest Manifest = Package.DiscoveryManifest();
	const FQuorvelPreparedPackage First = Prepare(Path, Manifest);
	ASSERT_TRUE(First.bOk) << ToUtf8(First.Error);
	const std::string SourceDir = "Quorvel/VerifiedSourceCache/" + ToUtf8(First.ArchiveSha256) + "/";
	const std::string RuntimeDir = "Quorvel/VerifiedCache/" + ToUtf8(First.VerifiedCache.ArchiveSha256) + "/";
	const FString Saved = FPaths::ProjectSavedDir();

	{
		// The recorder lives in its own block, started after the first preparation, so it sees the
		// second one's writes alone.
		FScopedWriteRecorder Recorder;
		const FQuorvelPreparedPackage Second = Prepare(Path, Manifest);
		ASSERT_TRUE(Second.bOk) << ToUtf8(Second.Error);
		EXPECT_EQ(Second.VerifiedCache.Dir, First.VerifiedCache.Dir);
		// The unchanged "runtime.zip" stays as it is: loading reads it without the preparation lock.
		const std::vector<std::string> Expected = {RuntimeDir + "manifest.json", RuntimeDir + "signature.ed25519", SourceDir + "Cooked/manifest.json"};
		// The manifests and the signature are written again although nothing changed, while the
		// payloads are left alone.
		EXPECT_EQ(Recorder.Written(Saved), Expected);
	}

	// A payload changed on disk fails the reuse test: the runtime is unpacked again and verifies.
	WriteBytes(First.VerifiedCache.Dir / TEXT("content.pak"), ToBytes("tampered"));
	// A source file whose CRC-32 no longer matches is unpacked again too.
	WriteBytes(First.SourceCache.Dir / TEXT("Translations/fr.json"), ToBytes(std::string(FQuorvelCachePackage::PayloadBytes("Translations/fr.json").size(), 'x')));
	{
		// The damage above is done before this recorder starts and so is not counted. The altered
		// "fr.json" keeps its length, so a size check could not reveal it.
		FScopedWriteRecorder Recorder;
		const FQuorvelPreparedPackage Third = Prepare(Path, Manifest);
		ASSERT_TRUE(Third.bOk) << ToUtf8(Third.Error);
		// One bad payload causes all nine runtime files to be written again. On the source side
		// the damaged file alone is replaced, next to the cooked manifest, which is rewritten
		// anyway.
		std::vector<std::string> Runtime = SignedRuntimeFiles(ToUtf8(First.VerifiedCache.ArchiveSha256));
		EXPECT_EQ(Recorder.Written(Saved),
			Joined(Runtime, {SourceDir + "Cooked/manifest.json", SourceDir + "Translations/fr.json"}));
		EXPECT_EQ(ReadBytes(First.VerifiedCache.Dir / TEXT("content.pak")), ToBytes(FQuorvelCachePackage::PayloadBytes("content.pak")));
	}
}

TEST(VerifiedCache, SourceOnlyPackageFollowsTheSignatureRuleInGameProcesses)
{
	struct FCase
	{
		const char* Name;
		bool bEditor;
		bool bPlayInEditor;
		bool bAllowUnsigned;
		std::string Expected;
	};
	// Both editor cases pass with unsigned packages switched off; in a game the same package
	// depends on that flag.
	const FCase Cases[] = {
		{"editor workspace", true, false, false, ""},
		{"play in editor", true, true, false, ""},
		{"game, unsigned allowed", false, false, true, ""},
		{"game, unsigned refused", false, false, false, Str(QuorvelSignatureMessages::UnsignedDisabled)},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		GIsEditor = Case.bEditor;
		GIsPlayInEditorWorld = Case.bPlayInEditor;
		FQuorvelCachePackage Package;
		Package.bWithRuntime = false;
		const FString Path = Scope.PackagePath();
		Package.Write(Path);
		const FQuorvelManifest Manifest = Package.DiscoveryManifest();

		const FQuorvelPreparedPackage Prepared = Prepare(Path, Manifest, Case.bAllowUnsigned);
		EXPECT_EQ(ToUtf8(Prepared.Error), Case.Expected) << Case.Name;
		EXPECT_EQ(Prepared.bOk, Case.Expected.empty()) << Case.Name;
		EXPECT_FALSE(Prepared.bHasRuntime) << Case.Name;
		if (!Case.Expected.empty())
		{
			EXPECT_TRUE(Scope.CacheFiles().empty()) << Case.Name;
			continue;
		}
		// Without a runtime the authored assets are unpacked, and the manifest stays the discovered one.
		EXPECT_EQ(Prepared.Manifest.ManifestSha256, Manifest.ManifestSha256) << Case.Name;
		EXPECT_TRUE(Prepared.RuntimeArchivePath.IsEmpty()) << Case.Name;
		EXPECT_EQ(ReadBytes(Prepared.SourceCache.Dir / TEXT("Content/Weapons/BP_Rifle.uasset")), ToBytes("rifle asset bytes")) << Case.Name;
		EXPECT_EQ(ReadBytes(Prepared.SourceCache.Dir / TEXT("Overrides/Game/Props/Crate.uasset")), ToBytes("crate override bytes")) << Case.Name;
		EXPECT_EQ(ToUtf8(Prepared.SourceCache.SourceRevision), Package.SourceRevision()) << Case.Name;
		// With no runtime to unpack, even the root of the verified cache must not be created.
		EXPECT_FALSE(IFileManager::Get().DirectoryExists(*QuorvelVerifiedCache::VerifiedCacheRoot())) << Case.Name;
	}
}

TEST(VerifiedCache, OlderRuntimeIsPreparedFromSourceAndVerifiedInGameProcesses)
{
	const FQuorvelTestSigningKey OtherKey;
	struct FCase
	{
		const char* Name;
		bool bEditor;
		bool bSigned;
		bool bAllowUnsigned;
		bool bWrongSignature;
		std::string Expected;
	};
	// Allowing unsigned packages does not excuse a bad signature: the second case has the flag set
	// and is still refused. In the editor the same foreign signature does not matter, as the
	// package is loaded from its source.
	const FCase Cases[] = {
		{"game, signed", false, true, false, false, ""},
		{"game, signature of another key", false, true, true, true, Str(QuorvelSignatureMessages::InvalidSignature)},
		{"game, unsigned refused", false, false, false, false, Str(QuorvelSignatureMessages::UnsignedDisabled)},
		{"game, unsigned allowed", false, false, true, false, ""},
		{"editor, signature of another key", true, true, false, true, ""},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		GIsEditor = Case.bEditor;
		FQuorvelCachePackage Package;
		// The runtime gets format 7, older than the 11 a cooked package has above, which makes the
		// preparation fall back to the source.
		Package.AsRuntimeFormat(7);
		Package.bSigned = Case.bSigned;
		Package.SigningKey = Case.bWrongSignature ? &OtherKey : nullptr;
		const FString Path = Scope.PackagePath();
		Package.Write(Path);
		const FQuorvelPreparedPackage Prepared = Prepare(Path, Package.DiscoveryManifest(), Case.bAllowUnsigned);
		EXPECT_EQ(ToUtf8(Prepared.Error), Case.Expected) << Case.Name;
		EXPECT_EQ(Prepared.bOk, Case.Expected.empty()) << Case.Name;
		// The package does contain a runtime, but one this old is reported as none, and no
		// verified cache folder is set.
		EXPECT_FALSE(Prepared.bHasRuntime) << Case.Name;
		EXPECT_EQ(Prepared.VerifiedCache.Dir, TEXT("")) << Case.Name;
		if (Case.Expected.empty())
		{
			// Format 5 comes from the source metadata; neither the runtime's 7 nor the usual 11
			// may appear.
			EXPECT_EQ(Prepared.Manifest.FormatVersion, 5) << Case.Name;
			// Loaded from source, so its authored assets are unpacked like those of a package without runtime.
			EXPECT_EQ(ReadBytes(Prepared.SourceCache.Dir / TEXT("Content/Weapons/BP_Rifle.uasset")), ToBytes("rifle asset bytes")) << Case.Name;
			EXPECT_EQ(ReadBytes(Prepared.SourceCache.Dir / TEXT("Overrides/Game/Props/Crate.uasset")), ToBytes("crate override bytes")) << Case.Name;
		}
		else
		{
			EXPECT_TRUE(Scope.CacheFiles().empty()) << Case.Name;
		}
	}
}

TEST(VerifiedCache, RefusesCookedRuntimeThatDisagreesWithItsSource)
{
	struct FCase
	{
		const char* Name;
		// Changes the package before both the file and the discovery manifest are made from it, so
		// the two agree and the refusal comes from the later checks between runtime and source.
		std::function<void(FQuorvelCachePackage&)> Edit;
		std::string Expected;
		bool bAllowUnsigned = false;
	};
	// In the second case the order counts: the override first freezes the revision of the unedited
	// source, then the asset changes, so the runtime names a revision that no longer fits.
	// Reversed, the two would agree and the package would pass.
	const FCase Cases[] = {
		{"revision of an earlier edit", [](FQuorvelCachePackage& P) { P.SourceRevisionOverride = std::string(64, 'e'); }, Str(SourceChangedSinceCook)},
		{"source edited after cook", [](FQuorvelCachePackage& P) { P.SourceRevisionOverride = P.SourceRevision(); P.SetSource("Content/Weapons/BP_Rifle.uasset", "edited"); },
			Str(SourceChangedSinceCook)},
		{"other author", [](FQuorvelCachePackage& P) { P.Runtime.Set("authorName", Quoted("Someone Else")); }, Str(IdentitiesDiffer)},
		{"other game versions", [](FQuorvelCachePackage& P) { P.Runtime.Set("supportedGameVersions", "[\"1.1-beta\", \"1.0.0\"]"); }, Str(IdentitiesDiffer)},
		{"optional dependency differs", [](FQuorvelCachePackage& P) {
			 P.Project.Set("dependencies", R"([{"id": "mod.shared-lib", "version": "^1.0.0", "optional": true}, {"id": "mod.extra-maps", "version": ">=2.0.0 <3.0.0", "optional": true}])");
		 }, Str(IdentitiesDiffer)},
		{"translation culture differs", [](FQuorvelCachePackage& P) {
			 P.Project.Set("localizationPatches", R"([{"culture": "fr", "payloadPath": "Translations/fr.json"}, {"culture": "it", "payloadPath": "Translations/it.json"}])");
			 // The new translation file is added as well, so that the differing declaration and
			 // not an absent file is what gets reported.
			 P.SetSource("Translations/it.json", "{}");
		 }, Str(TranslationDeclarationsDiffer)},
		{"translation byte changed in the source", [](FQuorvelCachePackage& P) { P.SetSource("Translations/fr.json", "{\"formatVersion\":2}"); },
			Str(TranslationBytesDiffer)},
		{"payload differs from its listed digest", [](FQuorvelCachePackage& P) { P.RuntimePayloads["content.pak"] = "other content"; },
			"QV1103: payload size mismatch: content.pak"},
		{"unsigned runtime", [](FQuorvelCachePackage& P) { P.bSigned = false; }, Str(QuorvelSignatureMessages::UnsignedDisabled)},
		{"unsigned runtime, unsigned allowed", [](FQuorvelCachePackage& P) { P.bSigned = false; }, "", true},
		// Nothing the signature and the payload list leave uncovered may reach the verified cache.
		{"unlisted source.zip in the runtime", [](FQuorvelCachePackage& P) { P.RuntimeExtras.emplace_back("source.zip", "PK smuggled"); },
			Str(QuorvelArchiveMessages::ForbiddenPath) + "source.zip"},
		{"unlisted cover in the runtime", [](FQuorvelCachePackage& P) {
			 P.Runtime.RemovePayload("cover.png");
			 // First removed from the payload list, then put back as a plain extra file, so the
			 // archive holds a cover that the manifest does not mention.
			 P.RuntimeExtras.emplace_back("cover.png", "unlisted cover");
		 }, Str(QuorvelArchiveMessages::ForbiddenPath) + "cover.png"},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		FQuorvelCachePackage Package;
		Case.Edit(Package);
		const FString Path = Scope.PackagePath();
		Package.Write(Path);
		const FQuorvelPreparedPackage Prepared = Prepare(Path, Package.DiscoveryManifest(), Case.bAllowUnsigned);
		EXPECT_EQ(ToUtf8(Prepared.Error), Case.Expected) << Case.Name;
		EXPECT_EQ(Prepared.bOk, Case.Expected.empty()) << Case.Name;
		if (!Case.Expected.empty())
		{
			// A refusal must leave both caches empty, including the source files that a successful
			// run would have unpacked.
			EXPECT_EQ(Scope.CacheFiles(), std::vector<std::string>()) << Case.Name;
		}
	}
}

TEST(VerifiedCache, RefusesMetadataChangedSinceDiscovery)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);
	// This package is never written to disk; it only supplies a manifest with the older name, as
	// if found by an earlier scan.
	FQuorvelCachePackage Discovered;
	Discovered.Project.Set("name", Quoted("Arena Tweaks Old"));
	const FQuorvelPreparedPackage Prepared = Prepare(Path, Discovered.DiscoveryManifest());
	EXPECT_EQ(Prepared.Error, SourceMetadataChanged);
	EXPECT_FALSE(Prepared.bOk);

	// The verified cache holds its manifest against the runtime manifest read just before.
	FQuorvelManifest Runtime = Prepare(Path, Package.DiscoveryManifest()).Manifest;
	ASSERT_EQ(Runtime.FormatVersion, 11);
	const FString RuntimeZip = Scope.Root() / TEXT("runtime.zip");
	// The same runtime as a separate archive. The cache folder follows the archive digest, so it
	// leads to the folder that the preparation above has already filled.
	WriteBytes(RuntimeZip, Package.BuildRuntime().Bytes);
	// Only this digest is altered; archive, signature and payloads stay intact, so a failure must
	// come from the manifest comparison.
	Runtime.ManifestSha256 = FString::ChrN(64, TEXT('0'));
	const FQuorvelCacheEntry Cache = PrepareVerifiedCache(RuntimeZip, Runtime, PayloadLimit, false);
	EXPECT_EQ(Cache.Error, MetadataChanged);
	EXPECT_FALSE(Cache.bOk);
	// The folder existed before this failure, so it stays for the next preparation.
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Cache.Dir / TEXT("content.pak"))));
}

TEST(VerifiedCache, ReportsCacheFoldersThatCannotBeCreated)
{
	struct FCase
	{
		const char* Name;
		// Path below the scope root where a plain file is put, which keeps a folder of that name
		// from being created.
		const TCHAR* Blocked;
		bool bSourceFolderInMessage;
		std::string Expected;
	};
	const FCase Cases[] = {
		{"source cache", TEXT("Saved/Quorvel/VerifiedSourceCache"), true, Str(CannotCreateSourceCacheDir)},
		{"runtime cache", TEXT("Saved/Quorvel/VerifiedCache"), false, Str(QuorvelArchiveMessages::CannotCreateStaging)},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		FQuorvelCachePackage Package;
		const FString Path = Scope.PackagePath();
		Package.Write(Path);
		// Creates the parent folder only, since the blocked name itself must be free for the file.
		IFileManager::Get().MakeDirectory(*(Scope.Root() / TEXT("Saved/Quorvel")), true);
		WriteBytes(Scope.Root() / Case.Blocked, ToBytes("a file where a folder belongs"));

		const FQuorvelPreparedPackage Prepared = Prepare(Path, Package.DiscoveryManifest());
		std::string Expected = Case.Expected;
		if (Case.bSourceFolderInMessage)
		{
			// The folder name depends on the digest of the package just written, so it cannot be
			// part of the table.
			Expected += ToUtf8(QuorvelVerifiedCache::SourceCacheRoot() / FString(UTF8_TO_TCHAR(Sha(Path).c_str())));
		}
		EXPECT_EQ(ToUtf8(Prepared.Error), Expected) << Case.Name;
		EXPECT_FALSE(Prepared.bOk) << Case.Name;
	}
}

TEST(VerifiedCache, RefusesHostilePackagesAndLeavesNothingBehind)
{
	using FEdit = std::function<void(FQuorvelCachePackage&)>;
	using FCorrupt = std::function<void(const FQuorvelCachePackage&, FQuorvelZipImage&)>;
	// Damage can be done in three places: Edit alters the contents before the archive is built,
	// CorruptRuntime is handed to the build to patch the inner runtime image, and CorruptPackage
	// patches the finished package image. A case leaves the ones it does not need empty.
	struct FCase
	{
		const char* Name;
		FEdit Edit;
		FCorrupt CorruptPackage;
		std::function<void(FQuorvelZipImage&)> CorruptRuntime;
		std::string Expected;
	};
	const std::string Forbidden = Str(QuorvelArchiveMessages::ForbiddenPath);
	// The inner lambda takes its own copy of the name, because it is called long after the
	// parameter is gone.
	auto AddSource = [](std::string Name) { return [Name](FQuorvelCachePackage& P) { P.SetSource(Name, "hostile"); }; };
	const std::string Rifle = "Content/Weapons/BP_Rifle.uasset";
	const std::string Fr = "Translations/fr.json";
	// The explicit length 23 in the zero byte case counts 8 + 3 + 1 + 4 + 7 characters; without it
	// the string would end after "Content/Bad". A name with control characters is not repeated in
	// the error text, unlike the forbidden paths.
	const FCase Cases[] = {
		{"parent folder", AddSource("Content/../Outside.uasset"), {}, {}, Forbidden + "Content/../Outside.uasset"},
		{"absolute name", AddSource("/Content/Outside.uasset"), {}, {}, Forbidden + "/Content/Outside.uasset"},
		{"drive letter", AddSource("C:/Content/Outside.uasset"), {}, {}, Forbidden + "C:/Content/Outside.uasset"},
		{"backslash", AddSource("Content\\Outside.uasset"), {}, {}, Forbidden + "Content\\Outside.uasset"},
		{"device name", AddSource("Content/CON.uasset"), {}, {}, Forbidden + "Content/CON.uasset"},
		{"device name as folder", AddSource("Content/lpt1/Mesh.uasset"), {}, {}, Forbidden + "Content/lpt1/Mesh.uasset"},
		{"device name in the runtime", [](FQuorvelCachePackage& P) { P.RuntimeExtras.emplace_back("NUL", "x"); }, {}, {}, Forbidden + "NUL"},
		{"control character", AddSource("Content/Bad\x01Name.uasset"), {}, {}, Str(QuorvelArchiveMessages::NameNotAscii)},
		{"zero byte", AddSource(std::string("Content/Bad\0Name.uasset", 23)), {}, {}, Str(QuorvelArchiveMessages::NameNotAscii)},
		{"control character in a UTF-8 name", AddSource("Content/\xC3\xA9\x1F.uasset"), {}, {}, Str(QuorvelArchiveMessages::NameNotAscii)},
		{"control character in the runtime", [](FQuorvelCachePackage& P) { P.RuntimeExtras.emplace_back("cover\x7F.png", "x"); }, {}, {},
			Str(QuorvelArchiveMessages::NameNotAscii)},
		{"duplicate name", [](FQuorvelCachePackage& P) { P.Sources.emplace_back("Content/Weapons/BP_Rifle.uasset", "again"); }, {}, {},
			Forbidden + "Content/Weapons/BP_Rifle.uasset"},
		{"case-colliding name", AddSource("content/weapons/bp_rifle.uasset"), {}, {}, Forbidden + "content/weapons/bp_rifle.uasset"},
		// Offsets that count from another start point at something that is no directory entry.
		{"prefixed archive", {}, [](const FQuorvelCachePackage&, FQuorvelZipImage& Image) { Image.Bytes.insert(Image.Bytes.begin(), 16, 0); }, {},
			Str(QuorvelArchiveMessages::MalformedEntry)},
		{"appended bytes", {}, [](const FQuorvelCachePackage&, FQuorvelZipImage& Image) { Image.Bytes.push_back(0); }, {},
			Str(QuorvelArchiveMessages::EndRecordMissing)},
		{"appended archive", {}, [](const FQuorvelCachePackage&, FQuorvelZipImage& Image) {
			 // The end record now found last belongs to the second archive. Its offsets count from
			 // that archive's own start, so read from the start of the file they land inside the
			 // first one.
			 const std::vector<uint8> Second = FQuorvelZipBuilder().Add("project.json", "{}").Build().Bytes;
			 Image.Bytes.insert(Image.Bytes.end(), Second.begin(), Second.end());
		 }, {}, Str(QuorvelArchiveMessages::MalformedEntry)},
		{"end record not at the end", {}, [](const FQuorvelCachePackage&, FQuorvelZipImage& Image) {
			 // The record promises 4 bytes of comment but 5 follow, so it does not reach the end
			 // of the file exactly.
			 Image.PutU16(Image.EndRecordOffset + FQuorvelZipImage::EndCommentLength, 4);
			 Image.Bytes.insert(Image.Bytes.end(), {'a', 'b', 'c', 'd', 'e'});
		 }, {}, Str(QuorvelArchiveMessages::EndRecordMissing)},
		{"local method disagrees", {}, [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 // Method 0 means stored. Only the local header changes, so it contradicts the central
			 // directory.
			 Image.PutU16(Image.Entries[SourceIndex(P, Fr)].LocalHeaderOffset + FQuorvelZipImage::LocalMethod, 0);
		 }, {}, Str(QuorvelArchiveMessages::LocalHeaderMismatch)},
		{"local name disagrees", {}, [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 Image.Bytes[Image.Entries[SourceIndex(P, Rifle)].LocalHeaderOffset + FQuorvelZipImage::LocalName] = 'X';
		 }, {}, Str(QuorvelArchiveMessages::LocalNameMismatch)},
		{"compression bomb", AddSource("Content/Bomb.uasset"), [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 // The entry holds the 7 bytes of "hostile" but claims 0x10000000, that is 256 MiB,
			 // four times PayloadLimit.
			 Image.PutU32(Image.Entries[SourceIndex(P, "Content/Bomb.uasset")].CentralHeaderOffset + FQuorvelZipImage::CentralUncompressedSize, 0x10000000);
		 }, {}, Str(QuorvelArchiveMessages::InvalidSize)},
		{"inflates past its size", {}, [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 // Claims 4 bytes for a text that is longer, which shows up as a corrupt entry once it
			 // is unpacked.
			 Image.PutU32(Image.Entries[SourceIndex(P, Fr)].CentralHeaderOffset + FQuorvelZipImage::CentralUncompressedSize, 4);
		 }, {}, Str(QuorvelArchiveMessages::EntryCorrupt) + Fr},
		{"truncated entry", {}, [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 // The length of the whole archive, counted from where the entry's data begins, is
			 // bound to run past the end.
			 Image.PutU32(Image.Entries[SourceIndex(P, Rifle)].CentralHeaderOffset + FQuorvelZipImage::CentralCompressedSize,
				 static_cast<uint32>(Image.Bytes.size()));
		 }, {}, Str(QuorvelArchiveMessages::TruncatedEntry)},
		{"CRC mismatch", {}, [&](const FQuorvelCachePackage& P, FQuorvelZipImage& Image) {
			 const uint64 At = Image.Entries[SourceIndex(P, Rifle)].CentralHeaderOffset + FQuorvelZipImage::CentralCrc;
			 // Flipping one bit guarantees a wrong checksum whatever the true value is, while the
			 // data stays good.
			 Image.Bytes[At] ^= 1;
		 }, {}, Str(QuorvelArchiveMessages::EntryCorrupt) + Rifle},
		{"CRC mismatch in the runtime", {}, {}, [](FQuorvelZipImage& Runtime) {
			 Runtime.Bytes[Runtime.Entries[3].CentralHeaderOffset + FQuorvelZipImage::CentralCrc] ^= 1;
		 }, Str(QuorvelArchiveMessages::EntryCorrupt) + "catalog.json"},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		FQuorvelCachePackage Package;
		if (Case.Edit)
		{
			Case.Edit(Package);
		}
		FQuorvelZipImage Image = Package.Build(Case.CorruptRuntime);
		if (Case.CorruptPackage)
		{
			// Must follow the build, since the patches use the offsets recorded in the finished
			// image.
			Case.CorruptPackage(Package, Image);
		}
		const FString Path = Scope.PackagePath();
		WriteBytes(Path, Image.Bytes);

		// The discovery manifest comes from the same edited package, so a metadata difference
		// cannot hide the error under test.
		const FQuorvelPreparedPackage Prepared = Prepare(Path, Package.DiscoveryManifest());
		EXPECT_EQ(ToUtf8(Prepared.Error), Case.Expected) << Case.Name;
		EXPECT_FALSE(Prepared.bOk) << Case.Name;
		EXPECT_EQ(Scope.CacheFiles(), std::vector<std::string>()) << Case.Name;
	}
}

TEST(VerifiedCache, SourceRevisionOrdersUtf8NamesByByte)
{
	const FString A = FString::ChrN(64, TEXT('a'));
	auto Entry = [](const TCHAR* Name) {
		FQuorvelArchiveEntry Result;
		Result.Name = Name;
		return Result;
	};
	struct FCase
	{
		const char* Name;
		TArray<FQuorvelArchiveEntry> Entries;
		// One line per entry: name, colon, digest and line feed. The revision is the SHA-256 of
		// this text.
		std::string ExpectedText;
	};
	const std::string Da = std::string(64, 'd');
	// In bytes "W" (0x57) sorts before "_" (0x5F), whereas an order that lowers the case first
	// would compare "w" (0x77) and put the underscore in front. In the last case the names differ
	// from the bytes 0xC3, 0xEF and 0xF0 on, in that order, while in UTF-16 the surrogate 0xD83D
	// would come before 0xFF21.
	const FCase Cases[] = {
		{"underscore after capitals", {Entry(TEXT("Content/__Quorvel/DA_SlotPatch.uasset")), Entry(TEXT("Content/Weapons/BP_Rifle.uasset"))},
			"Content/Weapons/BP_Rifle.uasset:" + Da + "\nContent/__Quorvel/DA_SlotPatch.uasset:" + Da + "\n"},
		{"same in package order", {Entry(TEXT("Content/Weapons/BP_Rifle.uasset")), Entry(TEXT("Content/__Quorvel/DA_SlotPatch.uasset"))},
			"Content/Weapons/BP_Rifle.uasset:" + Da + "\nContent/__Quorvel/DA_SlotPatch.uasset:" + Da + "\n"},
		{"prefix first, runtime left out", {Entry(TEXT("cover.png.bak")), Entry(TEXT("runtime.zip")), Entry(TEXT("cover.png"))},
			"cover.png:" + Da + "\ncover.png.bak:" + Da + "\n"},
		// UTF-16 order would put the supplementary character (a surrogate pair) before U+FF21.
		{"bytes, not code units", {Entry(TEXT("Content/\U0001F600.uasset")), Entry(TEXT("Content/\uFF21.uasset")), Entry(TEXT("Content/\u00E9.uasset"))},
			"Content/\xC3\xA9.uasset:" + Da + "\nContent/\xEF\xBC\xA1.uasset:" + Da + "\nContent/\xF0\x9F\x98\x80.uasset:" + Da + "\n"},
	};
	for (const FCase& Case : Cases)
	{
		TMap<FString, FString> Digests;
		for (const FQuorvelArchiveEntry& Item : Case.Entries)
		{
			Digests.Add(Item.Name, FString::ChrN(64, TEXT('d')));
		}
		FString Error;
		FString Revision;
		EXPECT_TRUE(ComputeSourceRevision(Case.Entries, Digests, FString(), Error, &Revision)) << Case.Name;
		EXPECT_EQ(ToUtf8(Revision), FQuorvelManifestFixture::Sha256Hex(Case.ExpectedText)) << Case.Name;
		// The expected value is compared ignoring case; another one fails but still yields the revision.
		EXPECT_TRUE(ComputeSourceRevision(Case.Entries, Digests, Revision.ToUpper(), Error)) << Case.Name;
		FString Other;
		EXPECT_FALSE(ComputeSourceRevision(Case.Entries, Digests, A, Error, &Other)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(SourceChangedForShipping))) << Case.Name;
		EXPECT_EQ(Other, Revision) << Case.Name;
	}

	TMap<FString, FString> Partial;
	Partial.Add(TEXT("project.json"), A);
	FString Error;
	// The expected revision is empty here too, so the refusal is due to "cover.png" having no
	// digest, and the text names that entry.
	EXPECT_FALSE(ComputeSourceRevision({Entry(TEXT("project.json")), Entry(TEXT("cover.png"))}, Partial, FString(), Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(FString(MissingSourceDigest) + TEXT("cover.png"))));
}

TEST(VerifiedCache, CookedRuntimeCheckNeedsARuntime)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	Package.bWithRuntime = false;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);
	// The source cache step accepts a package without a runtime; the lack shows up in the check
	// that follows.
	const FQuorvelCacheEntry Source = PrepareVerifiedSourceCache(Path, PayloadLimit);
	ASSERT_TRUE(Source.bOk) << ToUtf8(Source.Error);
	EXPECT_EQ(ToUtf8(Source.SourceRevision), Package.SourceRevision());

	FQuorvelManifest Runtime;
	FString RuntimePath;
	FString Error;
	const FQuorvelManifest SourceManifest = Package.DiscoveryManifest();
	const TArray<FString> Allowed = FQuorvelManifestFixture::OverridePolicy();
	EXPECT_FALSE(CheckCookedRuntime({Path, Source, Source.Files, SourceManifest, Allowed, PayloadLimit}, Runtime, RuntimePath, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(NoCookedRuntime)));
}

TEST(VerifiedCache, PreparesNetworkArchives)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* FileName;
		std::function<void(FQuorvelCachePackage&)> Edit;
		bool bEditor;
		bool bLink;
		std::string Expected;
	};
	// A session package needs a current runtime: format 8 counts as none, and being in the editor
	// does not help, unlike in the preparations above. In a game the source-only package fails the
	// signature rule first. The extension is compared with case.
	const FCase Cases[] = {
		{"signed session package", TEXT("Mod.umod"), {}, false, false, ""},
		{"upper-case extension", TEXT("Mod.UMOD"), {}, false, false, Str(InvalidSessionExtension)},
		{"link to a package", TEXT("Mod.umod"), {}, false, true, Str(SessionNotRegularFile)},
		{"unsigned", TEXT("Mod.umod"), [](FQuorvelCachePackage& P) { P.bSigned = false; }, false, false, Str(QuorvelSignatureMessages::UnsignedDisabled)},
		{"format 8 runtime", TEXT("Mod.umod"), [](FQuorvelCachePackage& P) { P.AsRuntimeFormat(8); }, false, false, Str(SessionLacksRuntime)},
		{"source only in the editor", TEXT("Mod.umod"), [](FQuorvelCachePackage& P) { P.bWithRuntime = false; }, true, false, Str(SessionLacksRuntime)},
		{"source only in a game", TEXT("Mod.umod"), [](FQuorvelCachePackage& P) { P.bWithRuntime = false; }, false, false,
			Str(QuorvelSignatureMessages::UnsignedDisabled)},
		{"project without a GUID", TEXT("Mod.umod"), [](FQuorvelCachePackage& P) { P.Project.Remove("guid"); }, false, false,
			"QV1001: missing/invalid string 'guid'"},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCacheScope Scope;
		GIsEditor = Case.bEditor;
		FQuorvelCachePackage Package;
		if (Case.Edit)
		{
			Case.Edit(Package);
		}
		FString Path = Scope.PackagePath(Case.FileName);
		Package.Write(Path);
		if (Case.bLink)
		{
			// The link leads to a package that would pass, so the refusal is about the link
			// itself.
			const FString Link = Scope.PackagePath(TEXT("Link.umod"));
			std::filesystem::create_symlink(ToUtf8(Path), ToUtf8(Link));
			Path = Link;
		}
		FQuorvelPreparedSessionMod Mod;
		FString Error;
		const bool bOk = QuorvelVerifiedCache::PrepareNetworkArchive(Path, PayloadLimit, FQuorvelManifestFixture::OverridePolicy(), Mod, Error);
		EXPECT_EQ(ToUtf8(Error), Case.Expected) << Case.Name;
		EXPECT_EQ(bOk, Case.Expected.empty()) << Case.Name;
		if (!bOk)
		{
			continue;
		}
		EXPECT_EQ(Mod.Manifest.FormatVersion, 11) << Case.Name;
		EXPECT_EQ(Mod.PackagePath, Path) << Case.Name;
		EXPECT_EQ(ToUtf8(Mod.PackageSha256), Sha(Path)) << Case.Name;
		EXPECT_EQ(ToUtf8(Mod.SourceRevision), Package.SourceRevision()) << Case.Name;
		EXPECT_EQ(Mod.RuntimeArchivePath, QuorvelVerifiedCache::SourceCacheRoot() / Mod.PackageSha256 / TEXT("runtime.zip")) << Case.Name;
		EXPECT_EQ(Mod.VerifiedCacheDir, QuorvelVerifiedCache::VerifiedCacheRoot() / FString(UTF8_TO_TCHAR(Sha(Mod.RuntimeArchivePath).c_str()))) << Case.Name;
		// This folder is named by the digest of the path text, not of the package bytes as in the
		// source cache.
		const FString Metadata = QuorvelVerifiedCache::SessionMetadataRoot() / QuorvelFiles::Sha256Text(Path) / TEXT("project.json");
		EXPECT_EQ(ReadBytes(Metadata), ToBytes(Package.Project.Text())) << Case.Name;
	}
}

TEST(VerifiedCache, NetworkArchiveNeedsProjectMetadata)
{
	FQuorvelCacheScope Scope;
	const FString Path = Scope.PackagePath();
	WriteBytes(Path, FQuorvelZipBuilder().Add("cover.png", "cover").Build().Bytes);
	FQuorvelPreparedSessionMod Mod;
	FString Error;
	EXPECT_FALSE(QuorvelVerifiedCache::PrepareNetworkArchive(Path, PayloadLimit, {}, Mod, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(SessionLacksRuntime)));
}

TEST(VerifiedCache, SourceLayoutAllowsOneGibibyteAboveThePayloadLimit)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);
	// Every entry is larger than the limit: the source layout passes, the runtime layout does not.
	const int64 Tiny = 8;
	// The source layout has room for 8 bytes plus 1 GiB, so the package fits.
	const FQuorvelCacheEntry Source = PrepareVerifiedSourceCache(Path, Tiny);
	EXPECT_TRUE(Source.bOk) << ToUtf8(Source.Error);
	const FQuorvelPreparedPackage Prepared = PrepareModPackage(Path, Package.DiscoveryManifest(), Tiny, false, FQuorvelManifestFixture::OverridePolicy());
	EXPECT_EQ(Prepared.Error, QuorvelArchiveMessages::InvalidSize);
}

TEST(VerifiedCache, PreparationsOfOnePackageRunOneAfterAnother)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);
	FQuorvelCachePackage OtherPackage;
	// A further source file gives this package another digest, and with it a lock of its own.
	OtherPackage.SetSource("Content/Other.uasset", "another Mod's asset");
	const FString OtherPath = Scope.PackagePath(TEXT("Other.umod"));
	OtherPackage.Write(OtherPath);
	const FQuorvelManifest Manifest = Package.DiscoveryManifest();
	const FQuorvelManifest OtherManifest = OtherPackage.DiscoveryManifest();
	const FString Digest(UTF8_TO_TCHAR(Sha(Path).c_str()));

	// While the package's source cache is held, its preparation waits and writes nothing; another
	// package prepares meanwhile.
	std::atomic<bool> bDone{false};
	// Declared outside the block because the worker fills it; it is read after the join, so no two
	// threads touch it at once.
	FQuorvelPreparedPackage Waiting;
	{
		std::optional<FQuorvelPreparationLock> Held;
		// Stands in for another preparation in progress: the lock is taken with the package
		// digest, the same key the worker will ask for.
		Held.emplace(EQuorvelPreparationLockKind::SourceCache, Digest);
		// The worker reports when its preparation waits for the held source cache folder.
		std::promise<void> WorkerWaits;
		std::atomic<bool> bReported{false};
		FQuorvelPreparationLock::SetWaitHook([&](EQuorvelPreparationLockKind Kind, const FString& Waited) {
			// The hook may also hear of waits for other locks, so kind and digest are checked. The
			// exchange lets set_value run once, as a second call would throw.
			if (Kind == EQuorvelPreparationLockKind::SourceCache && Waited == Digest && !bReported.exchange(true))
			{
				WorkerWaits.set_value();
			}
		});
		std::thread Worker([&] {
			Waiting = Prepare(Path, Manifest);
			bDone = true;
		});
		// Runs on the thread that holds the lock and must finish while the worker is blocked, as
		// it needs a different folder.
		const FQuorvelPreparedPackage Other = Prepare(OtherPath, OtherManifest);
		EXPECT_TRUE(Other.bOk) << ToUtf8(Other.Error);
		// Blocks until the worker has met the held lock; from here on the two checks below do not
		// depend on timing.
		WorkerWaits.get_future().get();
		EXPECT_FALSE(bDone.load());
		EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(QuorvelVerifiedCache::SourceCacheRoot() / Digest)));
		// The lock must go before the join, or the worker would wait for it forever.
		Held.reset();
		Worker.join();
		// Cleared after the join, as the hook refers to locals of this block and the worker may
		// still call it until then.
		FQuorvelPreparationLock::SetWaitHook(nullptr);
	}
	EXPECT_TRUE(Waiting.bOk) << ToUtf8(Waiting.Error);

	// Two preparations of the same package at once both succeed with the same folders.
	for (int32 Round = 0; Round < 3; ++Round)
	{
		// Each round starts with no cache folders, so both threads compete to create them. The
		// flags accept an absent folder and delete the whole tree.
		IFileManager::Get().DeleteDirectory(*(Scope.Root() / TEXT("Saved/Quorvel")), false, true);
		FQuorvelPreparedPackage Results[2];
		std::thread Threads[2];
		for (int32 Index = 0; Index < 2; ++Index)
		{
			// Index is captured by value because the loop goes on changing it; each thread then
			// writes its own result slot.
			Threads[Index] = std::thread([&, Index] { Results[Index] = Prepare(Path, Manifest); });
		}
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
		for (const FQuorvelPreparedPackage& Result : Results)
		{
			EXPECT_TRUE(Result.bOk) << "round " << Round << ": " << ToUtf8(Result.Error);
			EXPECT_EQ(Result.VerifiedCache.Dir, Results[0].VerifiedCache.Dir);
		}
	}
}
