/*
 * Writes a stage folder by hand, publishes it with the real command and opens the resulting
 * package to compare its manifest with the shared manifest fixture. WriteStage must come first,
 * because it sets the Mod project path that Publish passes on; PublishedManifest then unpacks the
 * package, its inner runtime archive and the manifest in turn, collecting the payload names on the
 * way. A test varies what is published mainly through the host usage it gives to WriteStage. All
 * files, the publisher key included, live under one temporary folder.
 */
#include "ModBakeStage.h"
#include "ModPublisher.h"
#include "ModStage.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "QuorvelArchive.h"
#include "QuorvelFiles.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelTestSupport.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	FString Json(const TSharedRef<FJsonObject>& Object)
	{
		return QuorvelModStage::ToJson(Object, false);
	}
}

// What a baked stage's "host-usage.json" says the Mod uses of the game is what "publish" signs into
// the manifest: every list, the capabilities and runtime modules, the network schema, the override
// packages, the map override groups (each naming the map Pak the build wrote for it), the patch
// lists and the name map; the Mod project's own patch lists give way to the bake's.
class ModPublisherTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The environment belongs to the whole process, so the old value is kept for TearDown.
		// Pointing the variable into Temp keeps publishing away from a key the user may already
		// have.
		PreviousKey = FPlatformMisc::GetEnvironmentVariable(TEXT("QUORVEL_PUBLISHER_KEY"));
		FPlatformMisc::SetEnvironmentVar(TEXT("QUORVEL_PUBLISHER_KEY"), *(Temp / TEXT("Keys/PublisherKey.pem")));
	}

	void TearDown() override { FPlatformMisc::SetEnvironmentVar(TEXT("QUORVEL_PUBLISHER_KEY"), *PreviousKey); }

	// The encoding is fixed, so the bytes on disk do not depend on which characters Text holds. A
	// failed write ends this function but not the test that called it.
	static void Write(const FString& Path, const FString& Text)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)) << Utf8(Path);
	}

	// Text that is not a JSON object is recorded as a failure and yields an empty object, so
	// callers can go on without a null check.
	static TSharedRef<FJsonObject> Parse(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		EXPECT_TRUE(FJsonSerializer::Deserialize(Reader, Object)) << Utf8(Text);
		return Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>();
	}

	// Turns a value into one-line text so that whole JSON trees can be compared and shown in a
	// failure message. A missing key becomes "(absent)", so a key missing on one side differs from
	// an empty list, while one missing on both sides counts as equal.
	static FString Print(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid())
		{
			return TEXT("(absent)");
		}
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Value, FString(), Writer);
		Writer->Close();
		return Text;
	}

	// A stage as "build" leaves it for a baked Mod of the manifest fixture's game and identity.
	void WriteStage(const TSharedRef<FJsonObject>& HostUsage)
	{
		const FQuorvelManifestFixture Expected;
		const FString Game = Temp / TEXT("Game/Game.uproject");
		Write(Game, TEXT("{}"));
		FString Ini = TEXT("[/Script/QuorvelRuntime.QuorvelSettings]\n");
		// The game must allow the packages the Mod replaces, so each one gets its own "+" line,
		// which adds to the list.
		for (const FString& Package : FQuorvelManifestFixture::OverridePolicy())
		{
			Ini += TEXT("+AllowedOverridePackages=") + Package + TEXT("\n");
		}
		Write(Temp / TEXT("Game/Config/DefaultGame.ini"), Ini);

		FQuorvelManifestFixture Project = FQuorvelManifestFixture::SourceProject();
		Project.Set("localizationPatches", "[]").Remove("localizationDefaultCulture");
		// The project's own patch lists, which the bake's replace.
		Project.Set("functionPatches", "[{\"assetPath\": \"/QV_0123456789ABCDEF0123456789ABCDEF/Old.Old\", \"targetClassPath\": \"/Game/Blueprints/BP_Door.BP_Door_C\"}]");
		ModProject = Temp / TEXT("Mod/project.json");
		Write(ModProject, FString(UTF8_TO_TCHAR(Project.Text().c_str())));
		// The stage gets the same project text as the Mod folder, so both copies hold the patch
		// list that must not reach the manifest.
		Write(Stage / TEXT("project.json"), FString(UTF8_TO_TCHAR(Project.Text().c_str())));

		// Ties the stage to its plugin, its game project and the Mod project it was built from.
		const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("plugin"), UTF8_TO_TCHAR(FQuorvelManifestFixture::Namespace));
		Record->SetStringField(TEXT("gameProject"), Game);
		Record->SetStringField(TEXT("modProject"), ModProject);
		Write(Stage / TEXT("stage.json"), Json(Record));

		// The game's proof as the game program writes it: the fixture's Game proof.
		const TSharedPtr<FJsonObject> Fixed = Expected.Root()->GetArrayField(TEXT("runtimeCapabilityProofs"))[0]->AsObject();
		// The proof is rebuilt from its manifest form, because the game writes it in another
		// shape. A bare module name such as "Core" in linkedModules, for example, becomes {"name":
		// "Core", "linked": true} under modules.
		const TSharedRef<FJsonObject> Proof = MakeShared<FJsonObject>();
		for (const TCHAR* Key : {TEXT("target"), TEXT("contractId"), TEXT("pluginSourceSha256"), TEXT("executableSha256")})
		{
			Proof->SetStringField(Key, Fixed->GetStringField(Key));
		}
		TArray<TSharedPtr<FJsonValue>> Modules;
		for (const TSharedPtr<FJsonValue>& Name : Fixed->GetArrayField(TEXT("linkedModules")))
		{
			const TSharedRef<FJsonObject> Module = MakeShared<FJsonObject>();
			Module->SetStringField(TEXT("name"), Name->AsString());
			Module->SetBoolField(TEXT("linked"), true);
			Modules.Add(MakeShared<FJsonValueObject>(Module));
		}
		Proof->SetArrayField(TEXT("modules"), Modules);
		TArray<TSharedPtr<FJsonValue>> Plugins;
		for (const TSharedPtr<FJsonValue>& Evidence : Fixed->GetArrayField(TEXT("pluginEvidence")))
		{
			// Copies the object before adding a field, so the fixture's own evidence does not gain
			// "enabled".
			const TSharedRef<FJsonObject> Plugin = MakeShared<FJsonObject>(*Evidence->AsObject());
			Plugin->SetBoolField(TEXT("enabled"), true);
			Plugins.Add(MakeShared<FJsonValueObject>(Plugin));
		}
		Proof->SetArrayField(TEXT("plugins"), Plugins);
		Write(Stage / TEXT("proof-Game.json"), Json(Proof));

		// The Paks hold a few words of text: the tests look at payload names and manifest keys,
		// not into the Paks.
		Write(Stage / TEXT("Runtime/content.pak"), TEXT("content"));
		Write(Stage / TEXT("Runtime/override.pak"), TEXT("override"));
		Write(Stage / TEXT("Runtime") / UTF8_TO_TCHAR(FQuorvelManifestFixture::MapPak().c_str()), TEXT("the Arena's family"));
		Write(Stage / TEXT("Runtime/catalog.json"), TEXT("{\"formatVersion\":1,\"types\":[]}"));
		// The one input the tests vary. It can be rewritten alone later while the rest of the
		// stage stays in use.
		Write(Stage / TEXT("host-usage.json"), Json(HostUsage));
	}

	// Reports the outcome instead of asserting it, so that a refusal can be tested too. OutErr is
	// replaced on each call and standard output is dropped.
	bool Publish(std::string& OutErr)
	{
		FToolArguments Arguments;
		Arguments.Values = {{"stage", Utf8(Stage)}, {"output", Utf8(Temp / TEXT("Out"))}, {"package-file", Utf8(PackageFile)}, {"mod-project", Utf8(ModProject)}};
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		const bool bPublished = QuorvelModPublisher::Run(Arguments, Output) == EToolExit::Success;
		OutErr = Err.str();
		return bPublished;
	}

	// The signed manifest inside the published package's "runtime.zip".
	TSharedRef<FJsonObject> PublishedManifest()
	{
		FString Error;
		TArray<FQuorvelArchiveEntry> Entries;
		EXPECT_TRUE(InspectModArchive(PackageFile, 1 << 26, Entries, Error, EQuorvelArchiveLayout::Source)) << Utf8(Error);
		const FQuorvelArchiveEntry* Runtime = Entries.FindByPredicate([](const FQuorvelArchiveEntry& Entry) { return Entry.Name == TEXT("runtime.zip"); });
		const FString RuntimeFile = Temp / TEXT("runtime.zip");
		const FString ManifestFile = Temp / TEXT("manifest.json");
		TArray<FQuorvelArchiveEntry> RuntimeEntries;
		// Each step needs the one before it: the entry must be found before it is extracted, and
		// extracted before it is inspected. The outer package is read with the Source layout and
		// the inner archive with the Runtime layout.
		if (Runtime == nullptr || !ExtractModArchiveEntry(PackageFile, *Runtime, &RuntimeFile, Error) || !InspectModArchive(RuntimeFile, 1 << 26, RuntimeEntries, Error, EQuorvelArchiveLayout::Runtime))
		{
			ADD_FAILURE() << "no runtime.zip: " << Utf8(Error);
			return MakeShared<FJsonObject>();
		}
		for (const FQuorvelArchiveEntry& Entry : RuntimeEntries)
		{
			// Names are gathered in a pass of their own, because the search below returns as soon
			// as it finds the manifest. The list is not cleared, so a second call in one test
			// would add to it.
			PayloadNames.Add(Entry.Name);
		}
		for (const FQuorvelArchiveEntry& Entry : RuntimeEntries)
		{
			if (Entry.Name == TEXT("manifest.json") && ExtractModArchiveEntry(RuntimeFile, Entry, &ManifestFile, Error))
			{
				FString Text;
				FFileHelper::LoadFileToString(Text, *ManifestFile);
				return Parse(Text);
			}
		}
		// Reaching this point means no manifest was found or extracted. The empty object lets the
		// caller's comparisons report their differences.
		ADD_FAILURE() << "no manifest.json";
		return MakeShared<FJsonObject>();
	}

	// Declared first, because the initial values of Stage and PackageFile are built from it and
	// members are initialised in declaration order.
	FScopedTempDir Temp;
	FString PreviousKey;
	FString Stage = Temp / TEXT("Game/Saved/Quorvel/Build/QV_0123456789ABCDEF0123456789ABCDEF");
	FString ModProject;
	FString PackageFile = Temp / TEXT("Out/ArenaTweaks.umod");
	TArray<FString> PayloadNames;
};

TEST_F(ModPublisherTest, SignsWhatTheBakeSaysTheModUsesOfTheGame)
{
	const FQuorvelManifestFixture Expected;
	// The same list drives both directions: these keys are copied into the host usage, and after
	// publishing they are compared with the fixture.
	const TCHAR* const Keys[] = {TEXT("usedHost"), TEXT("requiredCapabilities"), TEXT("requiredRuntimeModules"), TEXT("networkCompatibility"),
		TEXT("overridePackages"), TEXT("mapOverrideGroups"), TEXT("slotPatches"), TEXT("socketPatches"), TEXT("functionPatches"), TEXT("asyncExecutionPatches"),
		TEXT("dataPatches"), TEXT("nameMapAsset")};
	// The catalog run writes the groups without their payload: the build names the map Pak.
	const TSharedRef<FJsonObject> HostUsage = MakeShared<FJsonObject>();
	for (const TCHAR* Key : Keys)
	{
		HostUsage->SetField(Key, Expected.Root()->TryGetField(Key));
	}
	TArray<TSharedPtr<FJsonValue>> Groups;
	for (const TSharedPtr<FJsonValue>& Group : Expected.Root()->GetArrayField(TEXT("mapOverrideGroups")))
	{
		// SetField above shared the fixture's own values with HostUsage. Removing the payload path
		// from a copy leaves Expected intact, and it is needed whole for the comparison below.
		const TSharedRef<FJsonObject> Baked = MakeShared<FJsonObject>(*Group->AsObject());
		Baked->RemoveField(TEXT("payloadPath"));
		Groups.Add(MakeShared<FJsonValueObject>(Baked));
	}
	// Replaces the groups that the loop over Keys copied in.
	HostUsage->SetArrayField(TEXT("mapOverrideGroups"), Groups);
	HostUsage->SetArrayField(TEXT("blueprintPatchTargets"), {MakeShared<FJsonValueString>(TEXT("/Game/Blueprints/BP_Door"))});
	WriteStage(HostUsage);

	std::string Err;
	ASSERT_TRUE(Publish(Err)) << Err;
	const TSharedRef<FJsonObject> Manifest = PublishedManifest();
	for (const TCHAR* Key : Keys)
	{
		EXPECT_EQ(Print(Manifest->TryGetField(Key)), Print(Expected.Root()->TryGetField(Key))) << Utf8(Key);
	}
	// Checked on its own as well, because this value was not in the host usage: the publisher has
	// to add it from the group's map path.
	EXPECT_EQ(Manifest->GetArrayField(TEXT("mapOverrideGroups"))[0]->AsObject()->GetStringField(TEXT("payloadPath")),
		QuorvelModBake::MapPakPath(UTF8_TO_TCHAR(FQuorvelManifestFixture::MapPath)));
	EXPECT_TRUE(PayloadNames.Contains(QuorvelModBake::MapPakPath(UTF8_TO_TCHAR(FQuorvelManifestFixture::MapPath)))) << "the map Pak travels in the runtime";
	EXPECT_FALSE(Manifest->HasField(TEXT("blueprintPatchTargets"))) << "the build's own list stays out of the manifest";
}

// A bake that leaves a key out leaves it out of the manifest too, even where the Mod project has
// its own list; a map group without its map refuses the publishing.
TEST_F(ModPublisherTest, TakesNoListFromTheProjectOfABakedModAndRefusesAGroupWithoutItsMap)
{
	const FQuorvelManifestFixture Expected;
	const TSharedRef<FJsonObject> HostUsage = MakeShared<FJsonObject>();
	// The four keys here and the three empty lists below say nothing of functionPatches, while
	// WriteStage gives the project such a list. Its absence from the manifest shows that the
	// project's list is not used as a fallback.
	for (const TCHAR* Key : {TEXT("usedHost"), TEXT("requiredCapabilities"), TEXT("requiredRuntimeModules"), TEXT("networkCompatibility")})
	{
		HostUsage->SetField(Key, Expected.Root()->TryGetField(Key));
	}
	HostUsage->SetArrayField(TEXT("overridePackages"), {});
	HostUsage->SetArrayField(TEXT("mapOverrideGroups"), {});
	HostUsage->SetArrayField(TEXT("asyncExecutionPatches"), {});
	WriteStage(HostUsage);
	// The lists of overrides are empty, so the Paks that would carry them are taken out of the
	// stage to match.
	IFileManager::Get().Delete(*(Stage / TEXT("Runtime/override.pak")));
	IFileManager::Get().Delete(*(Stage / TEXT("Runtime") / UTF8_TO_TCHAR(FQuorvelManifestFixture::MapPak().c_str())));

	std::string Err;
	ASSERT_TRUE(Publish(Err)) << Err;
	const TSharedRef<FJsonObject> Manifest = PublishedManifest();
	EXPECT_FALSE(Manifest->HasField(TEXT("functionPatches"))) << Utf8(Print(Manifest->TryGetField(TEXT("functionPatches"))));
	EXPECT_FALSE(Manifest->HasField(TEXT("socketPatches")));
	// The host usage has no nameMapAsset here, so the value comes from the publisher, built on the
	// plugin's name.
	EXPECT_EQ(Manifest->GetStringField(TEXT("nameMapAsset")), TEXT("/QV_0123456789ABCDEF0123456789ABCDEF/__Quorvel/DA_NameMap.DA_NameMap"))
		<< "a content Mod names its name map";

	// A group with no fields at all, and so without a map. Just this file of the stage is
	// rewritten, which leaves the group as the sole cause of the refusal.
	HostUsage->SetArrayField(TEXT("mapOverrideGroups"), {MakeShared<FJsonValueObject>(MakeShared<FJsonObject>())});
	Write(Stage / TEXT("host-usage.json"), Json(HostUsage));
	// The first publishing left a package at this path. Without deleting it, the last check could
	// not tell whether the refused run had written one.
	IFileManager::Get().Delete(*PackageFile);
	EXPECT_FALSE(Publish(Err));
	EXPECT_EQ(Err, "QV4906: the stage's use of the game holds a map override group without its map\n");
	EXPECT_FALSE(IFileManager::Get().FileExists(*PackageFile));
}
