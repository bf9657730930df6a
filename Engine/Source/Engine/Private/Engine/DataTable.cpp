/*
 * Keeps a data table's rows as separately allocated blocks of raw memory, keyed by name and laid
 * out by a row struct known only at run time. The storage struct owns the blocks, and its copying,
 * comparison, text form and reference walking are written by hand here. Lookups, additions and
 * removals first bring the storage in line with the table's current row struct, which drops rows
 * built for another one. A block must be freed with the same struct that built it.
 */
#include "Engine/DataTable.h"

#include "HAL/UnrealMemory.h"
#include "Logging/LogMacros.h"
#include "Templates/Casts.h"
#include "Serialization/Archive.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UnrealType.h"

#include <memory>

DEFINE_LOG_CATEGORY_STATIC(LogDataTable, Log, All);

namespace
{
	// Returns an initialized row that the caller owns and must pass to FreeRow with the same
	// struct. A struct of size 0 still gets 1 byte, and an alignment of 4 is raised to 8.
	uint8* AllocateRow(const UScriptStruct* Struct)
	{
		uint8* Row = static_cast<uint8*>(FMemory::Malloc(FMath::Max(Struct->GetStructureSize(), 1), FMath::Max(Struct->GetMinAlignment(), 8)));
		Struct->InitializeStruct(Row);
		return Row;
	}

	void FreeRow(const UScriptStruct* Struct, uint8* Row)
	{
		Struct->DestroyStruct(Row);
		FMemory::Free(Row);
	}

	// A free-standing property that reads and writes one value of Struct at offset 0.
	std::unique_ptr<FStructProperty> MakeRowProperty(const UScriptStruct* Struct)
	{
		return std::make_unique<FStructProperty>(FFieldVariant(), FName(TEXT("Row")), RF_Public, 0, CPF_None, const_cast<UScriptStruct*>(Struct));
	}

	const TCHAR* SkipBlanks(const TCHAR* Buffer)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n'))
		{
			++Buffer;
		}
		return Buffer;
	}

	// Skips leading blanks, then returns the position after Text, or null on a mismatch. A buffer
	// that ends early mismatches at its terminating zero, so the scan stops there.
	const TCHAR* Expect(const TCHAR* Buffer, const TCHAR* Text)
	{
		Buffer = SkipBlanks(Buffer);
		for (; *Text; ++Text, ++Buffer)
		{
			if (*Buffer != *Text)
			{
				return nullptr;
			}
		}
		return Buffer;
	}

	// Escapes quotes and backslashes so that ReadQuotedName can tell them from the closing quote:
	// the name a"b is written as "a\"b".
	void AppendQuotedName(FString& Out, FName Name)
	{
		Out += TEXT("\"");
		for (TCHAR Char : Name.ToString())
		{
			if (Char == TEXT('"') || Char == TEXT('\\'))
			{
				Out.AppendChar(TEXT('\\'));
			}
			Out.AppendChar(Char);
		}
		Out += TEXT("\"");
	}

	const TCHAR* ReadQuotedName(const TCHAR* Buffer, FString& Out)
	{
		Buffer = SkipBlanks(Buffer);
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
		Out.Reset();
		while (*Buffer && *Buffer != TEXT('"'))
		{
			if (*Buffer == TEXT('\\'))
			{
				++Buffer;
				// Only the two escapes that AppendQuotedName writes are accepted; a backslash
				// before anything else, the end of the text included, fails the read.
				if (*Buffer != TEXT('"') && *Buffer != TEXT('\\'))
				{
					return nullptr;
				}
			}
			Out.AppendChar(*Buffer++);
		}
		return *Buffer == TEXT('"') ? Buffer + 1 : nullptr;
	}

	// Writes () for a storage without a struct, otherwise the struct path and one parenthesised
	// name and value per row, such as
	// (RowStruct=/Script/Game.Item,Rows=(("A",(Count=1)),("B",(Count=2)))). ImportStorage reads
	// this same shape, so the two must change together.
	void ExportStorage(FString& Out, const void* Value, int32 PortFlags)
	{
		const FDataTableRowStorage& Storage = *static_cast<const FDataTableRowStorage*>(Value);
		if (!Storage.Struct)
		{
			Out += TEXT("()");
			return;
		}
		const std::unique_ptr<FStructProperty> RowProperty = MakeRowProperty(Storage.Struct);
		Out += TEXT("(RowStruct=") + Storage.Struct->GetPathName() + TEXT(",Rows=(");
		bool bFirst = true;
		for (const TPair<FName, uint8*>& Row : Storage.Rows)
		{
			Out += bFirst ? TEXT("(") : TEXT(",(");
			bFirst = false;
			AppendQuotedName(Out, Row.Key);
			Out += TEXT(",");
			RowProperty->ExportTextItem(Out, Row.Value, nullptr, nullptr, PortFlags);
			Out += TEXT(")");
		}
		Out += TEXT("))");
	}

	// Reads the whole text into a new storage first, so a malformed text changes nothing.
	const TCHAR* ImportStorage(const TCHAR* Buffer, void* Value)
	{
		FDataTableRowStorage& Target = *static_cast<FDataTableRowStorage*>(Value);
		if (const TCHAR* Empty = Expect(Buffer, TEXT("()")))
		{
			Target.Reset(nullptr);
			return Empty;
		}
		Buffer = Expect(Buffer, TEXT("(RowStruct="));
		if (!Buffer)
		{
			return nullptr;
		}
		FString StructPath;
		while (*Buffer && *Buffer != TEXT(','))
		{
			StructPath.AppendChar(*Buffer++);
		}
		const UScriptStruct* Struct = Cast<UScriptStruct>(FSoftObjectPath(StructPath.TrimStartAndEnd()).TryLoad());
		Buffer = Struct ? Expect(Buffer, TEXT(",Rows=(")) : nullptr;
		if (!Buffer)
		{
			return nullptr;
		}
		FDataTableRowStorage Parsed;
		Parsed.Reset(Struct);
		const std::unique_ptr<FStructProperty> RowProperty = MakeRowProperty(Struct);
		Buffer = SkipBlanks(Buffer);
		// A text that ends early enters the loop as well, as its terminating zero is not a closing
		// parenthesis, and then fails on the first Expect.
		while (*Buffer != TEXT(')'))
		{
			if (Parsed.Rows.Num() > 0)
			{
				Buffer = Expect(Buffer, TEXT(","));
			}
			FString RowName;
			Buffer = Buffer ? Expect(Buffer, TEXT("(")) : nullptr;
			Buffer = Buffer ? ReadQuotedName(Buffer, RowName) : nullptr;
			Buffer = Buffer ? Expect(Buffer, TEXT(",")) : nullptr;
			// Names that FName cannot hold (too long) and None are refused, as is a repeated name.
			if (!Buffer || RowName.IsEmpty() || RowName.Len() >= NAME_SIZE || FName(*RowName).IsNone() || Parsed.Rows.Contains(FName(*RowName)))
			{
				return nullptr;
			}
			uint8* Row = AllocateRow(Struct);
			// The row joins Parsed before its value is read, so that the failure return below
			// frees it through Parsed's destructor.
			Parsed.Rows.Add(FName(*RowName), Row);
			Buffer = RowProperty->ImportText_Direct(SkipBlanks(Buffer), Row, nullptr, PPF_None);
			Buffer = Buffer ? Expect(Buffer, TEXT(")")) : nullptr;
			if (!Buffer)
			{
				return nullptr;
			}
			Buffer = SkipBlanks(Buffer);
		}
		Buffer = Expect(Buffer + 1, TEXT(")"));
		if (Buffer)
		{
			Target = Parsed;
		}
		return Buffer;
	}

	// Walks both maps in step, so the order of rows counts: A, B against B, A is unequal even with
	// equal values. Two storages without rows are equal whatever their structs.
	bool IdenticalStorage(const void* A, const void* B)
	{
		const FDataTableRowStorage& Left = *static_cast<const FDataTableRowStorage*>(A);
		const FDataTableRowStorage& Right = *static_cast<const FDataTableRowStorage*>(B);
		if (Left.Rows.Num() != Right.Rows.Num() || (Left.Rows.Num() > 0 && Left.Struct != Right.Struct))
		{
			return false;
		}
		auto RightIt = Right.Rows.CreateConstIterator();
		for (const TPair<FName, uint8*>& Row : Left.Rows)
		{
			if (Row.Key != RightIt->Key || !Left.Struct->CompareScriptStruct(Row.Value, RightIt->Value, PPF_None))
			{
				return false;
			}
			++RightIt;
		}
		return true;
	}

	// The one field of the storage struct. Text and comparisons go through the struct's own
	// operations; this field lets the garbage collector and reference walkers reach the objects
	// that rows refer to.
	class FRowStorageProperty final : public FProperty
	{
	public:
		explicit FRowStorageProperty(UScriptStruct* Owner)
			: FProperty(Owner, FName(TEXT("Rows")), RF_Public, 0, CPF_None, static_cast<int32>(sizeof(FDataTableRowStorage)),
				  static_cast<int32>(alignof(FDataTableRowStorage)))
		{
		}

		FString GetCPPType(FString* ExtendedTypeText, uint32) const override
		{
			if (ExtendedTypeText)
			{
				*ExtendedTypeText = TEXT("<FName,uint8*>");
			}
			return TEXT("TMap");
		}
		bool Identical(const void* A, const void* B, uint32) const override
		{
			const FDataTableRowStorage Empty;
			return IdenticalStorage(A, B ? B : &Empty);
		}
		void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const override
		{
			ExportStorage(ValueStr, PropertyValue, PortFlags);
		}
		// The row struct can differ from storage to storage, so the property answers true without
		// knowing whether a given struct holds references.
		bool ContainsObjectReference() const override { return true; }
		void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override
		{
			const FDataTableRowStorage& Storage = *static_cast<const FDataTableRowStorage*>(Value);
			for (const TPair<FName, uint8*>& Row : Storage.Rows)
			{
				Collector.AddPropertyReferences(Storage.Struct, Row.Value, Collector.CurrentReferencer);
			}
		}
		void SerializeItem(FArchive& Ar, void* Value) const override
		{
			if (Ar.IsSaving() || Ar.IsLoading())
			{
				FProperty::SerializeItem(Ar, Value);
				return;
			}
			// Walkers that neither save nor load visit every value inside the rows.
			const FDataTableRowStorage& Storage = *static_cast<const FDataTableRowStorage*>(Value);
			for (const TPair<FName, uint8*>& Row : Storage.Rows)
			{
				for (TFieldIterator<FProperty> It(Storage.Struct); It; ++It)
				{
					for (int32 Index = 0; Index < It->ArrayDim; ++Index)
					{
						It->SerializeItem(Ar, It->ContainerPtrToValuePtr<void>(Row.Value, Index));
					}
				}
			}
		}
		void InitializeValue(void* Dest) const override { new (Dest) FDataTableRowStorage(); }
		void DestroyValue(void* Dest) const override { static_cast<FDataTableRowStorage*>(Dest)->~FDataTableRowStorage(); }
		void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				static_cast<FDataTableRowStorage*>(Dest)[Index] = static_cast<const FDataTableRowStorage*>(Src)[Index];
			}
		}

	protected:
		const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice*) const override
		{
			return ImportStorage(Buffer, Data);
		}
	};

	// Starts from the operations generated for the type and replaces comparison and text; the
	// other entries stay as they were. ExportText needs a wrapper because ExportStorage also takes
	// port flags.
	UScriptStruct::ICppStructOps MakeStorageOps()
	{
		UScriptStruct::ICppStructOps Ops = *UE::CoreUObject::Private::GetCppStructOps<FDataTableRowStorage>();
		Ops.Identical = &IdenticalStorage;
		Ops.ExportText = [](FString& Out, const void* Value) { ExportStorage(Out, Value, PPF_None); };
		Ops.ImportText = &ImportStorage;
		return Ops;
	}
}

FDataTableRowStorage::FDataTableRowStorage(const FDataTableRowStorage& Other)
{
	*this = Other;
}

FDataTableRowStorage& FDataTableRowStorage::operator=(const FDataTableRowStorage& Other)
{
	if (this == &Other)
	{
		return *this;
	}
	// Adopts Other's struct, so the copies below get the right layout. Without the self check
	// above, this would free the rows about to be copied.
	Reset(Other.Struct);
	for (const TPair<FName, uint8*>& Row : Other.Rows)
	{
		uint8* Copy = AllocateRow(Struct);
		Struct->CopyScriptStruct(Copy, Row.Value);
		Rows.Add(Row.Key, Copy);
	}
	return *this;
}

FDataTableRowStorage::~FDataTableRowStorage()
{
	Reset(nullptr);
}

// Frees each row with the struct that built it, so Struct may be replaced only after the loop.
void FDataTableRowStorage::Reset(const UScriptStruct* NewStruct)
{
	for (const TPair<FName, uint8*>& Row : Rows)
	{
		FreeRow(Struct, Row.Value);
	}
	Rows.Empty();
	Struct = NewStruct;
}

UScriptStruct* FDataTableRowStorage::StaticStruct()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		static const UScriptStruct::ICppStructOps Ops = MakeStorageOps();
		UE::CoreUObject::Private::GetStaticStruct(TEXT("/Script/Engine"), TEXT("DataTableRowStorage"), Struct, &Ops, nullptr,
			[](UScriptStruct* Owner) { Owner->AddCppProperty(new FRowStorageProperty(Owner)); });
	}
	return Struct;
}

// Syncs even though it is const, so row pointers obtained before the row struct changed are dead
// after this call.
const TMap<FName, uint8*>& UDataTable::GetRowMap() const
{
	const_cast<UDataTable*>(this)->SyncRowStruct();
	return RowMap.Rows;
}

TArray<FName> UDataTable::GetRowNames() const
{
	TArray<FName> Names;
	GetRowMap().GetKeys(Names);
	return Names;
}

// Rows of a former row struct are destroyed, not converted. Afterwards RowMap.Struct equals
// RowStruct, which lets the callers allocate and free with RowStruct.
void UDataTable::SyncRowStruct()
{
	if (RowMap.Struct != RowStruct)
	{
		RowMap.Reset(RowStruct);
	}
}

void UDataTable::AddRow(FName RowName)
{
	SyncRowStruct();
	if (!RowStruct || RowName.IsNone())
	{
		return;
	}
	if (uint8* const* Existing = RowMap.Rows.Find(RowName))
	{
		// Clears the row in place, so its address stays valid for holders of the pointer.
		RowStruct->ClearScriptStruct(*Existing);
		return;
	}
	RowMap.Rows.Add(RowName, AllocateRow(RowStruct));
}

// RowType may derive from RowStruct; just the RowStruct part is copied, so extra members of the
// derived type are dropped. An existing row is overwritten in place.
void UDataTable::AddRow(FName RowName, const uint8* RowData, const UScriptStruct* RowType)
{
	SyncRowStruct();
	if (!RowStruct || RowName.IsNone() || !RowData || !RowType || !RowType->IsChildOf(RowStruct))
	{
		return;
	}
	if (uint8* const* Existing = RowMap.Rows.Find(RowName))
	{
		if (*Existing != RowData)
		{
			RowStruct->CopyScriptStruct(*Existing, RowData);
		}
		return;
	}
	uint8* Row = AllocateRow(RowStruct);
	RowStruct->CopyScriptStruct(Row, RowData);
	RowMap.Rows.Add(RowName, Row);
}

// Passes RowStruct as the type, so the child check cannot reject the data: the caller must hand in
// the base part of a full RowStruct value.
void UDataTable::AddRow(FName RowName, const FTableRowBase& RowData)
{
	AddRow(RowName, reinterpret_cast<const uint8*>(&RowData), RowStruct);
}

void UDataTable::RemoveRow(FName RowName)
{
	SyncRowStruct();
	uint8* Row = nullptr;
	if (RowMap.Rows.RemoveAndCopyValue(RowName, Row))
	{
		FreeRow(RowStruct, Row);
	}
}

void UDataTable::EmptyTable()
{
	// Needs no sync: Reset destroys the rows with the storage's own struct before taking over
	// RowStruct.
	RowMap.Reset(RowStruct);
}

// Returns null for an absent name and does not check the row type. The table keeps ownership, so
// the pointer ends with the row.
uint8* UDataTable::FindRowUnchecked(FName RowName) const
{
	uint8* const* Row = GetRowMap().Find(RowName);
	return Row ? *Row : nullptr;
}

// Adding, removing and emptying do not notify listeners themselves; a caller has to call this
// afterwards. The broadcast carries no row name.
void UDataTable::HandleDataTableChanged(FName ChangedRowName)
{
	(void)ChangedRowName;
	OnDataTableChangedDelegate.Broadcast();
}

void UDataTable::WarnRowTypeMismatch(const FString& ContextString) const
{
	UE_LOG(LogDataTable, Warning, TEXT("UDataTable::FindRow : '%s' requested a row of another type than the row struct of %s."), *ContextString,
		*GetPathName());
}

void UDataTable::WarnRowMissing(FName RowName, const FString& ContextString) const
{
	UE_LOG(LogDataTable, Warning, TEXT("UDataTable::FindRow : '%s' requested row '%s' not in DataTable '%s'."), *ContextString,
		*RowName.ToString(), *GetPathName());
}
