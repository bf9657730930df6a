/*
 * Pins down the field records that Snapshot writes for plain assets, data tables and skeletons:
 * their paths, signatures, baseline texts and flags. The tests build an asset in a package of its
 * own, take a snapshot under a rule and compare the outcome. Where the text is short, records are
 * flattened to lines and compared with literals; for table storage and row values the engine's own
 * property export is the yardstick. Field rules are added to the asset rule before the snapshot
 * and narrow what the asset rule grants.
 */
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelPolicyTestTypes.h"

#include "QuorvelDataTablePatches.h"
#include "QuorvelSocketPatch.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/DataTable.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"
#include "EditorTestFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
	using namespace QuorvelAssetPolicy;

	// Gives "path|signature|value|flags", where the two digits are public and editable: "10" is
	// visible but locked. An empty value leaves two bars side by side.
	FString Describe(const FQuorvelAssetFieldInfo& Field)
	{
		return FString::Printf(TEXT("%s|%s|%s|%d%d"), *Field.Path, *Field.Signature, *Field.BaselineValue, Field.bPublic ? 1 : 0, Field.bEditable ? 1 : 0);
	}

	// Keeps the order of the records, so comparing the result also checks the order in which
	// Snapshot wrote them.
	TArray<FString> Describe(const FQuorvelAssetInfo& Info, const TCHAR* Start)
	{
		TArray<FString> Lines;
		for (const FQuorvelAssetFieldInfo& Field : Info.Fields)
		{
			// StartsWith ignores case by default. That is why a start of "Rows" also picks up
			// "RowStruct", which the table test expects in its list.
			if (Field.Path.StartsWith(Start))
			{
				Lines.Add(Describe(Field));
			}
		}
		return Lines;
	}

	// The packages a test makes under "/Game/Policy/" go with it, so a later test may make them again.
	class QuorvelPolicySnapshot : public testing::Test
	{
	protected:
		void TearDown() override
		{
			DiscardTestPackagesUnder(TEXT("/Game/Policy/"));
			CollectGarbage();
		}
	};

	// Covers the whole asset and has no field rules yet; tests that narrow it append to Fields.
	FQuorvelAssetRule Rule(bool bPublic, bool bEditable)
	{
		FQuorvelAssetRule Result;
		Result.bPublic = bPublic;
		Result.bEditable = bEditable;
		return Result;
	}
}

TEST_F(QuorvelPolicySnapshot, NullObjectLeavesADefaultRecord)
{
	// Filled with old data first, so a Snapshot that merely returned on null would leave it behind
	// and fail the checks.
	FQuorvelAssetInfo Info;
	Info.ObjectPath = TEXT("/Game/Old.Old");
	Info.Fields.AddDefaulted();
	Snapshot(nullptr, Rule(true, true), Info);
	EXPECT_TRUE(Info.ObjectPath.IsEmpty());
	EXPECT_TRUE(Info.Fields.IsEmpty());
	EXPECT_TRUE(Info.Events.IsEmpty());
}

TEST_F(QuorvelPolicySnapshot, PropertyRecordsNestStructMembersAndNarrowByFieldRules)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/SnapshotAsset"));
	UQuorvelPolicyTestAsset* Asset = NewObject<UQuorvelPolicyTestAsset>(Package, TEXT("SnapshotAsset"), RF_Public | RF_Standalone);
	Asset->Settings.Speed = 2.5f;
	Asset->Health = 7;
	FQuorvelAssetRule Open = Rule(true, true);
	// The reference points into Open.Fields and is valid only until another rule is added there.
	FQuorvelAssetFieldRule& Locked = Open.Fields.AddDefaulted_GetRef();
	// Written in lower case while the property is "Settings": rule paths match without regard to
	// case.
	Locked.Path = TEXT("settings");
	Locked.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Asset, Open, Info);
	EXPECT_EQ(Info.ObjectPath, Asset->GetPathName());
	EXPECT_EQ(Info.PackagePath, TEXT("/Game/Policy/SnapshotAsset"));
	EXPECT_EQ(Info.ClassPath, UQuorvelPolicyTestAsset::StaticClass()->GetPathName());
	EXPECT_TRUE(Info.bEditable);
	// A zero has an empty text in its own record, yet the struct's text still spells out
	// "Secret=0". The lock on "settings" reaches Speed and Secret, giving "10", while
	// "SettingsExtra" keeps "11".
	const TArray<FString> Expected = {
		TEXT("Settings|FQuorvelPolicyTestSettings|(Speed=2.5,Secret=0)|10"),
		TEXT("Settings.Speed|float|2.5|10"),
		TEXT("Settings.Secret|int32||10"),
		TEXT("SettingsExtra|int32||11"),
		TEXT("Health|int32|7|11"),
	};
	// Two starts are collected one after the other, so records that begin with other letters do
	// not enter the comparison.
	TArray<FString> Properties = Describe(Info, TEXT("S"));
	Properties.Append(Describe(Info, TEXT("H")));
	EXPECT_EQ(Utf8(FString::Join(Properties, TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n")))) << "a \".\"-parent locks its members, a shared start of name does not";

	// Info is reused on purpose of the check below: if old records survived, "Health" would be
	// listed twice. The editable flag of the rule has no effect without the public one, hence
	// "00".
	Snapshot(Asset, Rule(false, true), Info);
	EXPECT_FALSE(Info.bEditable) << "editing needs a public rule";
	EXPECT_EQ(Describe(Info, TEXT("Health")), TArray<FString>{TEXT("Health|int32|7|00")});
}

TEST_F(QuorvelPolicySnapshot, DataTablesRecordTheirRowsSchemaAndCells)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/DT_Snapshot"));
	UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Snapshot"), RF_Public | RF_Standalone);
	// Must be set before AddRow, because the row's memory is allocated and initialised from this
	// struct.
	Table->RowStruct = FQuorvelPolicyTestSettings::StaticStruct();
	Table->AddRow(FName(TEXT("Fast")));
	// Rows are raw bytes to the table, so the cast is valid only for the very struct set as
	// RowStruct.
	reinterpret_cast<FQuorvelPolicyTestSettings*>(Table->FindRowUnchecked(FName(TEXT("Fast"))))->Speed = 9.0f;
	FQuorvelAssetRule Open = Rule(true, true);
	FQuorvelAssetFieldRule& Rows = Open.Fields.AddDefaulted_GetRef();
	Rows.Path = TEXT("ROWS");
	Rows.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Table, Open, Info);
	// The "Rows" record carries a versioned format name as its signature and no value; the cells
	// follow as records of their own. Secret was never set, so its text is empty.
	const TArray<FString> Expected = {
		TEXT("RowStruct|TObjectPtr<UScriptStruct>|/Script/QuorvelAuthoringTests.QuorvelPolicyTestSettings|10"),
		TEXT("Rows|DataTableRows.v1||10"),
		TEXT("Rows.Fast.Speed|float|9.0|10"),
		TEXT("Rows.Fast.Secret|int32||10"),
	};
	EXPECT_EQ(Utf8(FString::Join(Describe(Info, TEXT("Rows")), TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n")))) << "the whole-table rule covers its rows as a \".\"-parent";
	// The schema record stays at "00" although the asset rule is public and editable, so the
	// rule's flags do not carry over to it.
	const TArray<FString> Schema = Describe(Info, TEXT("$TableRowStruct"));
	EXPECT_EQ(Schema, TArray<FString>{TEXT("$TableRowStruct|DataTableSchema.v2|") + QuorvelDataTablePatches::Schema(Table->GetRowStruct()) + TEXT("|00")});
}

TEST_F(QuorvelPolicySnapshot, EachRowWritesItsOwnStructMembersUnderItsOwnRules)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/DT_Members"));
	UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Members"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelSocketDefinition::StaticStruct();
	for (const TCHAR* Name : {TEXT("A"), TEXT("B")})
	{
		Table->AddRow(FName(Name));
	}
	// The rows are non-zero in different components, X in A and Y in B, so a text taken from the
	// wrong row shows up at once.
	reinterpret_cast<FQuorvelSocketDefinition*>(Table->FindRowUnchecked(FName(TEXT("A"))))->RelativeLocation = FVector(1.0, 0.0, 0.0);
	reinterpret_cast<FQuorvelSocketDefinition*>(Table->FindRowUnchecked(FName(TEXT("B"))))->RelativeLocation = FVector(0.0, 2.0, 0.0);
	FQuorvelAssetRule Open = Rule(true, true);
	FQuorvelAssetFieldRule& Locked = Open.Fields.AddDefaulted_GetRef();
	// Names one struct member in one row. It locks that member and its X, Y and Z in B, and must
	// leave the same member in A open.
	Locked.Path = TEXT("rows.b.relativelocation");
	Locked.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Table, Open, Info);
	TArray<FString> Lines = Describe(Info, TEXT("Rows.A.RelativeLocation"));
	Lines.Append(Describe(Info, TEXT("Rows.B.RelativeLocation")));
	// Each struct text lists all three components, zeros included, while a zero component's own
	// record is empty. The flags read "11" throughout A and "10" throughout B.
	const TArray<FString> Expected = {
		TEXT("Rows.A.RelativeLocation|FVector|(X=1.000000,Y=0.000000,Z=0.000000)|11"),
		TEXT("Rows.A.RelativeLocation.X|double|1.000000|11"),
		TEXT("Rows.A.RelativeLocation.Y|double||11"),
		TEXT("Rows.A.RelativeLocation.Z|double||11"),
		TEXT("Rows.B.RelativeLocation|FVector|(X=0.000000,Y=2.000000,Z=0.000000)|10"),
		TEXT("Rows.B.RelativeLocation.X|double||10"),
		TEXT("Rows.B.RelativeLocation.Y|double|2.000000|10"),
		TEXT("Rows.B.RelativeLocation.Z|double||10"),
	};
	EXPECT_EQ(Utf8(FString::Join(Lines, TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n"))));
}

TEST_F(QuorvelPolicySnapshot, RowStorageRecordsHoldTheEnginesTextsOfTheStorageAndOfItsField)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/DT_Storage"));
	UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Storage"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelSocketDefinition::StaticStruct();
	// Reached by reflection in two steps: the table's "RowMap" property, then the "Rows" field
	// inside that storage struct.
	const FProperty* Storage = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));
	const FProperty* Field = FDataTableRowStorage::StaticStruct()->FindPropertyByName(TEXT("Rows"));
	ASSERT_TRUE(Storage != nullptr && Field != nullptr);
	// A missing record yields a marker and not an empty string, since empty is the correct text
	// for a table without rows.
	auto Value = [](const FQuorvelAssetInfo& Info, const TCHAR* Path)
	{
		const FQuorvelAssetFieldInfo* Found = Info.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Record) { return Record.Path == Path; });
		return Found ? Found->BaselineValue : FString(TEXT("<no record>"));
	};
	// Empty first (both texts empty), then rows with quotes, back-slashes and numbers in them.
	for (int32 Rows = 0; Rows <= 2; Rows += 2)
	{
		// The outer loop runs for 0 and 2 rows on the same table, so the first pass adds nothing
		// and the second adds rows 0 and 1.
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			// The quote and the back-slash are part of the row name, so the map's keys need
			// escaping in the exported text as well as its values.
			Table->AddRow(FName(*FString::Printf(TEXT("Row \"%d\\"), Row)));
		}
		for (const TPair<FName, uint8*>& Row : Table->GetRowMap())
		{
			FQuorvelSocketDefinition& Socket = *reinterpret_cast<FQuorvelSocketDefinition*>(Row.Value);
			Socket.Tag = Row.Key.ToString() + TEXT(" \"tag\"");
			Socket.RelativeRotation = FRotator(0.25, -90.0, 1e-7);
		}
		FQuorvelAssetInfo Info;
		Snapshot(Table, Rule(true, false), Info);
		FString StorageText;
		// Passing null as the default makes the export independent of any other object's values.
		// The pointer arithmetic goes from the table to its storage.
		Storage->ExportText_Direct(StorageText, Storage->ContainerPtrToValuePtr<void>(Table), nullptr, Table, PPF_None);
		FString FieldText;
		// The inner call finds the storage in the table, the outer one the field in the storage;
		// the field's offset counts from the storage and not from the table.
		Field->ExportText_Direct(FieldText, Field->ContainerPtrToValuePtr<void>(Storage->ContainerPtrToValuePtr<void>(Table)), nullptr, Table, PPF_None);
		// Makes sure the second pass compares real text, since two empty strings would also be
		// equal.
		EXPECT_EQ(StorageText.IsEmpty(), Rows == 0);
		EXPECT_EQ(Utf8(Value(Info, TEXT("RowMap"))), Utf8(StorageText)) << Rows << " rows";
		EXPECT_EQ(Utf8(Value(Info, TEXT("RowMap.Rows"))), Utf8(FieldText)) << Rows << " rows";
	}
}

// Rows one after another that repeat a value, change it in its sign only, differ from a struct's
// default while equal to zero or share a plain name: every row record and the storage's texts are
// the engine's.
TEST_F(QuorvelPolicySnapshot, TableRecordsHoldTheEnginesTextsOfEveryValue)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/DT_Values"));
	UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Values"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelPolicyTestRow::StaticStruct();
	struct FCase
	{
		const TCHAR* Row;
		TFunction<void(FQuorvelPolicyTestRow&)> Set;
	};
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// The order matters. "Numbers again" repeats the row before it and "Defaults again" returns to
	// untouched values, so a text wrongly carried over from a neighbouring row would not match the
	// engine's.
	const FCase Cases[] = {
		{TEXT("Row \"0\\"), [](FQuorvelPolicyTestRow&) {}},
		{TEXT("Row_12"), [](FQuorvelPolicyTestRow&) {}},
		// One plain name after another with and without a number.
		{TEXT("Row_13"), [](FQuorvelPolicyTestRow&) {}},
		{TEXT("Row"), [](FQuorvelPolicyTestRow&) {}},
		{TEXT("Negative zeros"), [](FQuorvelPolicyTestRow& Row) { Row.Scale = -0.0; Row.Weight = -0.0f; Row.Part.Offset.Y = -0.0; }},
		{TEXT("Texts,(4)"), [Table](FQuorvelPolicyTestRow& Row)
			{
				Row.Count = -7;
				Row.Name = FName(TEXT("Bone_12"));
				Row.Part.Label = FName(TEXT("a b,c=\"d\""));
				Row.Part.Offset = FVector::ZeroVector;
				Row.Note = TEXT("say \"hi\"\n\\ \t");
				Row.Slots[0] = 1;
				Row.Slots[2] = 3;
				Row.Lines = {TEXT("x"), FString()};
				Row.Id = FGuid(1, 2, 3, 4);
				Row.Target = Table;
				Row.Scratch = 9;
			}},
		{TEXT("Bone_0"), [](FQuorvelPolicyTestRow& Row) { Row.Name = FName(TEXT("Bone_0")); Row.Part.Offset.X = 0.0; Row.Slots[1] = 5; }},
		{TEXT("Numbers"), [NaN](FQuorvelPolicyTestRow& Row) { Row.Scale = 1e300; Row.Weight = 0.1f; Row.Part.Offset = FVector(1e-7, NaN, 0.0078125); Row.bEnabled = true; }},
		{TEXT("Numbers again"), [NaN](FQuorvelPolicyTestRow& Row) { Row.Scale = 1e300; Row.Weight = 0.1f; Row.Part.Offset = FVector(1e-7, NaN, 0.0078125); Row.bEnabled = true; }},
		{TEXT("Defaults again"), [](FQuorvelPolicyTestRow&) {}},
	};
	for (const FCase& Case : Cases)
	{
		// Built afresh for each case, so a value set by one case cannot reach the next. The local
		// ends with the iteration; the table keeps its own copy of the row.
		FQuorvelPolicyTestRow Row;
		Case.Set(Row);
		Table->AddRow(FName(Case.Row), reinterpret_cast<const uint8*>(&Row), FQuorvelPolicyTestRow::StaticStruct());
	}
	FQuorvelAssetInfo Info;
	Snapshot(Table, Rule(true, false), Info);

	// The engine's export of the value at a record's path below its row, or "<no value>".
	auto EngineText = [Table](const uint8* Row, const FString& FieldPath)
	{
		// "Part.Offset.Y" becomes Part, Offset and Y, which are then walked from the outside in.
		// The path needs at least one name, because Property is still null before the first step.
		TArray<FString> Names;
		FieldPath.ParseIntoArray(Names, TEXT("."));
		const UStruct* Struct = Table->GetRowStruct();
		const void* Value = Row;
		const FProperty* Property = nullptr;
		for (const FString& Name : Names)
		{
			// Struct is null once a property that is no struct has been passed, so a path that
			// goes on below a plain value ends in "<no value>".
			Property = Struct ? Struct->FindPropertyByName(FName(*Name)) : nullptr;
			if (Property == nullptr)
			{
				return FString(TEXT("<no value>"));
			}
			// The member's address becomes the container for the next name, so offsets add up
			// level by level.
			Value = Property->ContainerPtrToValuePtr<void>(Value);
			const FStructProperty* StructProperty = CastField<FStructProperty>(Property);
			Struct = StructProperty ? StructProperty->Struct : nullptr;
		}
		FString Text;
		Property->ExportText_Direct(Text, Value, nullptr, Table, PPF_None);
		return Text;
	};
	// Guards the loop against passing by matching nothing: ten rows with 20 records each have to
	// bring it to 200.
	int32 RowRecords = 0;
	for (const TPair<FName, uint8*>& Row : Table->GetRowMap())
	{
		// The closing "." keeps rows with a shared start apart: "Rows.Row." does not match the
		// records of "Rows.Row_12".
		const FString Prefix = TEXT("Rows.") + Row.Key.ToString() + TEXT(".");
		for (const FQuorvelAssetFieldInfo& Field : Info.Fields)
		{
			if (Field.Path.StartsWith(Prefix, ESearchCase::CaseSensitive))
			{
				++RowRecords;
				EXPECT_EQ(Utf8(Field.BaselineValue), Utf8(EngineText(Row.Value, Field.Path.RightChop(Prefix.Len())))) << Utf8(Field.Path);
			}
		}
	}
	// Eleven fields a row, five members in the part and four in the identifier; the transient
	// field has no record.
	EXPECT_EQ(RowRecords, UE_ARRAY_COUNT(Cases) * 20);
	const FProperty* Storage = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));
	FString StorageText;
	Storage->ExportText_Direct(StorageText, Storage->ContainerPtrToValuePtr<void>(Table), nullptr, Table, PPF_None);
	// Both paths are held against the one storage text, so for a filled table the storage and its
	// only recorded field must read the same.
	for (const TCHAR* Path : {TEXT("RowMap"), TEXT("RowMap.Rows")})
	{
		const FQuorvelAssetFieldInfo* Found = Info.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Record) { return Record.Path == Path; });
		ASSERT_TRUE(Found != nullptr) << Utf8(Path);
		EXPECT_EQ(Utf8(Found->BaselineValue), Utf8(StorageText)) << Utf8(Path);
	}
}

TEST_F(QuorvelPolicySnapshot, SkeletonsRecordOneLinePerBone)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/SK_Snapshot"));
	USkeleton* Skeleton = NewObject<USkeleton>(Package, TEXT("SK_Snapshot"), RF_Public | RF_Standalone);
	{
		// The modifier rebuilds the skeleton's bone data in its destructor, so this block has to
		// end before the snapshot is taken.
		FReferenceSkeletonModifier Modifier(Skeleton->GetReferenceSkeleton(), Skeleton);
		Modifier.Add(FMeshBoneInfo(FName(TEXT("snapshot_root")), INDEX_NONE), FTransform::Identity);
		// The parent is given by index: 0 is the root added just before, which therefore has to
		// come first.
		Modifier.Add(FMeshBoneInfo(FName(TEXT("snapshot_hand")), 0), FTransform(FRotator(0.0, 270.0, 0.0), FVector(1.0, 2.0, 3.0)));
	}
	FQuorvelAssetInfo Info;
	Snapshot(Skeleton, Rule(true, true), Info);
	const TArray<FString> Lines = Describe(Info, TEXT("$ReferenceSkeleton"));
	// The whole skeleton is a single record; the bones are lines within its value.
	ASSERT_EQ(Lines.Num(), 1);
	// A bone reads "name:parent:location|rotation|scale" and ends in a line break, also the last
	// one. The transform stores rotation as a quaternion, so the yaw of 270 comes back as about
	// -90, here -89.999997.
	EXPECT_EQ(Utf8(Lines[0]), Utf8(TEXT("$ReferenceSkeleton|FReferenceSkeleton|snapshot_root:-1:0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000\n"
							 "snapshot_hand:0:1.000000,2.000000,3.000000|0.000000,-89.999997,-0.000000|1.000000,1.000000,1.000000\n|00")));
}
