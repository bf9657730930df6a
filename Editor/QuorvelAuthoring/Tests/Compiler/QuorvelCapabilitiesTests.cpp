/*
 * Checks how the authoring compiler holds assets, script packages, whole objects and packages to
 * the capabilities a Contract grants. A test writes a JSON catalogue to disk, which says what each
 * capability covers, and grants ids, packages or modules on the shared Contract. It then calls a
 * Validate function and compares three results: the verdict, the ids collected in Required and the
 * exact error text. Catalogue and Contract both persist between checks within a test, so loops
 * over cases replace the catalogue or clear the grants before each case. QV2401 means covered but
 * not granted; QV2403 means that no entry or owner was found for the object.
 */
#include "Compiler/QuorvelCapabilities.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "MetasoundAssets.h"
#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "UObject/Package.h"
#include "WorldPartition/WorldPartition.h"

namespace
{
	// Each test writes its own catalogue into a private copy of the distribution.
	class QuorvelCapabilitiesTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// This has to happen before a test calls WriteCatalogue, which overwrites whatever
			// file the catalogue path names at that moment.
			Workspace.UsePrivateDistribution();
			Workspace.UseInProcess();
		}

		// Writes the catalogue with a time stamp of its own, so that the cache sees a new file.
		void WriteCatalogue(const FString& Text)
		{
			const FString Path = QuorvelCompiler::GetCapabilityCataloguePath();
			Workspace.WriteText(Path, Text);
			// Writes goes up before it is used, so the first catalogue is stamped one second after
			// the start of 2030 and the second one two seconds after. Fixed steps keep two quick
			// writes apart even where the clock or the file system would give them the same time.
			IFileManager::Get().SetTimeStamp(*Path, FDateTime(2030, 1, 1) + FTimespan::FromSeconds(++Writes));
		}
		// Appends a record and leaves earlier ones in place, so grants add up until a test resets
		// AuthoringCapabilities. The method can be const because it changes the Contract pointed
		// to, not the fixture itself.
		void Grant(const TCHAR* Id, TArray<FString> ScriptPackages = {}, TArray<FString> RuntimeModules = {}) const
		{
			FQuorvelCapabilityInfo& Capability = Contract->AuthoringCapabilities.AddDefaulted_GetRef();
			Capability.Id = Id;
			Capability.ScriptPackages = MoveTemp(ScriptPackages);
			Capability.RuntimeModules = MoveTemp(RuntimeModules);
		}

		int32 Writes = 0;
	};

	// The order and the letter case matter here: "data" and "second" both cover the data table
	// class, "data" comes first, and only its class name is in lower case. Tests rely on this to
	// show which entry decides and to edit one entry without touching the other.
	const TCHAR* Catalogue = TEXT("{\"schemaVersion\": 1, \"capabilities\": [")
		TEXT("{\"id\": \"data\", \"assetClasses\": [\"datatable\"]},")
		TEXT("{\"id\": \"blueprint\", \"assetClasses\": [\"Blueprint\"], \"scriptPackages\": [\"/Script/Engine\"], \"runtimeModules\": [\"QuorvelRuntime\"]},")
		TEXT("{\"id\": \"second\", \"assetClasses\": [\"DataTable\"]}]}");

	// Builds a catalogue whose entries have distinct ids and nothing else, so that the number of
	// entries is the one thing that varies. A Count of 2 gives the ids c0 and c1.
	FString Capabilities(int32 Count)
	{
		TArray<FString> Entries;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Entries.Add(FString::Printf(TEXT("{\"id\": \"c%d\"}"), Index));
		}
		return TEXT("{\"schemaVersion\": 1, \"capabilities\": [") + FString::Join(Entries, TEXT(",")) + TEXT("]}");
	}
}

TEST_F(QuorvelCapabilitiesTest, AMalformedCatalogueRefusesEveryCheckThatNeedsIt)
{
	struct FCase
	{
		const char* Name;
		FString Text;
		bool bValid;
	};
	const FCase Cases[] = {
		{"schema version 2", TEXT("{\"schemaVersion\": 2, \"capabilities\": []}"), false},
		{"capabilities not an array", TEXT("{\"schemaVersion\": 1, \"capabilities\": {}}"), false},
		{"64 capabilities", Capabilities(64), true},
		{"65 capabilities", Capabilities(65), false},
		{"an entry that is no object", TEXT("{\"schemaVersion\": 1, \"capabilities\": [\"data\"]}"), false},
		{"a class that is no string", TEXT("{\"schemaVersion\": 1, \"capabilities\": [{\"id\": \"data\", \"assetClasses\": [1]}]}"), false},
		{"an entry without an id", TEXT("{\"schemaVersion\": 1, \"capabilities\": [{\"assetClasses\": []}]}"), false},
	};
	// The Contract needs at least one grant here: with none, the asset check passes without regard
	// to the catalogue, as the end of this test shows, and the refusals below would not occur.
	Grant(TEXT("data"));
	for (const FCase& Case : Cases)
	{
		WriteCatalogue(Case.Text);
		FString Error;
		TSet<FString> Required;
		EXPECT_EQ(QuorvelCompiler::LoadCapabilityCatalogue(Error).IsValid(), Case.bValid) << Case.Name;
		if (!Case.bValid)
		{
			EXPECT_EQ(Error, QuorvelCompiler::InvalidCatalogue) << Case.Name;
			EXPECT_FALSE(QuorvelCompiler::ValidateAssetCapability(UDataTable::StaticClass(), *Contract, Required, Error)) << Case.Name;
			EXPECT_EQ(Error, QuorvelCompiler::InvalidCatalogue) << Case.Name;
		}
	}
	// The file on disk is still the last case's, the entry without an id, so this also shows that
	// a Contract without grants passes while the catalogue is malformed.
	Contract->AuthoringCapabilities.Reset();
	FString Error;
	TSet<FString> Required;
	EXPECT_TRUE(QuorvelCompiler::ValidateAssetCapability(UDataTable::StaticClass(), *Contract, Required, Error)) << "a Contract without capabilities restricts nothing";
	EXPECT_TRUE(Required.IsEmpty());
}

TEST_F(QuorvelCapabilitiesTest, TheFirstCoveringEntryDecidesAndItsIdIsRecorded)
{
	WriteCatalogue(Catalogue);
	// The grant is in upper case while the catalogue says "data". They match all the same, and
	// Required receives the catalogue's spelling.
	Grant(TEXT("DATA"));
	FString Error;
	TSet<FString> Required;
	EXPECT_TRUE(QuorvelCompiler::ValidateAssetCapability(UDataTable::StaticClass(), *Contract, Required, Error)) << Utf8(Error);
	EXPECT_EQ(Required.Array(), TArray<FString>{TEXT("data")}) << "the first entry naming the class (any case) decides";

	EXPECT_FALSE(QuorvelCompiler::ValidateAssetCapability(UBlueprint::StaticClass(), *Contract, Required, Error));
	EXPECT_EQ(Error, TEXT("QV2401: game SDK does not permit authoring capability: blueprint"));
	EXPECT_FALSE(QuorvelCompiler::ValidateAssetCapability(UQuorvelProtectionTestAsset::StaticClass(), *Contract, Required, Error));
	EXPECT_EQ(Error, TEXT("QV2403: no validated authoring capability adapter for asset type: ") + UQuorvelProtectionTestAsset::StaticClass()->GetPathName());

	// The case-sensitive search changes the first entry alone. Ignoring case would also rename
	// "DataTable" in the last entry, leaving the class uncovered and giving QV2403 instead. As it
	// is, "second" becomes the first entry to cover the class, and the grant of "data" no longer
	// helps.
	WriteCatalogue(FString(Catalogue).Replace(TEXT("\"datatable\""), TEXT("\"Other\""), ESearchCase::CaseSensitive));
	Required.Reset();
	EXPECT_FALSE(QuorvelCompiler::ValidateAssetCapability(UDataTable::StaticClass(), *Contract, Required, Error)) << "an edited catalogue applies at once";
	EXPECT_EQ(Error, TEXT("QV2401: game SDK does not permit authoring capability: second"));
}

TEST_F(QuorvelCapabilitiesTest, ScriptPackagesAreGovernedOnlyWhenTheCatalogueCoversThem)
{
	WriteCatalogue(Catalogue);
	struct FCase
	{
		const char* Name;
		const TCHAR* Package;
		TFunction<void()> Grants;
		bool bAllowed;
		TArray<FString> Recorded;
		FString Error;
	};
	// Recorded holds the id of the Contract's record, not the catalogue's: /Script/Engine is
	// covered by "blueprint", yet a grant through the record "engine" records "engine". When two
	// records grant the same package it is allowed, but neither id is recorded. A refusal names
	// the catalogue's id, since no record matched.
	const FCase Cases[] = {
		{"not covered", TEXT("/Script/UMG"), [this] { Grant(TEXT("other")); }, true, {}, FString()},
		{"covered, granted by one record's package", TEXT("/Script/Engine"), [this] { Grant(TEXT("engine"), {TEXT("/script/engine")}); }, true, {TEXT("engine")}, FString()},
		{"covered, granted by one record's module", TEXT("/Script/QuorvelRuntime"), [this] { Grant(TEXT("rt"), {}, {TEXT("QuorvelRuntime")}); }, true,
			{TEXT("rt")}, FString()},
		{"covered, granted by two records", TEXT("/Script/Engine"), [this] {
			 Grant(TEXT("a"), {TEXT("/Script/Engine")});
			 Grant(TEXT("b"), {TEXT("/Script/Engine")});
		 }, true, {}, FString()},
		{"covered, not granted", TEXT("/Script/Engine"), [this] { Grant(TEXT("other")); }, false, {},
			TEXT("QV2401: game SDK does not permit authoring capability: blueprint")},
	};
	for (const FCase& Case : Cases)
	{
		// Without this reset, the records from earlier cases would still grant /Script/Engine and
		// the last case would pass.
		Contract->AuthoringCapabilities.Reset();
		Case.Grants();
		FString Error;
		TSet<FString> Required;
		EXPECT_EQ(QuorvelCompiler::ValidateScriptPackageCapability(Case.Package, *Contract, Required, Error), Case.bAllowed) << Case.Name;
		EXPECT_EQ(Required.Array(), Case.Recorded) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}
}

TEST_F(QuorvelCapabilitiesTest, ABlueprintIsJudgedByItsParentsPackagesAndAGeneratedClassByItsBlueprint)
{
	WriteCatalogue(Catalogue);
	// The id alone is enough: the record lists no script packages, but the catalogue's "blueprint"
	// entry covers both the asset class and /Script/Engine, the package of the parent class
	// AActor.
	Grant(TEXT("blueprint"));
	UBlueprint* Blueprint = MakeAsset<UBlueprint>(TEXT("/QV_Hello/BP_Thing"), TEXT("BP_Thing"));
	Blueprint->ParentClass = AActor::StaticClass();
	FString Error;
	TSet<FString> Required;
	EXPECT_TRUE(QuorvelCompiler::ValidateObjectCapability(Blueprint, *Contract, Required, Error)) << Utf8(Error);
	EXPECT_EQ(Required.Array(), TArray<FString>{TEXT("blueprint")});

	Contract->AuthoringCapabilities.Reset();
	// An unrelated grant keeps the Contract from being empty, so the missing "blueprint" grant
	// leads to a refusal.
	Grant(TEXT("data"));
	EXPECT_FALSE(QuorvelCompiler::ValidateObjectCapability(Blueprint, *Contract, Required, Error));
	EXPECT_EQ(Error, TEXT("QV2401: game SDK does not permit authoring capability: blueprint")) << "the parent's engine package is covered";

	// The class is created directly, with no Blueprint made for it, so there is no source through
	// which it could be judged.
	UBlueprintGeneratedClass* Stray = UBlueprintGeneratedClass::CreateGeneratedClass(CreatePackage(TEXT("/QV_Hello/BP_Stray")), TEXT("BP_Stray_C"), AActor::StaticClass());
	EXPECT_FALSE(QuorvelCompiler::ValidateObjectCapability(Stray, *Contract, Required, Error));
	EXPECT_EQ(Error, TEXT("QV2403: generated class has no matching source Blueprint: ") + Stray->GetPathName());

	EXPECT_FALSE(QuorvelCompiler::ValidatePackage(nullptr, TEXT("QV_Hello"), {}, *Contract, false, Required, Error));
	EXPECT_EQ(Error, QuorvelCompiler::MissingPackage);
	Error.Reset();
	// The Contract still grants only "data", so checking this Blueprint would refuse it; passing
	// shows that the check was skipped. In the next call the package is listed by its path, in
	// lower case and still matching, which brings the refusal back.
	EXPECT_TRUE(QuorvelCompiler::ValidatePackage(Blueprint->GetOutermost(), TEXT("Other"), {}, *Contract, true, Required, Error))
		<< "with the Mod-only flag another package passes unchecked";
	EXPECT_FALSE(QuorvelCompiler::ValidatePackage(Blueprint->GetOutermost(), TEXT("Other"), {TEXT("/qv_hello/bp_thing")}, *Contract, true, Required, Error))
		<< "unless it counts as the Mod's";
}

TEST_F(QuorvelCapabilitiesTest, TheMetaSoundClassIsLookedUpAsMetaSoundPatch)
{
	// The engine's MetaSound class and a class derived from it.
	UClass* MetaSound = UMetaSound::StaticClass();
	ASSERT_EQ(MetaSound->GetPathName(), TEXT("/Script/MetasoundEngine.MetaSound"));
	UClass* Derived = FindObject<UClass>(CreatePackage(TEXT("/Script/QuorvelTestAudio")), TEXT("TestMetaSound"));
	// The class may already exist if this test ran earlier in the same process, so it is looked up
	// before it is made. Setting the super struct is what makes it count as derived from
	// MetaSound.
	if (Derived == nullptr)
	{
		Derived = NewObject<UClass>(CreatePackage(TEXT("/Script/QuorvelTestAudio")), TEXT("TestMetaSound"), RF_Public);
		Derived->SetSuperStruct(MetaSound);
	}
	Grant(TEXT("audio"));
	struct FCase
	{
		const char* Name;
		const TCHAR* AssetClasses;
		bool bCovered;
	};
	// The grant of "audio" stays the same for both cases, so the class name in the catalogue alone
	// decides. The derived class must get the same verdict as its parent, although its own name is
	// in neither catalogue.
	const FCase Cases[] = {
		{"named by its own class name only", TEXT("[\"MetaSound\"]"), false},
		{"named as MetaSoundPatch", TEXT("[\"metasoundpatch\"]"), true},
	};
	for (const FCase& Case : Cases)
	{
		WriteCatalogue(FString::Printf(TEXT("{\"schemaVersion\": 1, \"capabilities\": [{\"id\": \"audio\", \"assetClasses\": %s}]}"), Case.AssetClasses));
		for (UClass* Class : {MetaSound, Derived})
		{
			FString Error;
			TSet<FString> Required;
			EXPECT_EQ(QuorvelCompiler::ValidateAssetCapability(Class, *Contract, Required, Error), Case.bCovered) << Case.Name << " " << Utf8(Class->GetName());
			EXPECT_EQ(Error, Case.bCovered ? FString() : TEXT("QV2403: no validated authoring capability adapter for asset type: ") + Class->GetPathName()) << Case.Name;
			EXPECT_EQ(Required.Array(), Case.bCovered ? TArray<FString>{TEXT("audio")} : TArray<FString>()) << Case.Name;
		}
	}
}

// An actor kept in a package of its own is judged through the world of its map: a partitioned
// world needs "world-partition" besides what covers the world; an actor package outside its own
// level's external-actors folder has no scene owner.
TEST_F(QuorvelCapabilitiesTest, AnExternalActorIsJudgedThroughItsWorld)
{
	// The "world-partition" entry lists no asset classes, so no class lookup can lead to it; it is
	// required by its id.
	WriteCatalogue(TEXT("{\"schemaVersion\": 1, \"capabilities\": [{\"id\": \"map\", \"assetClasses\": [\"World\"]}, {\"id\": \"world-partition\"}]}"));
	UWorld* World = MakeMap(TEXT("/QV_Hello/Maps/L_Owned"));
	// The partition has to exist before the actor is spawned, because it is what makes the level
	// keep new actors in packages of their own. The assertion below stops the test if that did not
	// happen.
	UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
	AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform());
	ASSERT_TRUE(Actor->IsPackageExternal());
	struct FCase
	{
		const char* Name;
		TArray<const TCHAR*> Grants;
		FString Error;
	};
	// The first case lacks both grants and reports "world-partition", so the partition is checked
	// before the map. Its grant of "data" matches no entry here and just keeps the Contract from
	// being empty.
	const FCase Cases[] = {
		{"nothing granted", {TEXT("data")}, TEXT("QV2401: game SDK does not permit authoring capability: world-partition")},
		{"only the map", {TEXT("map")}, TEXT("QV2401: game SDK does not permit authoring capability: world-partition")},
		{"only the partition", {TEXT("world-partition")}, TEXT("QV2401: game SDK does not permit authoring capability: map")},
		{"both", {TEXT("map"), TEXT("world-partition")}, FString()},
	};
	for (const FCase& Case : Cases)
	{
		Contract->AuthoringCapabilities.Reset();
		for (const TCHAR* Id : Case.Grants)
		{
			Grant(Id);
		}
		FString Error;
		TSet<FString> Required;
		EXPECT_EQ(QuorvelCompiler::ValidateObjectCapability(Actor, *Contract, Required, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}

	// The grants of the last case, "map" and "world-partition", are still in place, so the refusal
	// can only come from where the package lies: in the external-actors folder of L_Other, while
	// the actor belongs to L_Owned.
	const FString Elsewhere = ULevel::GetExternalActorsPath(TEXT("/QV_Hello/Maps/L_Other")) + TEXT("/Stray");
	Actor->SetExternalPackage(CreatePackage(*Elsewhere));
	FString Error;
	TSet<FString> Required;
	EXPECT_FALSE(QuorvelCompiler::ValidateObjectCapability(Actor, *Contract, Required, Error));
	EXPECT_EQ(Error, TEXT("QV2403: external Actor has no matching scene owner: ") + Actor->GetPathName());
}
