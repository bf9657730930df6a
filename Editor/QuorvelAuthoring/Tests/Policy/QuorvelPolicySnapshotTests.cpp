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

namespace
{
	using namespace QuorvelAssetPolicy;

	FString Describe(const FQuorvelAssetFieldInfo& Field)
	{
		return FString::Printf(TEXT("%s|%s|%s|%d%d"), *Field.Path, *Field.Signature, *Field.BaselineValue, Field.bPublic ? 1 : 0, Field.bEditable ? 1 : 0);
	}

	TArray<FString> Describe(const FQuorvelAssetInfo& Info, const TCHAR* Start)
	{
		TArray<FString> Lines;
		for (const FQuorvelAssetFieldInfo& Field : Info.Fields)
		{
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
	FQuorvelAssetFieldRule& Locked = Open.Fields.AddDefaulted_GetRef();
	Locked.Path = TEXT("settings");
	Locked.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Asset, Open, Info);
	EXPECT_EQ(Info.ObjectPath, Asset->GetPathName());
	EXPECT_EQ(Info.PackagePath, TEXT("/Game/Policy/SnapshotAsset"));
	EXPECT_EQ(Info.ClassPath, UQuorvelPolicyTestAsset::StaticClass()->GetPathName());
	EXPECT_TRUE(Info.bEditable);
	const TArray<FString> Expected = {
		TEXT("Settings|FQuorvelPolicyTestSettings|(Speed=2.5,Secret=0)|10"),
		TEXT("Settings.Speed|float|2.5|10"),
		TEXT("Settings.Secret|int32||10"),
		TEXT("SettingsExtra|int32||11"),
		TEXT("Health|int32|7|11"),
	};
	TArray<FString> Properties = Describe(Info, TEXT("S"));
	Properties.Append(Describe(Info, TEXT("H")));
	EXPECT_EQ(Utf8(FString::Join(Properties, TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n")))) << "a \".\"-parent locks its members, a shared start of name does not";

	Snapshot(Asset, Rule(false, true), Info);
	EXPECT_FALSE(Info.bEditable) << "editing needs a public rule";
	EXPECT_EQ(Describe(Info, TEXT("Health")), TArray<FString>{TEXT("Health|int32|7|00")});
}

TEST_F(QuorvelPolicySnapshot, DataTablesRecordTheirRowsSchemaAndCells)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/DT_Snapshot"));
	UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Snapshot"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelPolicyTestSettings::StaticStruct();
	Table->AddRow(FName(TEXT("Fast")));
	reinterpret_cast<FQuorvelPolicyTestSettings*>(Table->FindRowUnchecked(FName(TEXT("Fast"))))->Speed = 9.0f;
	FQuorvelAssetRule Open = Rule(true, true);
	FQuorvelAssetFieldRule& Rows = Open.Fields.AddDefaulted_GetRef();
	Rows.Path = TEXT("ROWS");
	Rows.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Table, Open, Info);
	const TArray<FString> Expected = {
		TEXT("RowStruct|TObjectPtr<UScriptStruct>|/Script/QuorvelAuthoringTests.QuorvelPolicyTestSettings|10"),
		TEXT("Rows|DataTableRows.v1||10"),
		TEXT("Rows.Fast.Speed|float|9.0|10"),
		TEXT("Rows.Fast.Secret|int32||10"),
	};
	EXPECT_EQ(Utf8(FString::Join(Describe(Info, TEXT("Rows")), TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n")))) << "the whole-table rule covers its rows as a \".\"-parent";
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
	reinterpret_cast<FQuorvelSocketDefinition*>(Table->FindRowUnchecked(FName(TEXT("A"))))->RelativeLocation = FVector(1.0, 0.0, 0.0);
	reinterpret_cast<FQuorvelSocketDefinition*>(Table->FindRowUnchecked(FName(TEXT("B"))))->RelativeLocation = FVector(0.0, 2.0, 0.0);
	FQuorvelAssetRule Open = Rule(true, true);
	FQuorvelAssetFieldRule& Locked = Open.Fields.AddDefaulted_GetRef();
	Locked.Path = TEXT("rows.b.relativelocation");
	Locked.bEditable = false;

	FQuorvelAssetInfo Info;
	Snapshot(Table, Open, Info);
	TArray<FString> Lines = Describe(Info, TEXT("Rows.A.RelativeLocation"));
	Lines.Append(Describe(Info, TEXT("Rows.B.RelativeLocation")));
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
	const FProperty* Storage = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));
	const FProperty* Field = FDataTableRowStorage::StaticStruct()->FindPropertyByName(TEXT("Rows"));
	ASSERT_TRUE(Storage != nullptr && Field != nullptr);
	auto Value = [](const FQuorvelAssetInfo& Info, const TCHAR* Path)
	{
		const FQuorvelAssetFieldInfo* Found = Info.Fields.FindByPredicate([Path](const FQuorvelAssetFieldInfo& Record) { return Record.Path == Path; });
		return Found ? Found->BaselineValue : FString(TEXT("<no record>"));
	};
	// Empty first (both texts empty), then rows with quotes, back-slashes and numbers in them.
	for (int32 Rows = 0; Rows <= 2; Rows += 2)
	{
		for (int32 Row = 0; Row < Rows; ++Row)
		{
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
		Storage->ExportText_Direct(StorageText, Storage->ContainerPtrToValuePtr<void>(Table), nullptr, Table, PPF_None);
		FString FieldText;
		Field->ExportText_Direct(FieldText, Field->ContainerPtrToValuePtr<void>(Storage->ContainerPtrToValuePtr<void>(Table)), nullptr, Table, PPF_None);
		EXPECT_EQ(StorageText.IsEmpty(), Rows == 0);
		EXPECT_EQ(Utf8(Value(Info, TEXT("RowMap"))), Utf8(StorageText)) << Rows << " rows";
		EXPECT_EQ(Utf8(Value(Info, TEXT("RowMap.Rows"))), Utf8(FieldText)) << Rows << " rows";
	}
}

TEST_F(QuorvelPolicySnapshot, SkeletonsRecordOneLinePerBone)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Policy/SK_Snapshot"));
	USkeleton* Skeleton = NewObject<USkeleton>(Package, TEXT("SK_Snapshot"), RF_Public | RF_Standalone);
	{
		FReferenceSkeletonModifier Modifier(Skeleton->GetReferenceSkeleton(), Skeleton);
		Modifier.Add(FMeshBoneInfo(FName(TEXT("snapshot_root")), INDEX_NONE), FTransform::Identity);
		Modifier.Add(FMeshBoneInfo(FName(TEXT("snapshot_hand")), 0), FTransform(FRotator(0.0, 270.0, 0.0), FVector(1.0, 2.0, 3.0)));
	}
	FQuorvelAssetInfo Info;
	Snapshot(Skeleton, Rule(true, true), Info);
	const TArray<FString> Lines = Describe(Info, TEXT("$ReferenceSkeleton"));
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_EQ(Utf8(Lines[0]), Utf8(TEXT("$ReferenceSkeleton|FReferenceSkeleton|snapshot_root:-1:0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000\n"
							 "snapshot_hand:0:1.000000,2.000000,3.000000|0.000000,-89.999997,-0.000000|1.000000,1.000000,1.000000\n|00")));
}
