/*
 * Tests the check that tells whether a Mod's sources fit the current SDK: how a message becomes an
 * issue, which package headers are refused, when assets are saved again and which references are
 * reported. The fixture gives each test a plugin root of its own, mounted on the Mod's Content
 * folder, and records every package saved meanwhile. Its helpers run the check, read back the JSON
 * report it wrote and reduce that to the messages compared. Objects made in memory count as Mod
 * assets as well, so they must leave the root when a test ends.
 */
#include "Workspace/QuorvelSourceCompatibility.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using namespace QuorvelSDKCompatibility;

	// The first three members go into AddIssue, the other four are what the issue must hold.
	struct FIssueCase
	{
		const TCHAR* Message;
		const TCHAR* AssetPath;
		const TCHAR* Field;
		const TCHAR* Code;
		const TCHAR* ExpectedAssetPath;
		const TCHAR* ExpectedField;
		const TCHAR* ExpectedNodeGuid;
	};

	// A package summary of Bytes bytes: tag, legacy, UE3, UE4 and UE5 versions, licensee 0, the
	// saving engine's major, minor and patch, changelist 0 and an empty body.
	TArray<uint8> Header(uint32 Tag, int32 Legacy, int32 UE4, int32 UE5, uint16 Major, uint16 Minor, bool bBigEndian = false, int32 Bytes = 38)
	{
		TArray<uint8> Out;
		const auto Put = [&Out, bBigEndian](uint64 Value, int32 Size) {
			for (int32 Index = 0; Index < Size; ++Index)
			{
				// For 864 (0x360) in four bytes, little-endian gives 60 03 00 00 and big-endian,
				// whose shifts run 24, 16, 8, 0, gives 00 00 03 60. The cast keeps the lowest
				// eight bits of each shifted value.
				const int32 Shift = bBigEndian ? 8 * (Size - 1 - Index) : 8 * Index;
				Out.Add(static_cast<uint8>(Value >> Shift));
			}
		};
		Put(Tag, 4);
		// A negative layout number is stored as two's complement: -8 becomes F8 FF FF FF in
		// little-endian order.
		Put(static_cast<uint32>(Legacy), 4);
		Put(864, 4);
		Put(static_cast<uint32>(UE4), 4);
		Put(static_cast<uint32>(UE5), 4);
		Put(0, 4);
		Put(Major, 2);
		Put(Minor, 2);
		Put(0, 2);
		Put(0, 4);
		Put(0, 4);
		// The fields above make 38 bytes: six of four, three of two, two of four. A smaller count
		// cuts the end off: 24 stops just before the engine version, 10 in the middle of the UE3
		// version.
		Out.SetNum(Bytes);
		return Out;
	}

	class QuorvelSourceCompatibilityTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// A Mod root of this test's own: the asset registry keeps what earlier tests scanned.
			static int32 Runs = 0;
			const FString Plugin = FString::Printf(TEXT("QV_SourceCheck%d"), ++Runs);
			Root = TEXT("/") + Plugin + TEXT("/");
			// The project must name the plugin whose root is mounted below, since the objects of
			// the test are made under that root.
			Workspace.WriteModProject(TEXT("{\"pluginName\": \"") + Plugin + TEXT("\"}"));
			FPackageName::RegisterMountPoint(Root, ContentDir() + TEXT("/"));
			// The lambda holds this fixture's pointer, so the handle must be removed in TearDown
			// before the fixture is gone.
			Saved = UPackage::PackageSavedEvent.AddLambda([this](const FString&, UPackage* Package) { SavedPackages.Add(Package->GetName()); });
		}
		void TearDown() override
		{
			// The Mod's objects this test made leave its root, so that the next check lists none of them.
			static int32 Moved = 0;
			TArray<UObject*> Packages;
			GetObjectsOfClass(UPackage::StaticClass(), Packages);
			for (UObject* Package : Packages)
			{
				// Root ends with a slash, so "/QV_SourceCheck1/" does not also match packages of
				// "/QV_SourceCheck10/".
				if (!Package->GetName().StartsWith(Root))
				{
					continue;
				}
				TArray<UObject*> Inside;
				// Direct children only; nested objects move along with their outer.
				GetObjectsWithOuter(Package, Inside, false);
				for (UObject* Object : Inside)
				{
					// RF_Standalone would keep the object alive through garbage collection even
					// when nothing refers to it.
					Object->ClearFlags(RF_Public | RF_Standalone);
					// The counter is static because the transient package outlives the test, and a
					// name used there before could collide.
					Object->Rename(*FString::Printf(TEXT("QuorvelSourceCheckLeftover%d"), ++Moved), GetTransientPackage());
				}
			}
			UPackage::PackageSavedEvent.Remove(Saved);
			// Unmounting takes the same root and folder as mounting. The folder comes from
			// Workspace, so this runs before the base fixture is torn down.
			FPackageName::UnRegisterMountPoint(Root, ContentDir() + TEXT("/"));
			FQuorvelProtectionFixture::TearDown();
		}

		FString ContentDir() const { return Workspace.ModDir() / TEXT("Content"); }

		// Runs the check; the report's object, or null (OutError says why) when none was written.
		TSharedPtr<FJsonObject> Check(bool bConvert = false)
		{
			// A report left by an earlier run would otherwise pass for the result of this one.
			IFileManager::Get().Delete(*(Workspace.ModDir() / NativeReportFile));
			TSharedPtr<FJsonObject> Report;
			if (!CheckModSource(Workspace.ModProjectFile(), bConvert, Error))
			{
				EXPECT_FALSE(IFileManager::Get().FileExists(*(Workspace.ModDir() / NativeReportFile))) << "no report without a check";
				return Report;
			}
			FString ReadError;
			EXPECT_TRUE(QuorvelFiles::ReadJson(Workspace.ModDir() / NativeReportFile, 1024 * 1024, Report, ReadError)) << Utf8(ReadError);
			return Report;
		}

		// Keeps the report's order, which the comparisons rely on. The report must be valid, so
		// callers assert that first.
		static TArray<FString> Messages(const TSharedPtr<FJsonObject>& Report)
		{
			TArray<FString> Out;
			for (const TSharedPtr<FJsonValue>& Issue : Report->GetArrayField(TEXT("issues")))
			{
				Out.Add(Issue->AsObject()->GetStringField(TEXT("message")));
			}
			return Out;
		}

		// Saving raises the saved event too, so a test has to clear SavedPackages before it counts
		// the saves of the check itself.
		UStaticMesh* SaveModMesh(const FString& Name) const
		{
			UStaticMesh* Mesh = MakeAsset<UStaticMesh>(Root + Name, Name);
			const FString File = ContentDir() / Name + TEXT(".uasset");
			EXPECT_TRUE(UPackage::SavePackage(Mesh->GetOutermost(), Mesh, RF_Standalone, *File));
			return Mesh;
		}

		FString Root;
		// Check does not clear this before a run, so a test that compares it repeatedly resets it
		// in between.
		FString Error;
		TArray<FString> SavedPackages;
		FDelegateHandle Saved;
	};
}

TEST(QuorvelSourceCompatibilityIssue, ReadsCodeNodeFieldAndAssetPathFromTheMessage)
{
	// With no field given, the text after " :: " becomes the field, without the note in brackets.
	// Parts of a $MapActor field are counted after that prefix, empty ones dropped:
	// PersistentLevel, Rifle, Objects, Mesh, RelativeLocation are five, so Mesh joins the asset
	// path and RelativeLocation stays as the field. A level path in the message wins over the
	// asset path passed in, but the plain "/Game/Base" does not replace "/Game/Base.Base". A
	// message without a code gets QV4524.
	const FIssueCase Cases[] = {
		{TEXT("QV2316: host field validation failed: /Game/Base :: Defaults.SocketName (value is read-only)"), TEXT("/Game/Base.Base"), TEXT(""), TEXT("QV2316"),
			TEXT("/Game/Base.Base"), TEXT("Defaults.SocketName"), TEXT("")},
		{TEXT("QV2325: new scene actor changes a protected member: /Game/Map.Map:PersistentLevel.Rifle.Mesh :: BodyInstance.bSimulatePhysics"), TEXT("/Game/Map.Map"),
			TEXT(""), TEXT("QV2325"), TEXT("/Game/Map.Map:PersistentLevel.Rifle.Mesh"), TEXT("BodyInstance.bSimulatePhysics"), TEXT("")},
		{TEXT("QV2316: host field validation failed: /Game/Map :: $MapActor.PersistentLevel.Rifle.Objects.Mesh.RelativeLocation (value is read-only)"),
			TEXT("/Game/Map.Map"), TEXT(""), TEXT("QV2316"), TEXT("/Game/Map.Map:PersistentLevel.Rifle.Mesh"), TEXT("RelativeLocation"), TEXT("")},
		// Fewer than five parts: the actor only, the field from the third part on.
		{TEXT("QV2316: refused"), TEXT("/Game/Map.Map"), TEXT("$mapactor.PersistentLevel.Door..Objects.Hinge"), TEXT("QV2316"),
			TEXT("/Game/Map.Map:PersistentLevel.Door"), TEXT("Objects.Hinge"), TEXT("")},
		// Not a placed actor: the field stays as given.
		{TEXT("QV2316: refused"), TEXT("/Game/Map.Map"), TEXT("$MapActor.Level.Door.Open"), TEXT("QV2316"), TEXT("/Game/Map.Map"),
			TEXT("$MapActor.Level.Door.Open"), TEXT("")},
		// A level path word loses one trailing comma and then one semicolon.
		{TEXT("qv3102 at /Game/M.M:PersistentLevel.Crate;, NodeGuid=0123456789ABCDEF0123456789ABCDEF next"), TEXT("/Game/X.X"), TEXT("Given"), TEXT("qv3102"),
			TEXT("/Game/M.M:PersistentLevel.Crate"), TEXT("Given"), TEXT("0123456789ABCDEF0123456789ABCDEF")},
		{TEXT("the Blueprint does not compile"), TEXT("/QV_Hello/BP.BP"), TEXT(""), TEXT("QV4524"), TEXT("/QV_Hello/BP.BP"), TEXT(""), TEXT("")},
	};
	for (const FIssueCase& Case : Cases)
	{
		const TSharedRef<FJsonObject> Issue = AddIssue(Case.Message, Case.AssetPath, Case.Field);
		TArray<FString> Keys;
		Issue->Values.GetKeys(Keys);
		// Comparing arrays fixes the order of the keys as well, and nodeGuid is present even when
		// it is empty.
		EXPECT_EQ(Keys, (TArray<FString>{TEXT("code"), TEXT("message"), TEXT("assetPath"), TEXT("nodeGuid"), TEXT("field")}));
		EXPECT_EQ(Utf8(Issue->GetStringField(TEXT("code"))), Utf8(Case.Code)) << Utf8(Case.Message);
		EXPECT_EQ(Utf8(Issue->GetStringField(TEXT("message"))), Utf8(Case.Message));
		EXPECT_EQ(Utf8(Issue->GetStringField(TEXT("assetPath"))), Utf8(Case.ExpectedAssetPath)) << Utf8(Case.Message);
		EXPECT_EQ(Utf8(Issue->GetStringField(TEXT("field"))), Utf8(Case.ExpectedField)) << Utf8(Case.Message);
		EXPECT_EQ(Utf8(Issue->GetStringField(TEXT("nodeGuid"))), Utf8(Case.ExpectedNodeGuid)) << Utf8(Case.Message);
	}
	TArray<TSharedPtr<FJsonValue>> Issues;
	AppendIssue(Issues, TEXT("QV1234: x"), TEXT("/A"), TEXT("F"));
	ASSERT_EQ(Issues.Num(), 1);
	EXPECT_EQ(Utf8(Issues[0]->AsObject()->GetStringField(TEXT("field"))), "F");
}

TEST_F(QuorvelSourceCompatibilityTest, RefusesToRunWithoutContractOrReadableModProject)
{
	LoseContract();
	EXPECT_FALSE(Check().IsValid());
	EXPECT_EQ(Utf8(Error), Utf8(ContractUnavailable));
	// Points the setting at the contract again, so that the refusals below come from the project
	// file alone.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(FQuorvelWorkspaceFixture::ContractObjectPath);

	// Valid JSON, but an array where an object is needed.
	Workspace.WriteModProject(TEXT("[1, 2]"));
	Error.Reset();
	EXPECT_FALSE(Check().IsValid());
	EXPECT_TRUE(Error.StartsWith(TEXT("QV100"))) << Utf8(Error);

	// An invalid plugin name names the rule instead of leaving no reason at all.
	for (const TCHAR* Project : {TEXT("{\"pluginName\": \"Hello\"}"), TEXT("{\"pluginName\": 7}"), TEXT("{}")})
	{
		// A name that breaks the rule, one that is a number and one that is absent all get the
		// same reason.
		Workspace.WriteModProject(Project);
		// All three rounds expect the same text, so one left from the round before would hide a
		// missing message.
		Error.Reset();
		EXPECT_FALSE(Check().IsValid()) << Utf8(Project);
		EXPECT_EQ(Utf8(Error), Utf8(InvalidPluginName)) << Utf8(Project);
	}
}

TEST_F(QuorvelSourceCompatibilityTest, HeaderPassNamesEachBrokenOrNewerSource)
{
	using namespace UE::CoreUObject::PackageFormat;
	constexpr uint32 Tag = PackageFileTag;
	struct FCase
	{
		const char* Name;
		TArray<uint8> Bytes;
		const TCHAR* Issue; // null: compatible
		// Also tells whether the Blueprint's issue is expected, since a newer engine's file stops
		// the check from loading sources.
		bool bDowngrade;
	};
	// Each row departs from a valid header in one respect. The 24-byte row with a newer UE5
	// version is still told as newer, although its engine version is cut off. Layout -8 passes, -9
	// is unreadable and -10 counts as a newer engine. The 5.1 and 6.0 rows carry current file
	// versions, so the saving engine alone decides.
	const FCase Cases[] = {
		{"ten bytes", Header(Tag, -8, CurrentUE4Version, CurrentUE5Version, 5, 0, false, 10), HeaderIncomplete, false},
		{"zero tag", Header(0, -8, CurrentUE4Version, CurrentUE5Version, 5, 0, false, 24), HeaderInvalid, false},
		{"newer UE5 file version", Header(Tag, -8, CurrentUE4Version, NewerUE5Version, 5, 0, false, 24), NewerEngine, true},
		{"newer UE4 file version", Header(Tag, -8, NewerUE4Version, CurrentUE5Version, 5, 0), NewerEngine, true},
		{"legacy layout -10", Header(Tag, -10, CurrentUE4Version, CurrentUE5Version, 5, 0), NewerEngine, true},
		{"legacy layout -9 unreadable", Header(Tag, -9, CurrentUE4Version, CurrentUE5Version, 5, 0), HeaderUnreadable, false},
		{"saved by 5.1", Header(Tag, -8, CurrentUE4Version, CurrentUE5Version, 5, 1), NewerEngine, true},
		{"saved by 6.0", Header(Tag, -8, CurrentUE4Version, CurrentUE5Version, 6, 0), NewerEngine, true},
		{"big-endian 5.0", Header(Tag, -8, CurrentUE4Version, CurrentUE5Version, 5, 0, true), nullptr, false},
		{"saved by 4.27", Header(Tag, -8, CurrentUE4Version, CurrentUE5Version, 4, 27), nullptr, false},
	};
	// A Mod Blueprint with a missing parent: reported only while sources may be loaded.
	UBlueprint* Orphan = MakeBlueprint(Root + TEXT("BP_Orphan"), AActor::StaticClass());
	Orphan->ParentClass = nullptr;
	// The Blueprint is never saved, so the registry has to be told of the object in memory.
	IAssetRegistry::Get().AssetCreated(Orphan);
	const FString Parent = TEXT("QV4524: the Blueprint parent is missing from the current SDK");
	// Every case overwrites this one file. The space in the folder and the upper-case extension
	// show that such a path is found as well.
	const FString File = ContentDir() / TEXT("Sub Folder/Asset.UMAP");
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Case.Bytes, *File)) << Case.Name;
		const TSharedPtr<FJsonObject> Report = Check();
		ASSERT_TRUE(Report.IsValid()) << Case.Name << Utf8(Error);
		// Header issues come before the Blueprint's: "ten bytes" expects HeaderIncomplete and then
		// Parent, "saved by 5.1" only NewerEngine, "big-endian 5.0" only Parent.
		TArray<FString> Expected;
		if (Case.Issue != nullptr)
		{
			Expected.Add(Case.Issue);
		}
		if (!Case.bDowngrade)
		{
			Expected.Add(Parent);
		}
		EXPECT_EQ(Messages(Report), Expected) << Case.Name << " " << Utf8(FString::Join(Messages(Report), TEXT(" | ")));
		EXPECT_EQ(Report->GetBoolField(TEXT("engineDowngradeDetected")), Case.bDowngrade) << Case.Name;
		// True for the compatible headers too, because there the orphaned Blueprint still leaves
		// an issue.
		EXPECT_EQ(Utf8(Report->GetStringField(TEXT("status"))), "needsRepair") << Case.Name;
		if (Case.Issue != nullptr)
		{
			const TSharedPtr<FJsonObject> First = Report->GetArrayField(TEXT("issues"))[0]->AsObject();
			// A header issue names the file on disk, as the package was not opened to give an
			// object path.
			EXPECT_EQ(Utf8(First->GetStringField(TEXT("assetPath"))), Utf8(File)) << Case.Name;
			// The code is the first six characters of the message, "QV" and four digits.
			EXPECT_EQ(Utf8(First->GetStringField(TEXT("code"))), Utf8(FString(Case.Issue).Left(6))) << Case.Name;
		}
	}
}

TEST_F(QuorvelSourceCompatibilityTest, ConvertsOnlyWhenNothingIsWrong)
{
	SaveModMesh(TEXT("SM_Crate"));
	SaveModMesh(TEXT("SM_Barrel"));
	SavedPackages.Reset();

	TSharedPtr<FJsonObject> Report = Check();
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	TArray<FString> Keys;
	Report->Values.GetKeys(Keys);
	EXPECT_EQ(Keys, (TArray<FString>{TEXT("schemaVersion"), TEXT("status"), TEXT("contractId"), TEXT("engineVersion"), TEXT("assetConversionCompleted"),
						TEXT("issues"), TEXT("engineDowngradeDetected")}));
	EXPECT_EQ(Report->GetNumberField(TEXT("schemaVersion")), 1);
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("status"))), "compatible");
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("contractId"))), Utf8(Contract->ContractId));
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("engineVersion"))), Utf8(Contract->EngineVersion));
	EXPECT_FALSE(Report->GetBoolField(TEXT("assetConversionCompleted"))) << "no conversion asked";
	EXPECT_TRUE(SavedPackages.IsEmpty());

	Report = Check(true);
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	EXPECT_TRUE(Report->GetBoolField(TEXT("assetConversionCompleted")));
	// Sorted because the order of the saves is not part of what is tested.
	SavedPackages.Sort();
	EXPECT_EQ(SavedPackages, (TArray<FString>{Root + TEXT("SM_Barrel"), Root + TEXT("SM_Crate")})) << "every listed source is saved again";

	// One issue anywhere: nothing is saved.
	SavedPackages.Reset();
	// Copies the first ten bytes, too few for a header. The temporary array lives until the end of
	// the full expression, so its pointer is still valid during the copy.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(Header(0, 0, 0, 0, 0, 0).GetData(), 10), *(ContentDir() / TEXT("Broken.uasset"))));
	Report = Check(true);
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("status"))), "needsRepair");
	EXPECT_FALSE(Report->GetBoolField(TEXT("assetConversionCompleted")));
	EXPECT_TRUE(SavedPackages.IsEmpty());

	// A failed save of the conversion is an issue of its own.
	IFileManager::Get().Delete(*(ContentDir() / TEXT("Broken.uasset")));
	// Makes only the crate's save fail. The switch is cleared straight after the check and before
	// the ASSERT, which could leave the test with it still set.
	UPackage::SetSaveFailureForTesting(FName(*(Root + TEXT("SM_Crate"))), true);
	Report = Check(true);
	UPackage::SetSaveFailureForTesting(FName(*(Root + TEXT("SM_Crate"))), false);
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	// One message for two meshes: the barrel adds none, yet the conversion as a whole does not
	// count as completed.
	EXPECT_EQ(Messages(Report), TArray<FString>{ConvertSaveFailed});
	EXPECT_FALSE(Report->GetBoolField(TEXT("assetConversionCompleted")));
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("status"))), "needsRepair");
}

// Dependencies of the Mod's game content: a game package that is gone, then one the Contract
// closes, each named; a public one passes.
TEST_F(QuorvelSourceCompatibilityTest, ReferencesMustExistAndStayPublic)
{
	UDataTable* Table = MakeAsset<UDataTable>(Root + TEXT("DT_Loot"), TEXT("DT_Loot"));
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	FQuorvelCatalogTestRow Row;
	// Exists only in memory at first, so the table refers to a package with no file behind it.
	Row.Prop = MakeAsset<UDataTable>(TEXT("/Game/Secret/Prop"), TEXT("Prop"));
	Table->AddRow(TEXT("Gem"), Row);
	ASSERT_TRUE(UPackage::SavePackage(Table->GetOutermost(), Table, RF_Public | RF_Standalone, *(ContentDir() / TEXT("DT_Loot.uasset"))));

	TSharedPtr<FJsonObject> Report = Check();
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	EXPECT_EQ(Messages(Report), TArray<FString>{FString(ReferenceMissing) + TEXT("/Game/Secret/Prop")}) << "not on disk " << Utf8(FString::Join(Messages(Report), TEXT(" | ")));
	// The issue points at the asset that holds the reference, by object path, while the message
	// ends with the package it refers to.
	EXPECT_EQ(Utf8(Report->GetArrayField(TEXT("issues"))[0]->AsObject()->GetStringField(TEXT("assetPath"))), Utf8(Root + TEXT("DT_Loot.DT_Loot")));

	// On disk, but the Contract does not publish it.
	ASSERT_TRUE(UPackage::SavePackage(Row.Prop->GetOutermost(), Row.Prop, RF_Public | RF_Standalone, *(Workspace.SdkDir() / TEXT("Content/Secret/Prop.uasset"))));
	Report = Check();
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	// The same text as for a missing file, so the message alone does not tell the two causes
	// apart.
	EXPECT_EQ(Messages(Report), TArray<FString>{FString(ReferenceMissing) + TEXT("/Game/Secret/Prop")}) << "not public";

	// Only the Contract changes here; the table and the prop's file stay as they were.
	Publish(TEXT("/Game/Secret/Prop"), UDataTable::StaticClass()->GetPathName(), true, false);
	Report = Check();
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	EXPECT_EQ(Messages(Report), TArray<FString>());
	EXPECT_EQ(Utf8(Report->GetStringField(TEXT("status"))), "compatible");
}

// A soft reference of the Mod's game data is checked as a hard one is.
TEST_F(QuorvelSourceCompatibilityTest, SoftReferencesMustExistToo)
{
	UDataTable* Table = MakeAsset<UDataTable>(Root + TEXT("DT_Icons"), TEXT("DT_Icons"));
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	FQuorvelCatalogTestRow Row;
	// Made from text alone: no Icon object is ever created, so the reference has to be found
	// without its target being loaded.
	Row.Icon = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/Secret/Icon.Icon")));
	Table->AddRow(TEXT("Gem"), Row);
	ASSERT_TRUE(UPackage::SavePackage(Table->GetOutermost(), Table, RF_Public | RF_Standalone, *(ContentDir() / TEXT("DT_Icons.uasset"))));

	const TSharedPtr<FJsonObject> Report = Check();
	ASSERT_TRUE(Report.IsValid()) << Utf8(Error);
	// The soft path "/Game/Secret/Icon.Icon" is reported as its package, "/Game/Secret/Icon".
	EXPECT_EQ(Messages(Report), TArray<FString>{FString(ReferenceMissing) + TEXT("/Game/Secret/Icon")}) << Utf8(FString::Join(Messages(Report), TEXT(" | ")));
}
