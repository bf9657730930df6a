#include "QuorvelManifest.h"

#include "QuorvelManifestFixture.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	const std::string OldProject = "QV1007: invalid single-file .umod author project; old packages must be recreated";
	const std::string BadProject = "QV1008: invalid author project compatibility or entry class";
}

TEST(QuorvelManifestSource, ReadsAProjectIntoAManifest)
{
	const FQuorvelManifestFixture Fixture = FQuorvelManifestFixture::SourceProject();
	const FQuorvelManifestReadResult Read = ReadSourceFixture(Fixture);
	ASSERT_TRUE(Read.bOk) << Read.Error;
	const FQuorvelManifest& M = Read.Manifest;
	const FString Ns = UTF8_TO_TCHAR(FQuorvelManifestFixture::Namespace);
	EXPECT_EQ(M.Guid.ToString(), TEXT("0123456789ABCDEF0123456789ABCDEF"));
	EXPECT_EQ(M.PluginName, Ns);
	EXPECT_EQ(M.Id, TEXT("mod.0123456789abcdef0123456789abcdef"));
	EXPECT_EQ(M.Name, TEXT("Arena Tweaks"));
	EXPECT_EQ(M.AuthorName, TEXT("Ada Author"));
	EXPECT_EQ(M.Version, TEXT("1.2.3"));
	EXPECT_EQ(M.EntryClass, TEXT("/") + Ns + TEXT("/Blueprints/BP_Entry.BP_Entry_C"));
	EXPECT_EQ(M.GameId, TEXT("sample.game"));
	EXPECT_EQ(ToUtf8(M.HostContract), FQuorvelManifestFixture::HostContract());
	EXPECT_EQ(M.EngineVersion, TEXT("5.0.3-sample"));
	EXPECT_EQ(M.CookProfile, TEXT("WindowsClient"));
	EXPECT_EQ(M.ApiVersion, 3);
	EXPECT_EQ(M.SupportedGameVersions, (TArray<FString>{TEXT("1.0.0"), TEXT("1.1-beta")}));
	EXPECT_EQ(ToUtf8(M.ManifestSha256), FQuorvelManifestFixture::Sha256Hex(Fixture.Text()));
	ASSERT_EQ(M.LocalizationPatches.Num(), 1);
	EXPECT_EQ(M.LocalizationDefaultCulture, TEXT("fr"));
	EXPECT_EQ(M.Dependencies.FindRef(TEXT("mod.shared-lib")), TEXT("^1.0.0"));
	EXPECT_TRUE(M.OptionalDependencies.Contains(TEXT("mod.shared-lib")));
	EXPECT_EQ(M.Conflicts.FindRef(TEXT("mod.old-arena")), TEXT("<1.0.0"));
	// What a project does not carry keeps its default; the format stays 5.
	EXPECT_EQ(M.FormatVersion, 5);
	EXPECT_EQ(M.Files.Num() + M.UsedTypes.Num() + M.RuntimeCapabilityProofs.Num(), 0);
	EXPECT_TRUE(M.FileStem.IsEmpty() && M.SourceRevision.IsEmpty() && M.PublisherPublicKey.IsEmpty());
}

TEST(QuorvelManifestSource, RefusesProjectsByKey)
{
	const std::string Ns = FQuorvelManifestFixture::Namespace;
	auto Translation = [](FQuorvelManifestEdit Then)
	{
		return [Then](FQuorvelManifestFixture& F)
		{
			F.Set("modType", "\"translation\"");
			Then(F);
		};
	};
	const FQuorvelManifestCase Cases[] = {
		{"format 5", SetKey("formatVersion", "5"), OldProject},
		{"format missing", RemoveKey("formatVersion"), OldProject},
		{"guid missing", RemoveKey("guid"), "QV1001: missing/invalid string 'guid'"},
		{"guid all zero", SetKey("guid", Quoted(std::string(32, '0'))), OldProject},
		{"guid not a guid", SetKey("guid", "\"xyz\""), OldProject},
		{"namespace missing", RemoveKey("namespace"), "QV1001: missing/invalid string 'namespace'"},
		{"namespace of another guid", SetKey("namespace", "\"QV_1123456789ABCDEF0123456789ABCDEF\""), OldProject},
		{"namespace lower-case digits", SetKey("namespace", "\"qv_0123456789abcdef0123456789abcdef\""), ""},
		{"id of another guid", SetKey("id", "\"mod.1123456789abcdef0123456789abcdef\""), OldProject},
		{"id upper case", SetKey("id", "\"MOD.0123456789ABCDEF0123456789ABCDEF\""), ""},
		{"name missing", RemoveKey("name"), "QV1001: missing/invalid string 'name'"},
		{"author of 1025", SetKey("authorName", Quoted(std::string(1025, 'a'))), "QV1001: missing/invalid string 'authorName'"},
		{"author of 1024", SetKey("authorName", Quoted(std::string(1024, 'a'))), ""},
		{"entry class missing", RemoveKey("entryClass"), "QV1001: missing/invalid string 'entryClass'"},
		{"cookProfile missing", RemoveKey("cookProfile"), "QV1001: missing/invalid string 'cookProfile'"},
		// Strings are read strictly: a number or Boolean is not a string.
		{"name a number", SetKey("name", "42"), "QV1001: missing/invalid string 'name'"},
		{"cookProfile a Boolean", SetKey("cookProfile", "true"), "QV1001: missing/invalid string 'cookProfile'"},
		{"game version a number", SetKey("supportedGameVersions", "[1]"), "QV1015: invalid supported game version"},
		{"apiVersion 1.5", SetKey("apiVersion", "1.5"), OldProject},
		{"apiVersion 0", SetKey("apiVersion", "0"), OldProject},
		{"apiVersion 2^31-1", SetKey("apiVersion", "2147483647"), ""},
		{"apiVersion missing", RemoveKey("apiVersion"), OldProject},
		{"game id not an id", SetKey("gameId", "\"Sample\""), BadProject},
		{"version two parts", SetKey("version", "\"1.2\""), BadProject},
		{"contract upper case", SetKey("hostContract", Quoted(std::string(64, 'C'))), BadProject},
		{"entry class outside namespace", SetKey("entryClass", "\"/Game/BP.BP_C\""), BadProject},
		{"entry class without _C", SetKey("entryClass", Quoted("/" + Ns + "/BP.BP")), BadProject},
		{"translation without entry class", Translation(RemoveKey("entryClass")), ""},
		{"translation with empty entry class", Translation(SetKey("entryClass", "\"\"")), ""},
		{"translation with entry class", Translation([](FQuorvelManifestFixture&) {}), BadProject},
		{"no game versions", SetKey("supportedGameVersions", "[]"), "QV1015: missing supported game versions"},
		{"game versions not an array", RemoveKey("supportedGameVersions"), "QV1015: missing supported game versions"},
		{"65 game versions", SetKey("supportedGameVersions", StringArray(65, [](int I) { return "v" + std::to_string(I); })), "QV1015: missing supported game versions"},
		{"game versions differing in case", SetKey("supportedGameVersions", "[\"1.0-a\",\"1.0-A\"]"), "QV1015: invalid supported game version"},
		{"game version with blank", SetKey("supportedGameVersions", "[\"1 0\"]"), "QV1015: invalid supported game version"},
		{"range dependencies", SetKey("dependencies[0].version", "\">=1.0.0 <2.0.0 || ^3.0.0\""), ""},
		{"self dependency", SetKey("dependencies[0].id", Quoted(FQuorvelManifestFixture::ModId)), "QV1013: invalid, duplicate or self dependency/conflict"},
		{"unknown Mod type", SetKey("modType", "\"levels\""), "QV2506: unknown Mod type"},
	};
	ExpectSourceCases(Cases, std::size(Cases));

	FQuorvelManifest Manifest;
	FString Error;
	FScopedTempDir Temp;
	EXPECT_FALSE(FQuorvelManifest::ReadSource(Temp / TEXT("project.json"), Manifest, Error));
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1002: ", 0) == 0) << ToUtf8(Error);
}
