/*
 * Exercises UDataTable with two row structs registered by hand: one with plain values, one holding
 * an object pointer. The tests add, replace, look up and remove rows, then send them through text,
 * a saved package and garbage collection. RowNames and ExportRows turn a table into strings, so
 * order and content can be checked in a single comparison. Tables come mostly from MakeTable,
 * which sets the row struct that AddRow depends on.
 */
#include "Engine/DataTable.h"

#include "HAL/FileManager.h"
#include "Math/Vector.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/MathStructs.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "CoreTestStrings.h"

#include "NewPackagesTest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// The non-zero defaults, 7 and "none", tell a properly constructed row from zeroed memory.
	struct FTestTableRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FTestTableRow)

		int32 Count = 7;
		FString Label = TEXT("none");
		FVector Offset;
	};

	// The exported text lists the fields in this same order, and the expected string in the text
	// test relies on it.
	void RegisterTestTableRow(UScriptStruct* Struct)
	{
		using namespace UE::CoreUObject::Private;
		AddProperty<int32>(Struct, TEXT("Count"), STRUCT_OFFSET(FTestTableRow, Count), CPF_Edit);
		AddProperty<FString>(Struct, TEXT("Label"), STRUCT_OFFSET(FTestTableRow, Label), CPF_Edit);
		AddProperty<FVector>(Struct, TEXT("Offset"), STRUCT_OFFSET(FTestTableRow, Offset), CPF_Edit);
	}

	UScriptStruct* TableRowBaseStruct()
	{
		return FTableRowBase::StaticStruct();
	}
}

IMPLEMENT_REFLECTED_STRUCT(FTestTableRow, "/Script/EngineTests", &TableRowBaseStruct, &RegisterTestTableRow)

namespace
{
	struct FTestObjectRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FTestObjectRow)

		UObject* Target = nullptr;
	};

	// Registering Target as a property is what lets the garbage collector see the pointer, both to
	// keep the object alive and to clear the reference when the object goes.
	void RegisterTestObjectRow(UScriptStruct* Struct)
	{
		UE::CoreUObject::Private::AddProperty<UObject*>(Struct, TEXT("Target"), STRUCT_OFFSET(FTestObjectRow, Target), CPF_Edit);
	}
}

IMPLEMENT_REFLECTED_STRUCT(FTestObjectRow, "/Script/EngineTests", &TableRowBaseStruct, &RegisterTestObjectRow)

namespace
{
	UDataTable* MakeTable(UObject* Outer = GetTransientPackage(), FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags)
	{
		UDataTable* Table = NewObject<UDataTable>(Outer, UDataTable::StaticClass(), Name, Flags);
		Table->RowStruct = FTestTableRow::StaticStruct();
		return Table;
	}

	// Joins the names with commas in the table's own order, so a comparison also catches
	// reordering.
	std::string RowNames(const UDataTable* Table)
	{
		std::string Out;
		for (const FName& Name : Table->GetRowNames())
		{
			Out += (Out.empty() ? "" : ",") + Utf8(Name.ToString());
		}
		return Out;
	}

	// Goes through the reflected RowMap property, whose text carries the row struct's path as well
	// as the rows.
	std::string ExportRows(const UDataTable* Table)
	{
		FString Text;
		FProperty* Rows = UDataTable::StaticClass()->FindPropertyByName(FName(TEXT("RowMap")));
		Rows->ExportTextItem(Text, Rows->ContainerPtrToValuePtr<void>(Table), nullptr, nullptr, PPF_None);
		return Utf8(Text);
	}
}

namespace
{
	class DataTable : public FNewPackagesTest
	{
	};
}

TEST_F(DataTable, RowsAddFindAndRemoveInOrder)
{
	UDataTable* Table = MakeTable();
	FTestTableRow Given;
	Given.Count = 42;
	Given.Label = TEXT("given");

	Table->AddRow(FName(TEXT("Beta")));
	Table->AddRow(FName(TEXT("Alpha")), Given);
	Table->AddRow(FName(TEXT("Gamma")));
	// A row named None is refused, so the list below has three names and not four.
	Table->AddRow(NAME_None);
	EXPECT_EQ(RowNames(Table), "Beta,Alpha,Gamma");

	const FTestTableRow* Defaults = Table->FindRow<FTestTableRow>(FName(TEXT("beta")), TEXT("test"));
	ASSERT_NE(Defaults, nullptr) << "row names compare ignoring case";
	EXPECT_EQ(Defaults->Count, 7);
	EXPECT_EQ(Utf8(Defaults->Label), "none");
	const FTestTableRow* Copied = reinterpret_cast<const FTestTableRow*>(Table->FindRowUnchecked(FName(TEXT("Alpha"))));
	ASSERT_NE(Copied, nullptr);
	EXPECT_EQ(Copied->Count, 42);
	EXPECT_EQ(Utf8(Copied->Label), "given");

	// Adding an existing row replaces its values where it stands.
	uint8* const Before = Table->FindRowUnchecked(FName(TEXT("Alpha")));
	// Without values the row returns to its defaults, so Count drops from 42 to 7. The address
	// must not change, since callers may hold pointers to the row.
	Table->AddRow(FName(TEXT("Alpha")));
	EXPECT_EQ(RowNames(Table), "Beta,Alpha,Gamma");
	EXPECT_EQ(Table->FindRowUnchecked(FName(TEXT("Alpha"))), Before);
	EXPECT_EQ(reinterpret_cast<const FTestTableRow*>(Before)->Count, 7);

	Table->RemoveRow(FName(TEXT("Beta")));
	// Removing a row that does not exist leaves the others alone.
	Table->RemoveRow(FName(TEXT("Missing")));
	EXPECT_EQ(RowNames(Table), "Alpha,Gamma");
	EXPECT_EQ(Table->FindRowUnchecked(FName(TEXT("Beta"))), nullptr);
	EXPECT_EQ(Table->FindRow<FTestTableRow>(FName(TEXT("Beta")), TEXT("test"), false), nullptr);
}

TEST_F(DataTable, RefusesRowsWithoutOrOfAnotherStruct)
{
	UDataTable* Table = MakeTable();
	Table->RowStruct = nullptr;
	Table->AddRow(FName(TEXT("Row")));
	EXPECT_EQ(Table->GetRowNames().Num(), 0);

	Table->RowStruct = FTestTableRow::StaticStruct();
	FTableRowBase Base;
	// Base is smaller than a table row, so copying it as an FTestTableRow would read past its end.
	Table->AddRow(FName(TEXT("Row")), reinterpret_cast<const uint8*>(&Base), FTableRowBase::StaticStruct());
	EXPECT_EQ(Table->GetRowNames().Num(), 0) << "a parent struct is not a row of the table";

	// Rows made with a previous row struct are dropped when the struct changes.
	Table->AddRow(FName(TEXT("Row")));
	// Assigning the field is enough: the next read already finds no rows.
	Table->RowStruct = FTableRowBase::StaticStruct();
	EXPECT_EQ(Table->GetRowNames().Num(), 0);
	EXPECT_EQ(Table->FindRow<FTestTableRow>(FName(TEXT("Row")), TEXT("test")), nullptr);
}

TEST_F(DataTable, ChangedNotificationOnlyWhenAnnounced)
{
	UDataTable* Table = MakeTable();
	int32 Calls = 0;
	const FDelegateHandle Handle = Table->OnDataTableChanged().AddLambda([&Calls] { ++Calls; });
	// Neither adding nor removing a row notifies listeners, so a caller can make many edits and
	// announce them once.
	Table->AddRow(FName(TEXT("Row")));
	Table->RemoveRow(FName(TEXT("Row")));
	EXPECT_EQ(Calls, 0);
	Table->HandleDataTableChanged();
	// Naming a row still makes one call, the same as announcing the whole table, which brings the
	// count to 2.
	Table->HandleDataTableChanged(FName(TEXT("Row")));
	EXPECT_EQ(Calls, 2);
	Table->OnDataTableChanged().Remove(Handle);
	Table->HandleDataTableChanged();
	EXPECT_EQ(Calls, 2);
}

TEST_F(DataTable, RowsExportAndImportAsText)
{
	UDataTable* Table = MakeTable();
	FTestTableRow Row;
	Row.Count = -3;
	// Quotes and a comma inside the value would break the row syntax unless the export escapes
	// them.
	Row.Label = TEXT("a \"quoted\", text");
	Row.Offset = FVector(1.0, 2.0, 3.0);
	Table->AddRow(FName(TEXT("First Row")), Row);
	Table->AddRow(FName(TEXT("Second")));
	const std::string Text = ExportRows(Table);
	EXPECT_EQ(Text,
		"(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"First Row\",(Count=-3,Label=\"a \\\"quoted\\\", text\","
		"Offset=(X=1.000000,Y=2.000000,Z=3.000000))),(\"Second\",(Count=7,Label=\"none\",Offset=(X=0.000000,Y=0.000000,Z=0.000000)))))");

	FProperty* Rows = UDataTable::StaticClass()->FindPropertyByName(FName(TEXT("RowMap")));
	struct FCase
	{
		const char* Name;
		FString Text;
		bool bAccepted;
		const char* RowsAfter;
	};
	// An accepted text replaces all rows, so "Kept" disappears, and "()" leaves the table empty. A
	// refused text returns null and must leave "Kept" untouched, even when the error comes after a
	// valid start. "A" and "a" count as duplicates because names ignore case, and 1023 characters
	// is the longest row name accepted.
	const FCase Cases[] = {
		{"round trip", FString(Text.c_str()), true, "First Row,Second"},
		{"empty", FString(TEXT("()")), true, ""},
		{"unknown struct", FString(TEXT("(RowStruct=/Script/Nowhere.Nothing,Rows=())")), false, "Kept"},
		{"duplicate row", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"A\",()),(\"a\",())))")), false, "Kept"},
		{"bad field", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"A\",(Count=x))))")), false, "Kept"},
		{"unterminated", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"A\",())")), false, "Kept"},
		{"row None", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"None\",())))")), false, "Kept"},
		{"name of 1024 units", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"")) + FString::ChrN(1024, TEXT('n')) + TEXT("\",())))"), false, "Kept"},
		{"name of 1023 units", FString(TEXT("(RowStruct=/Script/EngineTests.TestTableRow,Rows=((\"")) + FString::ChrN(1023, TEXT('n')) + TEXT("\",())))"), true, "1023"},
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a fresh table with one known row, which shows whether a failed import
		// changed anything.
		UDataTable* Target = MakeTable();
		Target->AddRow(FName(TEXT("Kept")));
		const TCHAR* End = Rows->ImportText_Direct(*Case.Text, Rows->ContainerPtrToValuePtr<void>(Target), Target, PPF_None);
		EXPECT_EQ(End != nullptr, Case.bAccepted) << Case.Name;
		const std::string After = RowNames(Target);
		// "1023" in RowsAfter is a marker: the length of the name list is compared instead of its
		// text.
		EXPECT_EQ(std::string(Case.RowsAfter) == "1023" ? std::to_string(After.size()) : After, Case.RowsAfter) << Case.Name;
	}

	// The cases above compare names only, so the field values are checked here on a second import.
	UDataTable* Imported = MakeTable();
	ASSERT_NE(Rows->ImportText_Direct(*FString(Text.c_str()), Rows->ContainerPtrToValuePtr<void>(Imported), Imported, PPF_None), nullptr);
	const FTestTableRow* Back = Imported->FindRow<FTestTableRow>(FName(TEXT("First Row")), TEXT("test"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Count, -3);
	EXPECT_EQ(Utf8(Back->Label), "a \"quoted\", text");
	EXPECT_EQ(Back->Offset, FVector(1.0, 2.0, 3.0));
}

TEST_F(DataTable, RowsTravelWithThePackage)
{
	const FString Content = FPaths::ConvertRelativePathToFull(TEXT("DataTableTestContent"));
	// Starts from an empty directory, so a package left by an earlier run cannot be loaded by
	// mistake.
	IFileManager::Get().DeleteDirectory(*Content, false, true);
	IFileManager::Get().MakeDirectory(*Content, true);
	// Both the file name lookup and LoadObject need this mount point to map /TableTest/ to the
	// directory.
	FPackageName::RegisterMountPoint(TEXT("/TableTest/"), Content);

	UPackage* Package = CreatePackage(TEXT("/TableTest/DT_Items"));
	UDataTable* Table = MakeTable(Package, FName(TEXT("DT_Items")), EObjectFlags(RF_Public | RF_Standalone));
	FTestTableRow Row;
	Row.Count = 99;
	Row.Label = TEXT("saved");
	Table->AddRow(FName(TEXT("Sword")), Row);
	Table->AddRow(FName(TEXT("Shield")));
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/TableTest/DT_Items"), FPackageName::GetAssetPackageExtension());
	ASSERT_TRUE(UPackage::SavePackage(Package, Table, EObjectFlags(RF_Public | RF_Standalone), *File));

	// RF_Standalone would keep the table through the collection. Table and package must both be
	// gone from memory, or LoadObject could return the existing object without reading the file.
	Table->ClearFlags(RF_Standalone);
	Table->MarkAsGarbage();
	Package->MarkAsGarbage();
	CollectGarbage();
	ASSERT_EQ(FindPackage(nullptr, TEXT("/TableTest/DT_Items")), nullptr);

	UDataTable* Loaded = LoadObject<UDataTable>(nullptr, TEXT("/TableTest/DT_Items.DT_Items"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->RowStruct, FTestTableRow::StaticStruct());
	// Row order has to survive saving as well as the values.
	EXPECT_EQ(RowNames(Loaded), "Sword,Shield");
	const FTestTableRow* Sword = Loaded->FindRow<FTestTableRow>(FName(TEXT("Sword")), TEXT("test"));
	ASSERT_NE(Sword, nullptr);
	EXPECT_EQ(Sword->Count, 99);
	EXPECT_EQ(Utf8(Sword->Label), "saved");

	// Mount points are global to the process, so this one is removed for the tests that follow.
	FPackageName::UnRegisterMountPoint(TEXT("/TableTest/"), Content);
}

TEST_F(DataTable, ObjectsReferencedByRowsStayAliveWithTheTable)
{
	UDataTable* Table = NewObject<UDataTable>();
	// Rooting the table makes it the one fixed point: whatever survives the collection does so
	// through its rows.
	Table->AddToRoot();
	Table->RowStruct = FTestObjectRow::StaticStruct();
	UObject* Kept = NewObject<UDataTable>();
	UObject* Dropped = NewObject<UDataTable>();
	FTestObjectRow Row;
	Row.Target = Kept;
	Table->AddRow(FName(TEXT("Kept")), Row);
	Row.Target = Dropped;
	Table->AddRow(FName(TEXT("Dropped")), Row);
	// Weak pointers report whether the objects still exist without keeping them alive.
	const TWeakObjectPtr<UObject> WeakKept(Kept);
	const TWeakObjectPtr<UObject> WeakDropped(Dropped);

	// Marking it as garbage lets the collector destroy it although a row still refers to it; that
	// row's pointer is then set to null.
	Dropped->MarkAsGarbage();
	CollectGarbage();
	EXPECT_TRUE(WeakKept.IsValid()) << "only a row refers to it";
	EXPECT_FALSE(WeakDropped.IsValid());
	EXPECT_EQ(Table->FindRow<FTestObjectRow>(FName(TEXT("Kept")), TEXT("test"))->Target, Kept);
	EXPECT_EQ(Table->FindRow<FTestObjectRow>(FName(TEXT("Dropped")), TEXT("test"))->Target, nullptr) << "a collected object leaves no dangling pointer";

	// With the table gone nothing refers to Kept, so its collection shows that the row alone had
	// held it.
	Table->RemoveFromRoot();
	Table->MarkAsGarbage();
	CollectGarbage();
	EXPECT_FALSE(WeakKept.IsValid());
}
