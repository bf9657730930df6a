// The text reader of data-table rows, as found in package files. The input is UTF-8 text
// imported into the rows of a table whose row struct has a number, a string, a vector and an
// array of names. An accepted text must end inside the input, and the rows must export and import
// to the same text; a refused text leaves the table's rows as they were.
#include "Containers/StringConv.h"
#include "Engine/DataTable.h"
#include "UObject/MathStructs.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	struct FFuzzRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FFuzzRow)

		int32 Count = 0;
		FString Label;
		FVector Offset;
		TArray<FName> Tags;
	};

	void RegisterFuzzRow(UScriptStruct* Struct)
	{
		using namespace UE::CoreUObject::Private;
		AddProperty<int32>(Struct, TEXT("Count"), STRUCT_OFFSET(FFuzzRow, Count), CPF_Edit);
		AddProperty<FString>(Struct, TEXT("Label"), STRUCT_OFFSET(FFuzzRow, Label), CPF_Edit);
		AddProperty<FVector>(Struct, TEXT("Offset"), STRUCT_OFFSET(FFuzzRow, Offset), CPF_Edit);
		AddProperty<TArray<FName>>(Struct, TEXT("Tags"), STRUCT_OFFSET(FFuzzRow, Tags), CPF_Edit);
	}

	UScriptStruct* RowBase()
	{
		return FTableRowBase::StaticStruct();
	}

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	FString ExportRows(FProperty* Rows, UDataTable* Table)
	{
		FString Text;
		Rows->ExportTextItem(Text, Rows->ContainerPtrToValuePtr<void>(Table), nullptr, nullptr, PPF_None);
		return Text;
	}

	UDataTable* MakeTable()
	{
		UDataTable* Table = NewObject<UDataTable>();
		Table->AddToRoot();
		Table->RowStruct = FFuzzRow::StaticStruct();
		Table->AddRow(FName(TEXT("Kept")));
		return Table;
	}
}

IMPLEMENT_REFLECTED_STRUCT(FFuzzRow, "/Script/DataTableFuzz", &RowBase, &RegisterFuzzRow)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static UDataTable* const Table = MakeTable();
	static UDataTable* const Again = MakeTable();
	FProperty* const Rows = UDataTable::StaticClass()->FindPropertyByName(FName(TEXT("RowMap")));

	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Text(Converted.Length(), Converted.Get());
	const FString Before = ExportRows(Rows, Table);
	const TCHAR* End = Rows->ImportText_Direct(*Text, Rows->ContainerPtrToValuePtr<void>(Table), Table, PPF_None);
	if (!End)
	{
		Require(ExportRows(Rows, Table) == Before);
		return 0;
	}
	Require(End >= *Text && End <= *Text + Text.Len());
	const FString Exported = ExportRows(Rows, Table);
	Require(Rows->ImportText_Direct(*Exported, Rows->ContainerPtrToValuePtr<void>(Again), Again, PPF_None) != nullptr);
	Require(ExportRows(Rows, Again) == Exported);
	// Back to one known row for the next input.
	Table->EmptyTable();
	Table->AddRow(FName(TEXT("Kept")));
	return 0;
}
