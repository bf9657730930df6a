/*
 * Tests the readers of localization metadata and of dependency lists on short JSON texts, then
 * both again through complete fixture manifests. The direct tests parse a text, hand the object
 * and a manifest to the reader, and compare the result, the exact error text and some of the
 * fields it filled in. An empty expected text stands for success. The last test shows how the
 * format number selects the version rules: a range is refused at format 8 and read at 9.
 */
#include "QuorvelManifest.h"

#include "QuorvelJson.h"
#include "QuorvelManifestFixture.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	TSharedPtr<FJsonObject> Parse(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FString Error;
		// The limit of 1 << 20, or 1048576, is far above the longest text built here. A failed
		// parse is reported with its text but does not stop the test; the object is then returned
		// as the parser left it.
		EXPECT_TRUE(QuorvelJson::ParseObject(FString(UTF8_TO_TCHAR(Text.c_str())), 1 << 20, Object, Error)) << ToUtf8(Error) << " in " << Text;
		return Object;
	}

	const std::string BadPatch = "QV2506: invalid or duplicate localization culture/payload path";
	const std::string NoDefault = "QV2506: default localization culture has no declared payload";
	const std::string BadList = "QV1012: invalid dependency/conflict list";
	const std::string BadDependency = "QV1013: invalid, duplicate or self dependency/conflict";

	// Culture and payload are given separately, so a case can pair "fr" with the catalog of "de"
	// to get a mismatch.
	std::string Patch(const std::string& Culture, const std::string& Payload)
	{
		return "{\"culture\":" + Quoted(Culture) + ",\"payloadPath\":" + Quoted(Payload) + "}";
	}
}

TEST(QuorvelManifestLocalization, ReadsModTypeAndTranslationCatalogs)
{
	// A payload must be named after its culture, as fr is with Translations/fr.json, and letter
	// case is ignored. Patches is also checked after a failure: with a culture repeated as "FR"
	// the first entry has already been stored, so 1 is expected, while a bad first entry leaves 0.
	const struct
	{
		const char* Name;
		std::string Json;
		std::string Expected;
		bool bTranslation;
		int32 Patches;
	} Cases[] = {
		{"no keys", "{}", "", false, 0},
		{"content", R"({"modType":"Content"})", "", false, 0},
		{"translation in other case", R"({"modType":"TRANSLATION"})", "", true, 0},
		{"unknown type", R"({"modType":"map"})", "QV2506: unknown Mod type", false, 0},
		{"type not a string", R"({"modType":["translation"]})", "QV2506: unknown Mod type", false, 0},
		{"patches not an array", R"({"localizationPatches":{}})", "QV2506: invalid localization patch count", false, 0},
		{"two cultures", "{\"localizationPatches\":[" + Patch("fr", "Translations/fr.json") + "," + Patch("pt-BR", "Translations/pt-BR.json") + "]}", "", false, 2},
		{"payload in other case", "{\"localizationPatches\":[" + Patch("fr", "translations/FR.JSON") + "]}", "", false, 1},
		{"culture repeated in other case", "{\"localizationPatches\":[" + Patch("fr", "Translations/fr.json") + "," + Patch("FR", "Translations/FR.json") + "]}",
			BadPatch, false, 1},
		{"climbing payload", "{\"localizationPatches\":[" + Patch("fr", "Translations/../fr.json") + "]}", BadPatch, false, 0},
		{"payload of another culture", "{\"localizationPatches\":[" + Patch("fr", "Translations/de.json") + "]}", BadPatch, false, 0},
		{"malformed culture", "{\"localizationPatches\":[" + Patch("fr--CA", "Translations/fr--CA.json") + "]}", BadPatch, false, 0},
		{"culture with one letter", "{\"localizationPatches\":[" + Patch("f", "Translations/f.json") + "]}", BadPatch, false, 0},
		{"culture missing", R"({"localizationPatches":[{"payloadPath":"Translations/fr.json"}]})", BadPatch, false, 0},
		{"entry not an object", R"({"localizationPatches":[5]})", BadPatch, false, 0},
		{"default culture declared", "{\"localizationPatches\":[" + Patch("fr", "Translations/fr.json") + "],\"localizationDefaultCulture\":\"FR\"}", "", false, 1},
		{"default culture without payload", "{\"localizationPatches\":[" + Patch("fr", "Translations/fr.json") + "],\"localizationDefaultCulture\":\"de\"}",
			NoDefault, false, 1},
		{"default culture malformed", R"({"localizationDefaultCulture":"-"})", NoDefault, false, 0},
		{"default culture not a string", R"({"localizationDefaultCulture":[]})", NoDefault, false, 0},
	};
	for (const auto& Case : Cases)
	{
		FQuorvelManifest Manifest;
		// Starts from values that are wrong on purpose. The row with no keys expects false and 0,
		// so the reader has to reset both fields and not merely fill in what it finds.
		Manifest.bTranslationOnly = true;
		Manifest.LocalizationPatches.AddDefaulted(3);
		FString Error;
		const bool bOk = FQuorvelManifest::ReadLocalizationMetadata(Parse(Case.Json), Manifest, Error);
		EXPECT_EQ(bOk, Case.Expected.empty()) << Case.Name << ": " << ToUtf8(Error);
		EXPECT_EQ(ToUtf8(Error), Case.Expected) << Case.Name;
		EXPECT_EQ(Manifest.bTranslationOnly, Case.bTranslation) << Case.Name;
		EXPECT_EQ(Manifest.LocalizationPatches.Num(), Case.Patches) << Case.Name;
	}

	// 64 catalogs are the limit.
	std::string Many = "{\"localizationPatches\":[";
	for (int Index = 0; Index < 65; ++Index)
	{
		// Gives xx-A0 to xx-A64, which are distinct and well formed, so nothing but the count can
		// be at fault.
		const std::string Culture = "xx-A" + std::to_string(Index);
		Many += (Index ? "," : "") + Patch(Culture, "Translations/" + Culture + ".json");
	}
	FQuorvelManifest Manifest;
	FString Error;
	EXPECT_FALSE(FQuorvelManifest::ReadLocalizationMetadata(Parse(Many + "]}"), Manifest, Error));
	EXPECT_EQ(ToUtf8(Error), "QV2506: invalid localization patch count");
	// Finds the start of the last entry. Inside an entry a comma is followed by a quote, so ",{"
	// occurs between entries alone. Cutting there drops number 64 and leaves 0 to 63, exactly the
	// 64 allowed.
	const size_t LastEntry = Many.rfind(",{");
	EXPECT_TRUE(FQuorvelManifest::ReadLocalizationMetadata(Parse(Many.substr(0, LastEntry) + "]}"), Manifest, Error)) << ToUtf8(Error);
	EXPECT_EQ(Manifest.LocalizationPatches.Num(), 64);

	// A null object must end in an ordinary error, not in a crash.
	EXPECT_FALSE(FQuorvelManifest::ReadLocalizationMetadata(nullptr, Manifest, Error));
	EXPECT_EQ(ToUtf8(Error), "QV2506: missing localization metadata object");
}

TEST(QuorvelManifestLocalization, ReadsDependenciesAndConflicts)
{
	constexpr QuorvelManifest::EVersionRules Exact = QuorvelManifest::EVersionRules::ExactVersions;
	constexpr QuorvelManifest::EVersionRules Ranges = QuorvelManifest::EVersionRules::Ranges;
	// Under Exact a version must be a plain one, a conflict list must be empty, and optional may
	// be present as long as it is false. Under Ranges these limits fall away, but a conflict may
	// not carry optional at all, not even false. An id may occur once per list, compared without
	// case, yet the same id may stand in both lists.
	const struct
	{
		const char* Name;
		std::string Json;
		QuorvelManifest::EVersionRules Rules;
		std::string Expected;
	} Cases[] = {
		{"none", "{}", Exact, ""},
		{"exact version without ranges", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0"}]})", Exact, ""},
		{"range without ranges", R"({"dependencies":[{"id":"mod.lib","version":"^1.0.0"}]})", Exact, BadDependency},
		{"range with ranges", R"({"dependencies":[{"id":"mod.lib","version":"^1.0.0"}]})", Ranges, ""},
		{"conflict without ranges", R"({"conflicts":[{"id":"mod.lib","version":"1.0.0"}]})", Exact, BadList},
		{"empty conflicts without ranges", R"({"conflicts":[]})", Exact, ""},
		{"conflict with ranges", R"({"conflicts":[{"id":"mod.lib","version":"<2.0.0"}]})", Ranges, ""},
		{"list not an array", R"({"dependencies":{}})", Ranges, BadList},
		{"self dependency", R"({"dependencies":[{"id":"MOD.SELF","version":"1.0.0"}]})", Ranges, BadDependency},
		{"same id twice", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0"},{"id":"mod.LIB","version":"2.0.0"}]})", Ranges, BadDependency},
		{"same id as dependency and conflict", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0"}],"conflicts":[{"id":"mod.lib","version":"<1.0.0"}]})", Ranges, ""},
		{"id not a Mod id", R"({"dependencies":[{"id":"Lib","version":"1.0.0"}]})", Ranges, BadDependency},
		{"id missing", R"({"dependencies":[{"version":"1.0.0"}]})", Ranges, "QV1001: missing/invalid string 'id'"},
		{"version empty", R"({"dependencies":[{"id":"mod.lib","version":""}]})", Ranges, "QV1001: missing/invalid string 'version'"},
		{"entry not an object", R"({"conflicts":[true]})", Ranges, "QV1001: missing/invalid string 'id'"},
		{"malformed range", R"({"dependencies":[{"id":"mod.lib","version":">=1.0"}]})", Ranges, BadDependency},
		{"optional with ranges", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0","optional":true}]})", Ranges, ""},
		{"optional without ranges", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0","optional":true}]})", Exact, BadDependency},
		{"optional false without ranges", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0","optional":false}]})", Exact, ""},
		{"optional not a Boolean", R"({"dependencies":[{"id":"mod.lib","version":"1.0.0","optional":"yes"}]})", Ranges, BadDependency},
		{"optional in a conflict", R"({"conflicts":[{"id":"mod.lib","version":"1.0.0","optional":false}]})", Ranges, BadDependency},
	};
	for (const auto& Case : Cases)
	{
		FQuorvelManifest Manifest;
		// Must be set before the read, because the self dependency is recognized by comparing with
		// it. The row with MOD.SELF shows that case is ignored.
		Manifest.Id = TEXT("mod.self");
		FString Error;
		const bool bOk = QuorvelManifest::ReadDependencies(Parse(Case.Json), Manifest, Case.Rules, Error);
		EXPECT_EQ(bOk, Case.Expected.empty()) << Case.Name << ": " << ToUtf8(Error);
		EXPECT_EQ(ToUtf8(Error), Case.Expected) << Case.Name;
	}

	// 128 entries per list are the limit; optional ones are recorded.
	std::string List = "[";
	for (int Index = 0; Index < 129; ++Index)
	{
		// The std::string makes this a string addition, since two character pointers cannot be
		// added. Odd numbers are marked optional, so mod.m1 is and mod.m0 is not.
		List += (Index ? "," : "") + std::string("{\"id\":\"mod.m") + std::to_string(Index) + "\",\"version\":\"1.0.0\",\"optional\":" + (Index % 2 ? "true" : "false") + "}";
	}
	FQuorvelManifest Manifest;
	FString Error;
	EXPECT_FALSE(QuorvelManifest::ReadDependencies(Parse("{\"dependencies\":" + List + "]}"), Manifest, QuorvelManifest::EVersionRules::Ranges, Error));
	EXPECT_EQ(ToUtf8(Error), BadList);
	// A new manifest, so that the counts below come from this read and not from the refused one
	// above.
	FQuorvelManifest Kept;
	// Stops the test on failure, as the counts below would then mean nothing.
	ASSERT_TRUE(QuorvelManifest::ReadDependencies(Parse("{\"dependencies\":" + List.substr(0, List.rfind(",{")) + "]}"), Kept, QuorvelManifest::EVersionRules::Ranges, Error)) << ToUtf8(Error);
	EXPECT_EQ(Kept.Dependencies.Num(), 128);
	// Of the entries 0 to 127, the odd half is optional, which gives 64. An entry with optional
	// set to false must not be recorded, as the check on mod.m0 confirms.
	EXPECT_EQ(Kept.OptionalDependencies.Num(), 64);
	EXPECT_TRUE(Kept.OptionalDependencies.Contains(TEXT("mod.m1")));
	EXPECT_FALSE(Kept.OptionalDependencies.Contains(TEXT("mod.m0")));
}

TEST(QuorvelManifestLocalization, ManifestReadAppliesBothToAPackage)
{
	// The rows repeat a few errors from the direct tests to show that a full manifest read passes
	// them on unchanged. The self dependency uses the fixture's own id, so the manifest's id has
	// to be known before its dependencies are read.
	const FQuorvelManifestCase Cases[] = {
		{"ranges at format 8", [](FQuorvelManifestFixture& F) { F.AsFormat(8).Set("dependencies[0].version", "\"^1.0.0\""); }, BadDependency},
		{"conflict at format 8", [](FQuorvelManifestFixture& F) { F.AsFormat(8).Set("conflicts", "[{\"id\":\"mod.x\",\"version\":\"1.0.0\"}]"); }, BadList},
		{"conflicts at format 9", [](FQuorvelManifestFixture& F) { F.AsFormat(9).Set("conflicts", "[{\"id\":\"mod.x\",\"version\":\"<1.0.0\"}]"); }, ""},
		{"self dependency", SetKey("dependencies[0].id", Quoted(FQuorvelManifestFixture::ModId)), BadDependency},
		{"unknown Mod type", SetKey("modType", "\"levels\""), "QV2506: unknown Mod type"},
		{"default culture undeclared", SetKey("localizationDefaultCulture", "\"es\""), NoDefault},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}
