#include "QuorvelManifest.h"

#include "QuorvelManifestFixture.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelSettings.h"
#include "QuorvelSignature.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	const std::string OldPackage = ToUtf8(QuorvelManifest::OldPackageMessage);
	const std::string BadIdentity = "QV1008: invalid identity, hash, platform or container (v1 supports Win64 Pak only)";
	const std::string BadGuid = "QV1008: invalid GUID-derived Mod identity or filename";
	const std::string BadAuthor = "QV1008: missing Mod author name";
	const std::string BadKey = "QV1016: invalid publisher public key";
	const std::string GameVersionCount = "QV1015: supportedGameVersions must contain 1-64 game versions";
	const std::string GameVersionBad = "QV1015: invalid or duplicate game version";
	const std::string BadEntry = "QV1009: entryClass must be a generated Blueprint class in the mod namespace";
	const std::string PayloadCount = "QV1010: payload count differs from editableSource";
	const std::string PayloadSize = "QV1014: payload size must be a finite nonnegative integer within limits";
	const std::string PayloadPath = "QV1011: invalid/duplicate payload path or hash";
	const std::string PayloadMissing = "QV1010: required payload missing";
}

TEST(QuorvelManifest, DefaultManifestHasTheDocumentedDefaults)
{
	const FQuorvelManifest Manifest;
	EXPECT_EQ(Manifest.FormatVersion, 5);
	EXPECT_EQ(Manifest.ApiVersion, 0);
	EXPECT_FALSE(Manifest.bEditableSource);
	EXPECT_FALSE(Manifest.bTranslationOnly);
	EXPECT_FALSE(Manifest.Guid.IsValid());
	EXPECT_TRUE(Manifest.Id.IsEmpty() && Manifest.PublisherPublicKey.IsEmpty() && Manifest.ManifestSha256.IsEmpty());
	EXPECT_EQ(Manifest.Files.Num() + Manifest.UsedTypes.Num() + Manifest.RuntimeCapabilityProofs.Num() + Manifest.Dependencies.Num()
			+ Manifest.OptionalDependencies.Num() + Manifest.Conflicts.Num(),
		0);
}

TEST(QuorvelManifest, CopiesShareNothing)
{
	const FQuorvelManifestReadResult Read = ReadManifestFixture(FQuorvelManifestFixture());
	ASSERT_TRUE(Read.bOk) << Read.Error;
	FQuorvelManifest Copy = Read.Manifest;
	Copy.Files[0].Path = TEXT("changed");
	Copy.MapOverrideGroups[0].Packages.Empty();
	Copy.RuntimeCapabilityProofs[0].PluginEvidence.Empty();
	Copy.Dependencies.Empty();
	EXPECT_EQ(Read.Manifest.Files[0].Path, TEXT("Translations/fr.json"));
	EXPECT_EQ(Read.Manifest.MapOverrideGroups[0].Packages.Num(), 2);
	EXPECT_EQ(Read.Manifest.RuntimeCapabilityProofs[0].PluginEvidence.Num(), 2);
	EXPECT_EQ(Read.Manifest.Dependencies.Num(), 2);
}

TEST(QuorvelManifest, IsSessionFormatHoldsForNineToEleven)
{
	const struct
	{
		int32 Version;
		bool bSession;
	} Cases[] = {{INT32_MIN, false}, {-1, false}, {5, false}, {8, false}, {9, true}, {10, true}, {11, true}, {12, false}, {INT32_MAX, false}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FQuorvelManifest::IsSessionFormat(Case.Version), Case.bSession) << Case.Version;
	}
}

TEST(QuorvelManifest, ReadsEveryFieldOfACompleteFormat11Manifest)
{
	FQuorvelManifestFixture Fixture;
	FScopedTempDir Temp;
	const FString Path = Fixture.WritePackage(Temp.Path());
	const TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	FQuorvelManifest M;
	FString Error = TEXT("untouched");
	ASSERT_TRUE(FQuorvelManifest::Read(Path, M, Error, &Policy)) << ToUtf8(Error);
	EXPECT_EQ(Error, TEXT("untouched")) << "success leaves the error text alone";

	const FString Ns = UTF8_TO_TCHAR(FQuorvelManifestFixture::Namespace);
	const FString Host = UTF8_TO_TCHAR(FQuorvelManifestFixture::HostContract().c_str());
	const FString MapPak = UTF8_TO_TCHAR(FQuorvelManifestFixture::MapPak().c_str());
	auto Hex = [](char Digit) { return FString(UTF8_TO_TCHAR(std::string(64, Digit).c_str())); };

	EXPECT_EQ(M.Id, TEXT("mod.0123456789abcdef0123456789abcdef"));
	EXPECT_EQ(M.Name, TEXT("Arena Tweaks"));
	EXPECT_EQ(M.Version, TEXT("1.2.3"));
	EXPECT_EQ(M.PluginName, Ns);
	EXPECT_EQ(M.EntryClass, TEXT("/") + Ns + TEXT("/Blueprints/BP_Entry.BP_Entry_C"));
	EXPECT_EQ(M.GameId, TEXT("sample.game"));
	EXPECT_EQ(M.HostContract, Host);
	EXPECT_EQ(M.EngineVersion, TEXT("5.0.3-sample"));
	EXPECT_EQ(M.CookProfile, TEXT("WindowsClient"));
	EXPECT_EQ(M.AuthorName, TEXT("Ada Author"));
	EXPECT_EQ(M.Guid.ToString(), TEXT("0123456789ABCDEF0123456789ABCDEF"));
	EXPECT_EQ(M.FileStem, TEXT("ArenaTweaks"));
	EXPECT_EQ(M.SourceRevision, Hex('5'));
	EXPECT_EQ(ToUtf8(M.ManifestSha256), FQuorvelManifestFixture::Sha256Hex(Fixture.Text()));
	EXPECT_EQ(M.PublisherPublicKey, TEXT("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
	EXPECT_EQ(M.SupportedGameVersions, (TArray<FString>{TEXT("1.0.0"), TEXT("1.1-beta")}));
	EXPECT_EQ(M.ApiVersion, 3);
	EXPECT_EQ(M.FormatVersion, 11);
	EXPECT_EQ(M.NameMapAsset, TEXT("/") + Ns + TEXT("/__Quorvel/DA_NameMap.DA_NameMap"));
	EXPECT_FALSE(M.bEditableSource);
	EXPECT_FALSE(M.bTranslationOnly);
	EXPECT_EQ(M.LocalizationDefaultCulture, TEXT("fr"));
	ASSERT_EQ(M.LocalizationPatches.Num(), 2);
	EXPECT_EQ(M.LocalizationPatches[1].Culture, TEXT("de-DE"));
	EXPECT_EQ(M.LocalizationPatches[1].PayloadPath, TEXT("Translations/de-DE.json"));

	const TCHAR* const FileOrder[] = {TEXT("Translations/fr.json"), TEXT("Translations/de-DE.json"), TEXT("catalog.json"), TEXT("content.pak"),
		TEXT("cover.png"), TEXT("override.pak"), *MapPak};
	ASSERT_EQ(M.Files.Num(), 7);
	for (int32 Index = 0; Index < 7; ++Index)
	{
		EXPECT_TRUE(M.Files[Index].Path.Equals(FileOrder[Index], ESearchCase::CaseSensitive)) << Index;
	}
	EXPECT_EQ(ToUtf8(M.Files[3].Sha256), FQuorvelManifestFixture::Sha256Hex("content pak bytes"));
	EXPECT_EQ(M.Files[3].Size, 17);

	EXPECT_EQ(M.UsedTypes, (TArray<FString>{TEXT("/Script/SampleGame.SampleCharacter"), TEXT("/Script/SampleGame.SamplePickup")}));
	ASSERT_EQ(M.UsedMembers.Num(), 2);
	EXPECT_EQ(M.UsedMembers[1].ClassPath, TEXT("/Script/SampleGame.SampleCharacter"));
	EXPECT_EQ(M.UsedMembers[1].Name, TEXT("Health"));
	EXPECT_TRUE(M.UsedMembers[1].Kind.Equals(TEXT("Property"), ESearchCase::CaseSensitive)) << "kinds keep their spelling";
	EXPECT_EQ(M.UsedMembers[1].Signature, TEXT("float"));
	EXPECT_EQ(M.UsedAssets, (TArray<FString>{TEXT("/Game/Props/Crate.Crate")}));
	EXPECT_EQ(M.UsedMaps, (TArray<FString>{TEXT("/Game/Maps/Arena")}));
	EXPECT_EQ(M.RequiredCapabilities, (TArray<FString>{TEXT("blueprint-functions"), TEXT("data-tables")}));
	EXPECT_EQ(M.RequiredRuntimeModules, (TArray<FString>{TEXT("SampleGame"), TEXT("QuorvelRuntime")}));

	ASSERT_EQ(M.RuntimeCapabilityProofs.Num(), 2);
	const FQuorvelCapabilityProofInfo& Game = M.RuntimeCapabilityProofs[0];
	EXPECT_EQ(Game.Target, TEXT("Game"));
	EXPECT_EQ(Game.ContractId, Host);
	EXPECT_EQ(Game.PluginSourceSha256, Hex('1'));
	EXPECT_EQ(Game.ExecutableSha256, Hex('2'));
	EXPECT_EQ(Game.LinkedModules, (TArray<FString>{TEXT("Core"), TEXT("Engine"), TEXT("SampleGame"), TEXT("QuorvelRuntime")}));
	EXPECT_EQ(Game.EnabledPlugins, (TArray<FString>{TEXT("QuorvelRuntime"), TEXT("SamplePlugin")}));
	ASSERT_EQ(Game.PluginEvidence.Num(), 2);
	EXPECT_EQ(Game.PluginEvidence[0].Name, TEXT("SamplePlugin"));
	EXPECT_EQ(Game.PluginEvidence[0].Version, TEXT("2.0"));
	EXPECT_EQ(Game.PluginEvidence[0].DescriptorSha256, Hex('3'));
	EXPECT_TRUE(Game.PluginEvidence[1].Version.IsEmpty());
	EXPECT_EQ(M.RuntimeCapabilityProofs[1].Target, TEXT("Server"));
	EXPECT_EQ(M.RuntimeCapabilityProofs[1].ExecutableSha256, Hex('6'));

	ASSERT_EQ(M.AsyncExecutionPatches.Num(), 1);
	EXPECT_EQ(M.AsyncExecutionPatches[0].PatchAsset, TEXT("/") + Ns + TEXT("/__Quorvel/DA_FunctionPatch.DA_FunctionPatch"));
	EXPECT_EQ(M.AsyncExecutionPatches[0].FunctionName, TEXT("OnRoundStart_Async"));
	EXPECT_EQ(M.AsyncExecutionPatches[0].EventId, TEXT("/Game/Events/OnRoundStart"));
	EXPECT_EQ(M.AsyncExecutionPatches[0].ExecutorClass, TEXT("/") + Ns + TEXT("/Blueprints/BP_Executor.BP_Executor_C"));

	EXPECT_EQ(ToUtf8(M.ReplicationDigest), FQuorvelManifestFixture::Sha256Hex("Function:ServerFire:()\nProperty:Ammo:int32\nproperty:ammoMax:int32\n"));
	ASSERT_EQ(M.ReplicationSchema.Num(), 3);
	EXPECT_TRUE(M.ReplicationSchema[0].Equals(TEXT("Function:ServerFire:()"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(M.ReplicationSchema[1].Equals(TEXT("Property:Ammo:int32"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(M.ReplicationSchema[2].Equals(TEXT("property:ammoMax:int32"), ESearchCase::CaseSensitive));

	EXPECT_EQ(M.OverridePackages, (TArray<FString>{TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena/_Generated_/Cell_1"), TEXT("/Game/Props/Crate")}));
	ASSERT_EQ(M.SlotPatches.Num(), 1);
	EXPECT_EQ(M.SlotPatches[0].AssetPath, TEXT("/") + Ns + TEXT("/__Quorvel/DA_SlotPatch.DA_SlotPatch"));
	EXPECT_EQ(M.SlotPatches[0].SkeletonPath, TEXT("/Game/Characters/Hero_Skeleton.Hero_Skeleton"));
	ASSERT_EQ(M.SocketPatches.Num(), 1);
	EXPECT_EQ(M.SocketPatches[0].AssetPath, TEXT("/") + Ns + TEXT("/__Quorvel/DA_SocketPatch.DA_SocketPatch"));
	EXPECT_EQ(M.SocketPatches[0].TargetPath, TEXT("/Game/Props/Crate.Crate"));
	ASSERT_EQ(M.FunctionPatches.Num(), 1);
	EXPECT_EQ(M.FunctionPatches[0].TargetClassPath, TEXT("/Game/Blueprints/BP_Door.BP_Door_C"));
	ASSERT_EQ(M.DataPatches.Num(), 1);
	EXPECT_EQ(M.DataPatches[0].AssetPath, TEXT("/") + Ns + TEXT("/__Quorvel/DA_DataPatch.DA_DataPatch"));
	EXPECT_EQ(M.DataPatches[0].TargetTablePath, TEXT("/Game/Data/DT_Items.DT_Items"));
	ASSERT_EQ(M.MapOverrideGroups.Num(), 1);
	EXPECT_EQ(M.MapOverrideGroups[0].MapPath, TEXT("/Game/Maps/Arena"));
	EXPECT_EQ(M.MapOverrideGroups[0].PayloadPath, MapPak);
	EXPECT_EQ(M.MapOverrideGroups[0].Packages, (TArray<FString>{TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena/_Generated_/Cell_1")}));
	ASSERT_EQ(M.UsedEvents.Num(), 1);
	EXPECT_EQ(M.UsedEvents[0].EventId, TEXT("/Game/Events/OnRoundStart"));
	EXPECT_EQ(M.UsedEvents[0].Signature, TEXT("(int32 Round)"));

	ASSERT_EQ(M.Dependencies.Num(), 2);
	EXPECT_EQ(M.Dependencies.FindRef(TEXT("mod.shared-lib")), TEXT("^1.0.0"));
	EXPECT_EQ(M.Dependencies.FindRef(TEXT("mod.extra-maps")), TEXT(">=2.0.0 <3.0.0"));
	EXPECT_EQ(M.OptionalDependencies.Num(), 1);
	EXPECT_TRUE(M.OptionalDependencies.Contains(TEXT("mod.extra-maps")));
	ASSERT_EQ(M.Conflicts.Num(), 1);
	EXPECT_EQ(M.Conflicts.FindRef(TEXT("mod.old-arena")), TEXT("<1.0.0"));
}

TEST(QuorvelManifest, ReadStartsFromADefaultManifest)
{
	FQuorvelManifest Stale;
	const FQuorvelManifestReadResult Full = ReadManifestFixture(FQuorvelManifestFixture());
	ASSERT_TRUE(Full.bOk) << Full.Error;
	Stale = Full.Manifest;

	FScopedTempDir Temp;
	const FString Path = FQuorvelManifestFixture().Set("formatVersion", "4").WritePackage(Temp.Path());
	const TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	FString Error;
	ASSERT_FALSE(FQuorvelManifest::Read(Path, Stale, Error, &Policy));
	EXPECT_EQ(ToUtf8(Error), OldPackage);
	EXPECT_TRUE(Stale.Id.IsEmpty());
	EXPECT_EQ(Stale.Files.Num() + Stale.Dependencies.Num() + Stale.RuntimeCapabilityProofs.Num(), 0);

	// A translation Mod read over a full content manifest keeps nothing of it.
	Stale = Full.Manifest;
	FScopedTempDir Temp2;
	const FString TranslationPath = FQuorvelManifestFixture::Translation().WritePackage(Temp2.Path());
	ASSERT_TRUE(FQuorvelManifest::Read(TranslationPath, Stale, Error, &Policy)) << ToUtf8(Error);
	EXPECT_TRUE(Stale.bTranslationOnly);
	EXPECT_TRUE(Stale.EntryClass.IsEmpty() && Stale.NameMapAsset.IsEmpty());
	EXPECT_EQ(Stale.FunctionPatches.Num() + Stale.MapOverrideGroups.Num(), 0);
	EXPECT_EQ(Stale.RuntimeCapabilityProofs.Num(), 1);
}

TEST(QuorvelManifest, EveryOlderFormatVersionReadsWithItsOwnKeys)
{
	for (int32 Version = 5; Version <= 11; ++Version)
	{
		const FQuorvelManifestReadResult Result = ReadManifestFixture(FQuorvelManifestFixture().AsFormat(Version));
		ASSERT_TRUE(Result.bOk) << Version << ": " << Result.Error;
		EXPECT_EQ(Result.Manifest.FormatVersion, Version);
		EXPECT_EQ(Result.Manifest.SlotPatches.Num(), Version >= 6 ? 1 : 0) << Version;
		EXPECT_EQ(Result.Manifest.SocketPatches.Num(), Version >= 7 ? 1 : 0) << Version;
		EXPECT_EQ(Result.Manifest.FunctionPatches.Num(), Version >= 8 ? 1 : 0) << Version;
		EXPECT_EQ(Result.Manifest.DataPatches.Num(), Version >= 9 ? 1 : 0) << Version;
		EXPECT_EQ(Result.Manifest.ReplicationSchema.Num(), Version >= 9 ? 3 : 0) << Version;
		EXPECT_EQ(Result.Manifest.UsedEvents.Num(), Version >= 10 ? 1 : 0) << Version;
		EXPECT_EQ(Result.Manifest.RuntimeCapabilityProofs.Num(), Version >= 11 ? 2 : 0) << Version;
	}
}

TEST(QuorvelManifest, RefusesVersionsAndIdentityByKey)
{
	const std::string Ns = FQuorvelManifestFixture::Namespace;
	const FQuorvelManifestCase Cases[] = {
		{"formatVersion 4", SetKey("formatVersion", "4"), OldPackage},
		{"formatVersion 12", SetKey("formatVersion", "12"), OldPackage},
		{"formatVersion 7.5", SetKey("formatVersion", "7.5"), OldPackage},
		{"formatVersion missing", RemoveKey("formatVersion"), OldPackage},
		{"apiVersion 0", SetKey("apiVersion", "0"), OldPackage},
		{"apiVersion 1.5", SetKey("apiVersion", "1.5"), OldPackage},
		{"apiVersion 2^31", SetKey("apiVersion", "2147483648"), OldPackage},
		{"apiVersion missing", RemoveKey("apiVersion"), OldPackage},
		{"apiVersion 2^31-1", SetKey("apiVersion", "2147483647"), ""},
		{"name missing", RemoveKey("name"), "QV1001: missing/invalid string 'name'"},
		{"name empty", SetKey("name", "\"\""), "QV1001: missing/invalid string 'name'"},
		{"name 1025", SetKey("name", Quoted(std::string(1025, 'n'))), "QV1001: missing/invalid string 'name'"},
		{"name 1024", SetKey("name", Quoted(std::string(1024, 'n'))), ""},
		{"entryClass missing", RemoveKey("entryClass"), "QV1001: missing/invalid string 'entryClass'"},
		{"container missing", RemoveKey("container"), "QV1001: missing/invalid string 'container'"},
		{"id upper-case digits", SetKey("id", "\"mod.0123456789ABCDEF0123456789ABCDEF\""), BadIdentity},
		{"gameId not an id", SetKey("gameId", "\"Sample\""), BadIdentity},
		{"version two parts", SetKey("version", "\"1.2\""), BadIdentity},
		{"pluginName no prefix", SetKey("pluginName", "\"0123456789ABCDEF0123456789ABCDEF\""), BadIdentity},
		{"hostContract upper case", SetKey("hostContract", Quoted(std::string(64, 'C'))), BadIdentity},
		{"platform Linux", SetKey("platform", "\"Linux\""), BadIdentity},
		{"container zip", SetKey("container", "\"zip\""), BadIdentity},
		{"platform and container in other case", [](FQuorvelManifestFixture& F) { F.Set("platform", "\"WIN64\"").Set("container", "\"PAK\""); }, ""},
		{"pluginName lower-case digits",
			[Ns](FQuorvelManifestFixture& F)
			{
				std::string Lower = "QV_0123456789abcdef0123456789abcdef";
				F.Set("pluginName", Quoted(Lower))
					.Set("entryClass", Quoted("/" + Lower + "/Blueprints/BP_Entry.BP_Entry_C"));
			},
			""},
		{"guid with hyphens", SetKey("guid", "\"01234567-89AB-CDEF-0123-456789ABCDEF\""), ""},
		{"guid in braces", SetKey("guid", "\"{01234567-89ab-cdef-0123-456789abcdef}\""), ""},
		{"guid all zero", SetKey("guid", Quoted(std::string(32, '0'))), BadGuid},
		{"guid missing", RemoveKey("guid"), BadGuid},
		{"guid not a guid", SetKey("guid", "\"not-a-guid\""), BadGuid},
		{"guid of another Mod", SetKey("guid", "\"1123456789ABCDEF0123456789ABCDEF\""), BadGuid},
		{"fileStem missing", RemoveKey("fileStem"), BadGuid},
		{"fileStem slash", SetKey("fileStem", "\"a/b\""), BadGuid},
		{"fileStem backslash", SetKey("fileStem", "\"a\\\\b\""), BadGuid},
		{"fileStem colon", SetKey("fileStem", "\"C:stem\""), BadGuid},
		{"fileStem dots", SetKey("fileStem", "\"a..b\""), BadGuid},
		{"authorName 100", SetKey("authorName", Quoted(std::string(100, 'a'))), ""},
		{"authorName 101", SetKey("authorName", Quoted(std::string(101, 'a'))), BadAuthor},
		{"authorName missing", RemoveKey("authorName"), BadAuthor},
		{"sourceRevision upper case", SetKey("sourceRevision", Quoted(std::string(64, 'A'))), "QV1008: missing cooked source revision"},
		{"sourceRevision missing", RemoveKey("sourceRevision"), "QV1008: missing cooked source revision"},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifest, RefusesPackageKeysByKey)
{
	const std::string Key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
	const FQuorvelManifestCase Cases[] = {
		{"no publisher key", RemoveKey("publisherPublicKey"), ""},
		{"key 43 characters", SetKey("publisherPublicKey", Quoted(Key.substr(0, 43))), BadKey},
		{"key 45 characters", SetKey("publisherPublicKey", Quoted(Key + "=")), BadKey},
		{"key of 31 bytes", SetKey("publisherPublicKey", Quoted(Key.substr(0, 42) + "==")), BadKey},
		{"key of 33 bytes", SetKey("publisherPublicKey", Quoted(Key.substr(0, 43) + "A")), BadKey},
		{"key with padding bits set", SetKey("publisherPublicKey", Quoted(Key.substr(0, 42) + "9=")), BadKey},
		{"key not Base64", SetKey("publisherPublicKey", Quoted(Key.substr(0, 42) + "!=")), BadKey},
		{"key a number", SetKey("publisherPublicKey", "5"), BadKey},
		{"packageType missing", RemoveKey("packageType"), "QV1017: missing Mod package type"},
		{"packageType private", SetKey("packageType", "\"private\""), "QV1017: invalid Mod package type"},
		{"packageType array", SetKey("packageType", "[]"), "QV1017: invalid Mod package type"},
		{"game versions empty", SetKey("supportedGameVersions", "[]"), GameVersionCount},
		{"game versions not an array", SetKey("supportedGameVersions", "\"1.0\""), GameVersionCount},
		{"65 game versions", SetKey("supportedGameVersions", StringArray(65, [](int I) { return "v" + std::to_string(I); })), GameVersionCount},
		{"64 game versions", SetKey("supportedGameVersions", StringArray(64, [](int I) { return "v" + std::to_string(I); })), ""},
		{"equal game versions", SetKey("supportedGameVersions", "[\"1.0\",\"1.0\"]"), GameVersionBad},
		{"game versions differing in case", SetKey("supportedGameVersions", "[\"1.0-a\",\"1.0-A\"]"), GameVersionBad},
		{"game version with leading dash", SetKey("supportedGameVersions", "[\"-1.0\"]"), GameVersionBad},
		{"game version an object", SetKey("supportedGameVersions", "[{}]"), GameVersionBad},
		{"entryClass outside namespace", SetKey("entryClass", "\"/Game/BP_Entry.BP_Entry_C\""), BadEntry},
		{"entryClass without _C", SetKey("entryClass", Quoted("/" + std::string(FQuorvelManifestFixture::Namespace) + "/BP_Entry.BP_Entry")), BadEntry},
		{"entryClass climbing", SetKey("entryClass", Quoted("/" + std::string(FQuorvelManifestFixture::Namespace) + "/../BP.BP_C")), BadEntry},
		{"editableSource missing", RemoveKey("editableSource"), "QV1010: editableSource must be boolean"},
		{"editableSource text", SetKey("editableSource", "\"maybe\""), "QV1010: editableSource must be boolean"},
		{"editableSource true", SetKey("editableSource", "true"), "QV1017: cooked runtime must contain no editable source"},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifest, RefusesPayloadListsByEntry)
{
	const std::string Digest = std::string(64, 'e');
	auto AddFile = [Digest](const std::string& Path)
	{
		return [Path, Digest](FQuorvelManifestFixture& F)
		{ F.Set("files[7]", "{\"path\":" + Quoted(Path) + ",\"sha256\":" + Quoted(Digest) + ",\"size\":1}"); };
	};
	const FQuorvelManifestCase Cases[] = {
		{"one entry", SetKey("files", "[{\"path\":\"catalog.json\",\"sha256\":\"" + Digest + "\",\"size\":1}]"), PayloadCount},
		{"files not an array", SetKey("files", "{}"), PayloadCount},
		{"size 2^34", SetKey("files[2].size", "17179869184"), ""},
		{"size 2^34+1", SetKey("files[2].size", "17179869185"), PayloadSize},
		{"size -1", SetKey("files[2].size", "-1"), PayloadSize},
		{"size 0.5", SetKey("files[2].size", "0.5"), PayloadSize},
		{"size missing", RemoveKey("files[2].size"), PayloadSize},
		{"path missing", RemoveKey("files[2].path"), "QV1001: missing/invalid string 'path'"},
		{"sha256 missing", RemoveKey("files[2].sha256"), "QV1001: missing/invalid string 'sha256'"},
		{"entry not an object", SetKey("files[2]", "5"), "QV1001: missing/invalid string 'path'"},
		{"sha256 upper case", SetKey("files[2].sha256", Quoted(std::string(64, 'E'))), PayloadPath},
		{"paths differing in case", AddFile("COVER.PNG"), PayloadPath},
		{"source.zip", AddFile("source.zip"), PayloadPath},
		{"unknown name", AddFile("readme.txt"), PayloadPath},
		{"map Pak with upper-case digest", AddFile("maps/" + std::string(64, 'A') + ".pak"), PayloadPath},
		{"map Pak with short digest", AddFile("maps/" + std::string(63, 'a') + ".pak"), PayloadPath},
		{"map Pak without .pak", AddFile("maps/" + std::string(64, 'a') + ".zip"), PayloadPath},
		{"catalog missing", [](FQuorvelManifestFixture& F) { F.RemovePayload("catalog.json"); }, PayloadMissing},
		{"content missing", [](FQuorvelManifestFixture& F) { F.RemovePayload("content.pak"); }, PayloadMissing},
		{"declared translation missing", [](FQuorvelManifestFixture& F) { F.RemovePayload("Translations/de-DE.json"); },
			"QV2507: declared translation payload missing"},
		{"translation payload in other case",
			[](FQuorvelManifestFixture& F) { F.Set("files[0].path", "\"translations/FR.json\""); }, ""},
	};
	ExpectManifestCases(Cases, std::size(Cases));
}

TEST(QuorvelManifest, PayloadCountFollowsFormatAndTranslations)
{
	const std::string Digest = std::string(64, 'e');
	// Format 9 without translations: at most four entries.
	auto NoTranslations = [](FQuorvelManifestFixture& F)
	{
		F.AsFormat(9).Remove("localizationPatches").Remove("localizationDefaultCulture");
		F.RemovePayload("Translations/fr.json").RemovePayload("Translations/de-DE.json");
	};
	const FQuorvelManifestCase Cases[] = {
		{"four at format 9", NoTranslations, ""},
		{"five at format 9",
			[&](FQuorvelManifestFixture& F)
			{
				NoTranslations(F);
				F.Set("files[4]", "{\"path\":\"extra\",\"sha256\":\"" + Digest + "\",\"size\":1}");
			},
			PayloadCount},
		{"map Pak at format 9",
			[&](FQuorvelManifestFixture& F)
			{
				F.AsFormat(9).SetPayload(FQuorvelManifestFixture::MapPak(), "x");
				F.RemovePayload("cover.png");
			},
			PayloadPath},
	};
	ExpectManifestCases(Cases, std::size(Cases));

	// Format 10 and later: 64 map Paks more, plus one per translation; 64 groups is the limit.
	FQuorvelManifestFixture Fixture;
	TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	std::string Groups = "[";
	std::string Overrides = "[\"/Game/Props/Crate\"";
	Fixture.RemovePayload(FQuorvelManifestFixture::MapPak());
	for (int Index = 0; Index < 64; ++Index)
	{
		const std::string Map = "/Game/Maps/M" + std::to_string(Index);
		const std::string Pak = "maps/" + FQuorvelManifestFixture::Sha256Hex(Map) + ".pak";
		Policy.Add(UTF8_TO_TCHAR(Map.c_str()));
		Fixture.SetPayload(Pak, "pak " + std::to_string(Index));
		Groups += std::string(Index ? "," : "") + "{\"mapPath\":" + Quoted(Map) + ",\"payloadPath\":" + Quoted(Pak) + ",\"packages\":[" + Quoted(Map) + "]}";
		Overrides += "," + Quoted(Map);
	}
	Fixture.Set("mapOverrideGroups", Groups + "]").Set("overridePackages", Overrides + "]");
	const FQuorvelManifestReadResult Full = ReadManifestFixture(Fixture, Policy);
	ASSERT_TRUE(Full.bOk) << Full.Error;
	EXPECT_EQ(Full.Manifest.Files.Num(), 70);
	EXPECT_EQ(Full.Manifest.MapOverrideGroups.Num(), 64);

	Fixture.Set("files[70]", "{\"path\":\"extra\",\"sha256\":\"" + Digest + "\",\"size\":1}");
	EXPECT_EQ(ReadManifestFixture(Fixture, Policy).Error, PayloadCount);
}

TEST(QuorvelManifest, ReadsTheFileWithinItsSizeLimit)
{
	FScopedTempDir Temp;
	const FQuorvelManifestFixture Fixture;
	Fixture.WritePackage(Temp.Path());
	const FString Path = Temp / TEXT("manifest.json");
	const TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	FQuorvelManifest Manifest;
	FString Error;

	std::string Text = Fixture.Text();
	Text.resize(1048576, ' ');
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	EXPECT_TRUE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy)) << ToUtf8(Error);
	EXPECT_EQ(ToUtf8(Manifest.ManifestSha256), FQuorvelManifestFixture::Sha256Hex(Text));

	Text.push_back(' ');
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	EXPECT_FALSE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy));
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1002: JSON missing or exceeds size limit: ", 0) == 0) << ToUtf8(Error);

	// The digest is of the text: a byte-order mark in front does not change it.
	Text = "\xEF\xBB\xBF" + Fixture.Text();
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	ASSERT_TRUE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy)) << ToUtf8(Error);
	EXPECT_EQ(ToUtf8(Manifest.ManifestSha256), FQuorvelManifestFixture::Sha256Hex(Fixture.Text()));

	EXPECT_FALSE(FQuorvelManifest::Read(Temp / TEXT("missing.json"), Manifest, Error, &Policy));
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1002: ", 0) == 0) << ToUtf8(Error);
	Text = "[1]";
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	EXPECT_FALSE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy));
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1003: ", 0) == 0) << ToUtf8(Error);
}

TEST(QuorvelManifest, SignedFixtureVerifiesAgainstItsPublisherKey)
{
	FScopedTempDir Temp;
	FQuorvelManifestFixture Fixture;
	const FQuorvelTestSigningKey& Key = FQuorvelTestSigningKey::Shared();
	const FString Path = Fixture.WriteSignedPackage(Temp.Path(), Key);
	const TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	FQuorvelManifest Manifest;
	FString Error;
	ASSERT_TRUE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy)) << ToUtf8(Error);
	EXPECT_EQ(Manifest.PublisherPublicKey, Key.PublicKeyBase64());
	const std::string Text = Fixture.Text();
	EXPECT_EQ(ReadBytes(Path), std::vector<uint8>(Text.begin(), Text.end()));
	EXPECT_TRUE(QuorvelSignature::VerifySignature(Temp.Path(), Manifest, false, Error)) << ToUtf8(Error);

	// The same package with one manifest byte changed no longer verifies.
	std::vector<uint8> Bytes = ReadBytes(Path);
	Bytes[Bytes.size() / 2] ^= 1;
	WriteBytes(Path, Bytes);
	EXPECT_FALSE(QuorvelSignature::VerifySignature(Temp.Path(), Manifest, false, Error));
}

TEST(QuorvelManifest, WithoutAPolicyUsesTheProjectSettings)
{
	FScopedTempDir Temp;
	const FString Path = FQuorvelManifestFixture().WritePackage(Temp.Path());
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const TArray<FString> Saved = Settings->AllowedOverridePackages;
	FQuorvelManifest Manifest;
	FString Error;

	Settings->AllowedOverridePackages = FQuorvelManifestFixture::OverridePolicy();
	EXPECT_TRUE(FQuorvelManifest::Read(Path, Manifest, Error)) << ToUtf8(Error);

	// Without the skeleton the slot patch is no longer approved.
	Settings->AllowedOverridePackages.Remove(TEXT("/Game/Characters/Hero_Skeleton"));
	EXPECT_FALSE(FQuorvelManifest::Read(Path, Manifest, Error));
	EXPECT_EQ(ToUtf8(Error), "QV1112: invalid or unapproved skeleton Slot patch");

	// An explicit policy wins over the settings.
	const TArray<FString> Policy = FQuorvelManifestFixture::OverridePolicy();
	EXPECT_TRUE(FQuorvelManifest::Read(Path, Manifest, Error, &Policy)) << ToUtf8(Error);
	Settings->AllowedOverridePackages = Saved;
}
