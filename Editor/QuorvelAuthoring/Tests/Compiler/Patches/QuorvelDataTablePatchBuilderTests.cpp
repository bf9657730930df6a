#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "Engine/DataTable.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"

#include <cmath>

namespace
{
	const FString PatchModRoot = TEXT("/QV_0123456789abcdef0123456789abcdef/");

	// The game's item table, published with its present cells as baselines; each test changes cells.
	class QuorvelDataTablePatchBuilderTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Table = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Items"), TEXT("DT_Items"));
			Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
			FQuorvelCatalogTestRow Sword;
			Sword.Label = TEXT("sword");
			Sword.Count = 5;
			Sword.Stats.Power = 3;
			Sword.Tag = TEXT("Blade");
			Sword.Aliases = {TEXT("edge")};
			FQuorvelCatalogTestRow Axe = Sword;
			Axe.Label = TEXT("axe");
			Table->AddRow(TEXT("Sword"), Sword);
			Table->AddRow(TEXT("Axe"), Axe);

			FQuorvelAssetRule Rule;
			Rule.bPublic = true;
			Rule.bEditable = true;
			FQuorvelAssetInfo Baseline;
			QuorvelAssetPolicy::Snapshot(Table, Rule, Baseline);
			FQuorvelAssetInfo& Policy = Publish(TEXT("/Game/Data/DT_Items"), TEXT("/Script/Engine.DataTable"), true, true);
			Policy.ObjectPath = Table->GetPathName();
			Policy.Fields = Baseline.Fields;
			Contract->AllowedAssetRoots = {TEXT("/Game/Icons/")};
		}

		FQuorvelCatalogTestRow& Row(const TCHAR* Name) const { return *Table->FindRow<FQuorvelCatalogTestRow>(Name, TEXT("test")); }

		bool Build(UQuorvelDataTablePatch*& OutPatch, bool bSave = false)
		{
			return QuorvelCompiler::BuildValidatedDataTablePatch(Table, *Contract, PatchModRoot, OutPatch, Error, bSave);
		}

		UDataTable* Table = nullptr;
		FString Error;
	};
}

TEST_F(QuorvelDataTablePatchBuilderTest, UnchangedTableMakesNoPatch)
{
	UQuorvelDataTablePatch* Patch = nullptr;
	Row(TEXT("Axe")).Tag = TEXT("BLADE");
	EXPECT_TRUE(Build(Patch)) << ToDisplay(Error);
	EXPECT_EQ(Patch, nullptr) << "a name differing in case only is the same name";
	EXPECT_EQ(FindPackage(nullptr, *(PatchModRoot + TEXT("__QuorvelData/Table_") + QuorvelCompiler::HostHash(*Table))), nullptr);
}

// Cells come out by row, then field; a zero and a case-only change of a string are values too; a
// nested change gives the innermost member; a new asset reference is listed.
TEST_F(QuorvelDataTablePatchBuilderTest, ChangedCellsBecomeOneValidPatch)
{
	Row(TEXT("Sword")).Stats.Power = 7;
	Row(TEXT("Sword")).Count = 0;
	Row(TEXT("Axe")).Label = TEXT("AXE");
	Row(TEXT("Axe")).Icon = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/Icons/Axe.Axe")));

	UQuorvelDataTablePatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	const FString Hash = QuorvelCompiler::HostHash(*Table);
	EXPECT_EQ(Patch->GetPathName(), PatchModRoot + TEXT("__QuorvelData/Table_") + Hash + TEXT(".Table_") + Hash);
	EXPECT_EQ(Patch->ModGuid.ToString(EGuidFormats::Digits), TEXT("0123456789ABCDEF0123456789ABCDEF"));
	EXPECT_EQ(Patch->TargetTable.ToString(), TEXT("/Game/Data/DT_Items.DT_Items"));

	struct FExpected
	{
		const TCHAR* Row;
		const TCHAR* Field;
		const TCHAR* Signature;
		const TCHAR* Value;
	};
	const FExpected Expected[] = {
		{TEXT("Axe"), TEXT("Icon"), TEXT("TSoftObjectPtr<UObject>"), TEXT("/Game/Icons/Axe.Axe")},
		{TEXT("Axe"), TEXT("Label"), TEXT("FString"), TEXT("\"AXE\"")},
		{TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("0")},
		{TEXT("Sword"), TEXT("Stats.Power"), TEXT("int32"), TEXT("7")},
	};
	ASSERT_EQ(Patch->Cells.Num(), UE_ARRAY_COUNT(Expected));
	for (int32 Index = 0; Index < Patch->Cells.Num(); ++Index)
	{
		const FQuorvelTableCell& Cell = Patch->Cells[Index];
		EXPECT_EQ(Cell.Row, FName(Expected[Index].Row)) << Index;
		EXPECT_EQ(Cell.Field, Expected[Index].Field) << Index;
		EXPECT_EQ(Cell.Signature, Expected[Index].Signature) << Index;
		EXPECT_EQ(Cell.Value, Expected[Index].Value) << Index;
	}
	EXPECT_EQ(Patch->ReferencedAssets, TArray<FSoftObjectPath>{FSoftObjectPath(TEXT("/Game/Icons/Axe.Axe"))});

	// The same table again: the same package and object.
	const FString PatchPath = Patch->GetPathName();
	UQuorvelDataTablePatch* Again = nullptr;
	ASSERT_TRUE(Build(Again)) << ToDisplay(Error);
	EXPECT_EQ(Again->GetPathName(), PatchPath);

	// Through the validation, whose snapshot and matched records the patch then reads: the same cells.
	UQuorvelDataTablePatch* Checked = nullptr;
	ASSERT_TRUE(QuorvelCompiler::BuildDataTablePatch(Table, *Contract, PatchModRoot, Checked, Error, false)) << ToDisplay(Error);
	ASSERT_NE(Checked, nullptr);
	ASSERT_EQ(Checked->Cells.Num(), UE_ARRAY_COUNT(Expected));
	for (int32 Index = 0; Index < Checked->Cells.Num(); ++Index)
	{
		EXPECT_EQ(Checked->Cells[Index].Row, FName(Expected[Index].Row)) << Index;
		EXPECT_EQ(Checked->Cells[Index].Field, Expected[Index].Field) << Index;
		EXPECT_EQ(Checked->Cells[Index].Value, Expected[Index].Value) << Index;
	}
}

// A cell emptied, set to no name, or a list of texts differing only in case is a change exported
// whole: the patch validates, the game sets the cell and gives the host's value back.
TEST_F(QuorvelDataTablePatchBuilderTest, EmptyAndCaseOnlyCellsArePatchedWhole)
{
	struct FCase
	{
		const TCHAR* Field;
		TFunction<void(FQuorvelCatalogTestRow&)> Change;
		const TCHAR* Value;
	};
	const FCase Cases[] = {
		{TEXT("Label"), [](FQuorvelCatalogTestRow& Sword) { Sword.Label.Reset(); }, TEXT("\"\"")},
		{TEXT("Tag"), [](FQuorvelCatalogTestRow& Sword) { Sword.Tag = NAME_None; }, TEXT("None")},
		{TEXT("Aliases"), [](FQuorvelCatalogTestRow& Sword) { Sword.Aliases = {TEXT("EDGE")}; }, TEXT("(\"EDGE\")")},
		{TEXT("Aliases"), [](FQuorvelCatalogTestRow& Sword) { Sword.Aliases.Reset(); }, TEXT("()")},
	};
	const auto Fields = [](const FQuorvelCatalogTestRow& Sword) { return Sword.Label + TEXT("|") + Sword.Tag.ToString() + TEXT("|") + FString::Join(Sword.Aliases, TEXT(",")); };
	for (const FCase& Case : Cases)
	{
		const FQuorvelCatalogTestRow Before = Row(TEXT("Sword"));
		Case.Change(Row(TEXT("Sword")));
		const FString Authored = Fields(Row(TEXT("Sword")));
		UQuorvelDataTablePatch* Patch = nullptr;
		ASSERT_TRUE(Build(Patch)) << ToDisplay(Case.Value) << ": " << ToDisplay(Error);
		ASSERT_NE(Patch, nullptr) << ToDisplay(Case.Value);
		ASSERT_EQ(Patch->Cells.Num(), 1) << ToDisplay(Case.Value);
		EXPECT_EQ(Patch->Cells[0].Field, Case.Field);
		EXPECT_EQ(Patch->Cells[0].Value, Case.Value);
		Row(TEXT("Sword")) = Before;

		UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
		ASSERT_TRUE(QuorvelDataTablePatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << ToDisplay(Case.Value) << ": " << ToDisplay(Error);
		EXPECT_EQ(Fields(Row(TEXT("Sword"))), Authored) << ToDisplay(Case.Value);
		QuorvelDataTablePatches::RemoveOwner(Game);
		EXPECT_EQ(Fields(Row(TEXT("Sword"))), Fields(Before)) << ToDisplay(Case.Value);
	}
}

// A number changed by less than the six decimals the engine may print it with is a change: the
// patch carries the exact value, through the validation's snapshot and without it, the game sets
// it, and taking the Mod out gives the host's exact value back.
TEST_F(QuorvelDataTablePatchBuilderTest, ChangesBelowSixDecimalsArePatchedExactly)
{
	UDataTable* Places = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Places"), TEXT("DT_Places"));
	Places->RowStruct = FQuorvelCatalogTestPlaceRow::StaticStruct();
	FQuorvelCatalogTestPlaceRow Host;
	Host.Spawn = FVector(1.0000001, 0.25, 0.0);
	Places->AddRow(TEXT("Gate"), Host);
	PublishSnapshot(Places, true);
	FQuorvelCatalogTestPlaceRow& Gate = *Places->FindRow<FQuorvelCatalogTestPlaceRow>(TEXT("Gate"), TEXT("test"));
	const FQuorvelCatalogTestPlaceRow Published = Gate;

	struct FCase
	{
		const TCHAR* Field;
		TFunction<void(FQuorvelCatalogTestPlaceRow&)> Change;
	};
	const FCase Cases[] = {
		{TEXT("Speed"), [](FQuorvelCatalogTestPlaceRow& Row) { Row.Speed = std::nextafter(1.0f, 2.0f); }},
		{TEXT("Spawn.X"), [](FQuorvelCatalogTestPlaceRow& Row) { Row.Spawn.X = 1.0000002; }},
		{TEXT("Spawn.Z"), [](FQuorvelCatalogTestPlaceRow& Row) { Row.Spawn.Z = 1e-30; }},
	};
	for (const FCase& Case : Cases)
	{
		Case.Change(Gate);
		const FQuorvelCatalogTestPlaceRow Authored = Gate;
		for (const bool bValidate : {false, true})
		{
			UQuorvelDataTablePatch* Patch = nullptr;
			const bool bBuilt = bValidate ? QuorvelCompiler::BuildDataTablePatch(Places, *Contract, PatchModRoot, Patch, Error, false)
										  : QuorvelCompiler::BuildValidatedDataTablePatch(Places, *Contract, PatchModRoot, Patch, Error, false);
			ASSERT_TRUE(bBuilt) << ToDisplay(Case.Field) << ": " << ToDisplay(Error);
			ASSERT_NE(Patch, nullptr) << ToDisplay(Case.Field) << (bValidate ? " validated" : "");
			ASSERT_EQ(Patch->Cells.Num(), 1) << ToDisplay(Case.Field);
			EXPECT_EQ(Patch->Cells[0].Field, Case.Field);

			Gate = Published;
			UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
			ASSERT_TRUE(QuorvelDataTablePatches::Apply(Game, TEXT("places"), 0, Patch, Contract, Error)) << ToDisplay(Case.Field) << ": " << ToDisplay(Error);
			EXPECT_EQ(Gate.Speed, Authored.Speed) << ToDisplay(Case.Field);
			EXPECT_EQ(Gate.Spawn, Authored.Spawn) << ToDisplay(Case.Field) << " " << ToDisplay(Patch->Cells[0].Value);
			QuorvelDataTablePatches::RemoveOwner(Game);
			EXPECT_EQ(Gate.Speed, Published.Speed) << ToDisplay(Case.Field);
			EXPECT_EQ(Gate.Spawn, Published.Spawn) << ToDisplay(Case.Field);
			Gate = Authored;
		}
		Gate = Published;
	}
}

TEST_F(QuorvelDataTablePatchBuilderTest, SavesThePatchPackage)
{
	FScopedTempDir Content;
	FPackageName::RegisterMountPoint(PatchModRoot, Content.Path() + TEXT("/"));
	Row(TEXT("Sword")).Count = 9;
	UQuorvelDataTablePatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch, true)) << ToDisplay(Error);
	const FString File = FPackageName::LongPackageNameToFilename(Patch->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	EXPECT_TRUE(FPaths::FileExists(File)) << ToDisplay(File);

	// The failed build moves its package aside, so the injection is lifted by the name it was set for.
	const FName PatchPackage = Patch->GetOutermost()->GetFName();
	UPackage::SetSaveFailureForTesting(PatchPackage, true);
	UQuorvelDataTablePatch* Failed = nullptr;
	EXPECT_FALSE(Build(Failed, true));
	UPackage::SetSaveFailureForTesting(PatchPackage, false);
	EXPECT_EQ(Failed, nullptr);
	EXPECT_EQ(Error, QuorvelCompiler::CannotSaveTablePatch + File);
	FPackageName::UnRegisterMountPoint(PatchModRoot, Content.Path() + TEXT("/"));
}

TEST_F(QuorvelDataTablePatchBuilderTest, Refusals)
{
	UQuorvelDataTablePatch* Patch = nullptr;
	EXPECT_FALSE(QuorvelCompiler::BuildValidatedDataTablePatch(nullptr, *Contract, PatchModRoot, Patch, Error, false));
	EXPECT_TRUE(Error.IsEmpty());

	Contract->AssetPolicies.Last().ObjectPath = TEXT("/Game/Data/DT_Other.DT_Other");
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, QuorvelCompiler::TableNotPublished);
	Contract->AssetPolicies.Last().ObjectPath = Table->GetPathName();

	Row(TEXT("Sword")).Stats.Power = 8;
	// A Mod root that is not "QV_" and 32 hexadecimal digits gives no Mod GUID; the game refuses it.
	EXPECT_FALSE(QuorvelCompiler::BuildValidatedDataTablePatch(Table, *Contract, TEXT("/QV_Hello/"), Patch, Error, false));
	EXPECT_EQ(Patch, nullptr);
	EXPECT_EQ(Error, TEXT("QV1900: invalid Data Table patch, target permission or row schema"));
}

// A changed value that resolves to a struct, and a row whose name holds a dot (so its field path
// cannot be told apart), refuse the build with the field's path.
TEST_F(QuorvelDataTablePatchBuilderTest, RefusesCellsItCannotName)
{
	Table->AddRow(TEXT("Sword.Gold"), Row(TEXT("Sword")));
	UQuorvelDataTablePatch* Patch = nullptr;
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, FString(QuorvelCompiler::UnsupportedTableField) + TEXT("Rows.Sword.Gold.Label"));
	EXPECT_EQ(Patch, nullptr);

	UDataTable* Hollow = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Hollow"), TEXT("DT_Hollow"));
	Hollow->RowStruct = FQuorvelCatalogTestHollowRow::StaticStruct();
	PublishSnapshot(Hollow, true);
	Hollow->AddRow(TEXT("Extra"), FQuorvelCatalogTestHollowRow());
	EXPECT_FALSE(QuorvelCompiler::BuildValidatedDataTablePatch(Hollow, *Contract, PatchModRoot, Patch, Error, false));
	EXPECT_EQ(Error, FString(QuorvelCompiler::UnsupportedTableField) + TEXT("Rows.Extra.Nothing"));
	EXPECT_EQ(Patch, nullptr);
}

// The game applies the built patch: the host table then holds the author's values, and taking the
// Mod out gives the game its own values back.
TEST_F(QuorvelDataTablePatchBuilderTest, TheGameAppliesThePatch)
{
	Row(TEXT("Sword")).Count = 0;
	Row(TEXT("Axe")).Label = TEXT("AXE");
	Row(TEXT("Axe")).Stats.Power = 9;
	UQuorvelDataTablePatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	Row(TEXT("Sword")).Count = 5;
	Row(TEXT("Axe")).Label = TEXT("axe");
	Row(TEXT("Axe")).Stats.Power = 3;

	UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(QuorvelDataTablePatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Row(TEXT("Sword")).Count, 0);
	EXPECT_EQ(Row(TEXT("Axe")).Label, TEXT("AXE"));
	EXPECT_EQ(Row(TEXT("Axe")).Stats.Power, 9);

	QuorvelDataTablePatches::RemoveOwner(Game);
	EXPECT_EQ(Row(TEXT("Sword")).Count, 5);
	EXPECT_EQ(Row(TEXT("Axe")).Label, TEXT("axe"));
	EXPECT_EQ(Row(TEXT("Axe")).Stats.Power, 3);
}

// A row the author adds has no baselines: each of its innermost fields becomes a cell, and the game
// adds the row with them, taking it out again with the last owner. Without "Rows" open to edits the
// game refuses the first of those cells.
TEST_F(QuorvelDataTablePatchBuilderTest, AnAddedRowBecomesAllItsCells)
{
	FQuorvelCatalogTestRow Mace;
	Mace.Label = TEXT("mace");
	Mace.Count = 2;
	Mace.Stats.Power = 4;
	Table->AddRow(TEXT("Mace"), Mace);

	UQuorvelDataTablePatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	TArray<FString> Cells;
	for (const FQuorvelTableCell& Cell : Patch->Cells)
	{
		Cells.Add(Cell.Row.ToString() + TEXT(".") + Cell.Field + TEXT("=") + Cell.Value);
	}
	EXPECT_EQ(Cells, (TArray<FString>{TEXT("Mace.Aliases=()"), TEXT("Mace.Count=2"), TEXT("Mace.Icon=None"), TEXT("Mace.Label=\"mace\""), TEXT("Mace.Prop=None"),
						  TEXT("Mace.Stats.Power=4"), TEXT("Mace.Stats.Weight=0.0"), TEXT("Mace.Tag=None")}))
		<< ToDisplay(FString::Join(Cells, TEXT(" ")));

	Table->RemoveRow(TEXT("Mace"));
	UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(QuorvelDataTablePatches::Apply(Game, TEXT("arena-items"), 0, Patch, Contract, Error)) << ToDisplay(Error);
	ASSERT_NE(Table->FindRowUnchecked(TEXT("Mace")), nullptr);
	EXPECT_EQ(Row(TEXT("Mace")).Label, TEXT("mace"));
	EXPECT_EQ(Row(TEXT("Mace")).Count, 2);
	EXPECT_EQ(Row(TEXT("Mace")).Stats.Power, 4);
	QuorvelDataTablePatches::RemoveOwner(Game);
	EXPECT_EQ(Table->FindRowUnchecked(TEXT("Mace")), nullptr);

	Table->AddRow(TEXT("Mace"), Mace);
	FQuorvelAssetFieldInfo* Rows = Contract->AssetPolicies.Last().Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("Rows"); });
	ASSERT_NE(Rows, nullptr);
	Rows->bEditable = false;
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, TEXT("QV1901: invalid or read-only Data Table cell: /Game/Data/DT_Items.DT_Items :: Mace.Aliases"));
}
