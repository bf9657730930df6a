/*
 * Checks that downloaded archives are compared with what the server's catalogue claimed about
 * them. Each test writes real packages through the cache fixture, builds a catalogue document from
 * their manifests, and may alter one claim. It then fills a job in the order VerifySet needs:
 * identity, catalogue text and entries, ResetFiles, local paths. The outcome is read from the
 * job's error, its prepared list and the state of each file.
 */
#include "Sessions/QuorvelSessionClient.h"

#include "Sessions/QuorvelSessionMessages.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Messages = QuorvelSessionMessages;
namespace Transport = QuorvelSessionTransport;

namespace
{
	// 64 MiB, far above the size of the fixture packages, so that the limit plays no part in these
	// tests.
	constexpr int64 PayloadLimit = 64 * 1048576;

	// The catalogue entry a truthful server writes for a package built from Fixture.
	TSharedRef<FJsonObject> TruthfulEntry(const FQuorvelCachePackage& Package, const FString& Path, int32 Order)
	{
		const FJsonObject& Manifest = *Package.Runtime.Root();
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Manifest.GetStringField(TEXT("id")));
		Entry->SetStringField(TEXT("guid"), Manifest.GetStringField(TEXT("guid")));
		Entry->SetStringField(TEXT("version"), Manifest.GetStringField(TEXT("version")));
		// The digest covers the whole archive as it lies on disk, so the package must be written
		// to Path before this is called.
		const std::vector<uint8> Bytes = ReadBytes(Path);
		Entry->SetStringField(TEXT("sha256"), UTF8_TO_TCHAR(FQuorvelManifestFixture::Sha256Hex(std::string(Bytes.begin(), Bytes.end())).c_str()));
		Entry->SetNumberField(TEXT("order"), Order);
		Entry->SetNumberField(TEXT("formatVersion"), Manifest.GetNumberField(TEXT("formatVersion")));
		Entry->SetStringField(TEXT("extension"), TEXT(".umod"));
		Entry->SetStringField(TEXT("replicationDigest"), Manifest.GetObjectField(TEXT("networkCompatibility"))->GetStringField(TEXT("replicationDigest")));
		// This copies the array but not its values, so the entry shares them with the manifest.
		// Code that alters a dependency must work on a copy.
		Entry->SetArrayField(TEXT("dependencies"), Manifest.GetArrayField(TEXT("dependencies")));
		return Entry;
	}

	// The default versions and the fixed game id and cook profile match Identify, so a document
	// passes the version check unless a test passes other versions.
	FString Document(const TArray<TSharedRef<FJsonObject>>& Entries, const TCHAR* EngineVersion = TEXT("5.0.3"), const TCHAR* GameVersion = TEXT("1.0.0"))
	{
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("protocol"), 1);
		Root->SetStringField(TEXT("gameId"), TEXT("sample-game"));
		Root->SetStringField(TEXT("revision"), TEXT("00000000000000000000000000000001"));
		Root->SetStringField(TEXT("gameVersion"), GameVersion);
		Root->SetStringField(TEXT("engineVersion"), EngineVersion);
		Root->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
		TArray<TSharedPtr<FJsonValue>> Mods;
		for (const TSharedRef<FJsonObject>& Entry : Entries)
		{
			Mods.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Root->SetArrayField(TEXT("mods"), Mods);
		FString Text;
		FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	// Plays the local game's side of the comparison. These values must stay equal to those in
	// Document, or even the truthful case would fail.
	void Identify(FQuorvelSessionJob& Job)
	{
		Job.GameId = TEXT("sample-game");
		Job.GameVersion = TEXT("1.0.0");
		Job.EngineVersion = TEXT("5.0.3");
		Job.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
	}

	// Returns the states in file order, so a test can compare the whole set at once.
	TArray<EQuorvelSessionFileState> States(FQuorvelSessionJob& Job)
	{
		TArray<FQuorvelSessionFileProgress> Files;
		Job.SnapshotFiles(Files);
		TArray<EQuorvelSessionFileState> Result;
		for (const FQuorvelSessionFileProgress& File : Files)
		{
			Result.Add(File.State);
		}
		return Result;
	}
}

TEST(QuorvelSessionVerification, ComparesEachSignedManifestWithTheServersClaims)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Package;
	const FString Path = Scope.PackagePath();
	Package.Write(Path);

	struct FCase
	{
		const char* Name;
		TFunction<void(FJsonObject&)> Claim;
		const TCHAR* EngineVersion;
		const TCHAR* GameVersion;
		const TCHAR* Expected;
	};
	// Flips every optional flag while the ids and the number of dependencies stay the same, so
	// only a comparison of the flags themselves can notice it.
	auto FlipOptional = [](FJsonObject& Entry) {
		TArray<TSharedPtr<FJsonValue>> Dependencies;
		for (const TSharedPtr<FJsonValue>& Value : Entry.GetArrayField(TEXT("dependencies")))
		{
			// The flag is changed on a copy, because the entry shares its values with the
			// package's manifest. A change in place could carry over into the entries of later
			// cases.
			TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>(*Value->AsObject());
			Copy->SetBoolField(TEXT("optional"), !Copy->GetBoolField(TEXT("optional")));
			Dependencies.Add(MakeShared<FJsonValueObject>(Copy));
		}
		Entry.SetArrayField(TEXT("dependencies"), Dependencies);
	};
	// A null Claim keeps the entry truthful, and an empty Expected means that verification
	// succeeds. The version cases change only the document's header and the others only one part
	// of the entry, so each error can be traced to a single difference.
	const FCase Cases[] = {
		{"truthful", nullptr, TEXT("5.0.3"), TEXT("1.0.0"), TEXT("")},
		{"game version differing in case", nullptr, TEXT("5.0.3"), TEXT("1.0.0-BETA"), TEXT("")},
		{"other engine version", nullptr, TEXT("5.1.0"), TEXT("1.0.0"), Messages::VersionDiffers},
		{"other game version", nullptr, TEXT("5.0.3"), TEXT("1.0.1"), Messages::VersionDiffers},
		{"claimed version 1.2.0", [](FJsonObject& Entry) { Entry.SetStringField(TEXT("version"), TEXT("1.2.0")); }, TEXT("5.0.3"), TEXT("1.0.0"), Messages::IdentityDiffers},
		{"other replication digest", [](FJsonObject& Entry) { Entry.SetStringField(TEXT("replicationDigest"), FString::ChrN(64, TEXT('f'))); }, TEXT("5.0.3"), TEXT("1.0.0"),
			Messages::IdentityDiffers},
		{"other archive digest", [](FJsonObject& Entry) { Entry.SetStringField(TEXT("sha256"), FString::ChrN(64, TEXT('f'))); }, TEXT("5.0.3"), TEXT("1.0.0"), Messages::IdentityDiffers},
		{"other guid", [](FJsonObject& Entry) { Entry.SetStringField(TEXT("guid"), TEXT("FFFFFFFF000000000000000000000001")); }, TEXT("5.0.3"), TEXT("1.0.0"), Messages::IdentityDiffers},
		{"optional flags swapped", FlipOptional, TEXT("5.0.3"), TEXT("1.0.0"), Messages::DependenciesDiffer},
		{"a dependency left out", [](FJsonObject& Entry) {
			 TArray<TSharedPtr<FJsonValue>> Dependencies = Entry.GetArrayField(TEXT("dependencies"));
			 // Needs a fixture with at least one dependency. The array is a copy, so the manifest
			 // keeps its full list.
			 Dependencies.RemoveAt(0);
			 Entry.SetArrayField(TEXT("dependencies"), Dependencies);
		 }, TEXT("5.0.3"), TEXT("1.0.0"), Messages::DependenciesDiffer},
	};
	for (const FCase& Case : Cases)
	{
		// Built anew for each case, so that one case's false claim does not reach the next.
		TSharedRef<FJsonObject> Entry = TruthfulEntry(Package, Path, 0);
		if (Case.Claim)
		{
			Case.Claim(*Entry);
		}
		FQuorvelSessionJob Job;
		Identify(Job);
		if (std::string(Case.Name) == "game version differing in case")
		{
			// The document says 1.0.0-BETA and the job 1.0.0-beta. Success shows that the game
			// version is compared without regard to case.
			Job.GameVersion = TEXT("1.0.0-beta");
		}
		Job.Catalogue.Text = Document({Entry}, Case.EngineVersion, Case.GameVersion);
		// One default entry gives the job one file to track. The claims under test stand only in
		// Catalogue.Text.
		Job.Catalogue.Entries.AddDefaulted();
		Job.ResetFiles();
		Job.LocalPackages = {Path};
		const bool bOk = Transport::VerifySet(Job, PayloadLimit, FQuorvelManifestFixture::OverridePolicy());
		EXPECT_EQ(Job.Error, Case.Expected) << Case.Name;
		EXPECT_EQ(bOk, FString(Case.Expected).IsEmpty()) << Case.Name;
		// A refused set leaves nothing prepared, so a caller cannot go on with part of it.
		EXPECT_EQ(Job.Prepared.Num(), bOk ? 1 : 0) << Case.Name;
		if (bOk)
		{
			EXPECT_EQ(States(Job), TArray<EQuorvelSessionFileState>({EQuorvelSessionFileState::Verified})) << Case.Name;
			EXPECT_EQ(Job.Prepared[0].PackagePath, Path) << Case.Name;
		}
	}
}

TEST(QuorvelSessionVerification, StopsAtTheFirstArchiveThatFailsItsOwnPreparation)
{
	FQuorvelCacheScope Scope;
	FQuorvelCachePackage Signed;
	const FString First = Scope.PackagePath(TEXT("First.umod"));
	Signed.Write(First);
	FQuorvelCachePackage Unsigned;
	Unsigned.bSigned = false;
	const FString Second = Scope.PackagePath(TEXT("Second.umod"));
	Unsigned.Write(Second);

	FQuorvelPreparedSessionMod Ignored;
	FString Expected;
	// Preparing the unsigned archive directly yields the error text to expect, so the test does
	// not depend on its wording. The assertion also makes sure that the archive really is refused.
	ASSERT_FALSE(UQuorvelSubsystem::PrepareNetworkArchive(Second, PayloadLimit, FQuorvelManifestFixture::OverridePolicy(), Ignored, Expected));

	FQuorvelSessionJob Job;
	Identify(Job);
	Job.Catalogue.Text = Document({TruthfulEntry(Signed, First, 0), TruthfulEntry(Unsigned, Second, 1)});
	Job.Catalogue.Entries.SetNum(2);
	Job.ResetFiles();
	Job.LocalPackages = {First, Second};
	EXPECT_FALSE(Transport::VerifySet(Job, PayloadLimit, FQuorvelManifestFixture::OverridePolicy()));
	EXPECT_EQ(Job.Error, Expected);
	// The first file stays Verified and the second stays at Verifying, which shows where the check
	// stopped.
	EXPECT_EQ(States(Job), TArray<EQuorvelSessionFileState>({EQuorvelSessionFileState::Verified, EQuorvelSessionFileState::Verifying}));

	// Fewer archives than offered Mods.
	FQuorvelSessionJob Short;
	Identify(Short);
	// The text still lists two Mods while only one path is given. The one archive is valid, so the
	// error comes from the count and not from its content.
	Short.Catalogue.Text = Job.Catalogue.Text;
	Short.LocalPackages = {First};
	EXPECT_FALSE(Transport::VerifySet(Short, PayloadLimit, FQuorvelManifestFixture::OverridePolicy()));
	EXPECT_EQ(Short.Error, Messages::CountDiffers);
}
