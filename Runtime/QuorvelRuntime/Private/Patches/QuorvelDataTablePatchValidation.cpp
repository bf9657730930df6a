#include "QuorvelDataTablePatches.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelFunctionPatches.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelFunctionPatchTexts.h"

#include "Engine/DataTable.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace Messages = QuorvelDataTablePatchMessages;
namespace Limits = QuorvelDataTablePatchLimits;
namespace Text = QuorvelDataTablePatchText;

namespace
{
	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	bool Same(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	// One value of a struct with its defaults, destroyed with the scope.
	class FRowValue
	{
	public:
		explicit FRowValue(const UScriptStruct* InStruct)
			: Struct(InStruct)
		{
			Storage.SetNumZeroed(FMath::Max(Struct->GetStructureSize(), 1) + Struct->GetMinAlignment());
			Data = Align(Storage.GetData(), static_cast<uint64>(FMath::Max(Struct->GetMinAlignment(), 1)));
			Struct->InitializeStruct(Data);
		}
		~FRowValue() { Struct->DestroyStruct(Data); }
		FRowValue(const FRowValue&) = delete;
		FRowValue& operator=(const FRowValue&) = delete;

		uint8* Get() const { return Data; }

	private:
		const UScriptStruct* Struct;
		TArray<uint8> Storage;
		uint8* Data = nullptr;
	};

	const FQuorvelAssetInfo* FindTablePolicy(const UQuorvelContract& Contract, const FString& TablePath)
	{
		return Contract.AssetPolicies.FindByPredicate([&TablePath](const FQuorvelAssetInfo& Policy) { return Same(Policy.ObjectPath, TablePath); });
	}

	const FQuorvelAssetInfo* FindPackagePolicy(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		return Contract.AssetPolicies.FindByPredicate([&PackagePath](const FQuorvelAssetInfo& Policy) { return Same(Policy.PackagePath, PackagePath); });
	}

	// Step 2: identity, namespace, table, policy, schema and counts.
	bool IsWellFormed(const UQuorvelDataTablePatch& Patch, const UDataTable* Table, const FQuorvelAssetInfo* Policy)
	{
		return Patch.ModGuid.IsValid()
			&& Patch.GetOutermost()->GetName().StartsWith(QuorvelFunctionPatchText::NamespaceRoot(Patch.ModGuid), ESearchCase::IgnoreCase)
			&& Table != nullptr && Table->GetRowStruct() != nullptr && Policy != nullptr && Policy->bPublic && Policy->bEditable
			&& Same(QuorvelDataTablePatches::Schema(Table->GetRowStruct()), Patch.RowSchema) && Patch.Cells.Num() >= 1
			&& Patch.Cells.Num() <= Limits::MaxCells && Patch.ReferencedAssets.Num() <= Limits::MaxReferences;
	}

	bool IsRowNameValid(FName Row)
	{
		if (Row.IsNone())
		{
			return false;
		}
		const FString Name = Row.ToString();
		return Name.Len() <= Limits::MaxRowNameLength && !Name.Contains(TEXT("."));
	}

	// The rows that cells are tried on: a row of defaults that stays untouched, and a working row
	// whose changed field is set back from it after each cell, so that every cell meets a row of
	// defaults without a whole row being made per cell.
	class FCellRows
	{
	public:
		explicit FCellRows(const UScriptStruct* Struct)
			: Defaults(Struct)
			, Work(Struct)
		{
		}

		uint8* WorkRow() const { return Work.Get(); }

		// Sets the field of the working row at Address back to its default.
		void Restore(const FProperty& Property, void* Address) const
		{
			const ptrdiff_t Offset = static_cast<uint8*>(Address) - Work.Get();
			Property.CopyCompleteValue(Address, Defaults.Get() + Offset);
		}

	private:
		FRowValue Defaults;
		FRowValue Work;
	};

	// Checks one cell on a row of defaults and collects the references of its value.
	bool ValidateCell(const UQuorvelDataTablePatch& Patch, const UDataTable& Table, const FQuorvelAssetFieldIndex& Fields, const FCellRows& Rows,
		const FQuorvelTableCell& Cell, TSet<FString>& SeenKeys, TArray<FSoftObjectPath>& References, FString& OutError)
	{
		void* Address = nullptr;
		const FProperty* Property = QuorvelDataTablePatches::Field(Table.GetRowStruct(), Rows.WorkRow(), Cell.Field, Address);
		FString Key = Cell.Row.ToString();
		Key.AppendChar(TEXT('.'));
		Key.Append(Cell.Field);
		// Keys compare ignoring case, as text does in sets.
		const bool bSeen = SeenKeys.Contains(Key);
		if (!IsRowNameValid(Cell.Row) || bSeen || !Fields.Allows(TEXT("Rows.") + Key, true) || Property == nullptr
			|| CastField<FStructProperty>(Property) != nullptr || !Same(Property->GetCPPType(nullptr, 0), Cell.Signature)
			|| Cell.Value.Len() > Limits::MaxValueLength)
		{
			return Fail(OutError, Messages::InvalidCell + Patch.TargetTable.ToString() + TEXT(" :: ") + Key);
		}
		const TCHAR* End = Property->ImportText_Direct(*Cell.Value, Address, const_cast<UDataTable*>(&Table), Text::PortDelimited, GLog);
		const bool bImported = End != nullptr && *End == TEXT('\0');
		if (bImported)
		{
			QuorvelDataTablePatches::CollectReferences(Property, Address, References);
		}
		Rows.Restore(*Property, Address);
		if (!bImported)
		{
			return Fail(OutError, Messages::InvalidValue + Key);
		}
		SeenKeys.Add(MoveTemp(Key));
		return true;
	}
}

bool QuorvelDataTablePatches::IsReferenceUsable(const FSoftObjectPath& Reference, const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract)
{
	check(Patch != nullptr && Contract != nullptr);
	const FString Package = Reference.GetLongPackageName();
	if (const FQuorvelAssetInfo* Policy = FindPackagePolicy(*Contract, Package); Policy != nullptr && !Policy->bPublic)
	{
		return false;
	}
	if (!Reference.GetSubPathString().IsEmpty() || Package.IsEmpty())
	{
		return false;
	}
	const FString Text = Reference.ToString();
	return Package.StartsWith(QuorvelFunctionPatchText::NamespaceRoot(Patch->ModGuid), ESearchCase::IgnoreCase) || Contract->IsAssetPathUsable(Package)
		|| Contract->Types.ContainsByPredicate([&Text](const FQuorvelTypeInfo& Type) { return Same(Type.ClassPath.ToString(), Text); });
}

bool QuorvelDataTablePatches::Validate(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError)
{
	OutError.Reset();
	if (Patch == nullptr || Contract == nullptr)
	{
		return Fail(OutError, Messages::InvalidPatch);
	}
	const UDataTable* Table = Patch->TargetTable.IsNull() ? nullptr : Cast<UDataTable>(Patch->TargetTable.TryLoad());
	const FQuorvelAssetInfo* Policy = FindTablePolicy(*Contract, Patch->TargetTable.ToString());
	if (!IsWellFormed(*Patch, Table, Policy))
	{
		return Fail(OutError, Messages::InvalidPatch);
	}
	const FQuorvelAssetFieldInfo* RowStruct = Policy->Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Same(Field.Path, Text::RowStructField); });
	if (RowStruct == nullptr || !Same(RowStruct->BaselineValue, Patch->RowSchema))
	{
		return Fail(OutError, Messages::HostSchemaChanged);
	}
	const FQuorvelAssetFieldIndex Fields(Policy);
	const FCellRows Rows(Table->GetRowStruct());
	TSet<FString> SeenKeys;
	SeenKeys.Reserve(Patch->Cells.Num());
	TArray<FSoftObjectPath> References;
	for (const FQuorvelTableCell& Cell : Patch->Cells)
	{
		if (!ValidateCell(*Patch, *Table, Fields, Rows, Cell, SeenKeys, References, OutError))
		{
			return false;
		}
	}
	for (const FSoftObjectPath& Reference : References)
	{
		if (!Patch->ReferencedAssets.Contains(Reference) || !IsReferenceUsable(Reference, Patch, Contract))
		{
			return Fail(OutError, Messages::UnpublishedReference + Reference.ToString());
		}
	}
	for (const FSoftObjectPath& Reference : Patch->ReferencedAssets)
	{
		if (!IsReferenceUsable(Reference, Patch, Contract))
		{
			return Fail(OutError, Messages::InvalidDependency + Reference.ToString());
		}
	}
	return true;
}
