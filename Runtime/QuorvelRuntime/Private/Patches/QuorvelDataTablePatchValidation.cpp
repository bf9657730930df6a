#include "QuorvelDataTablePatches.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelFunctionPatches.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelFieldRoutes.h"
#include "Packages/QuorvelFunctionPatchTexts.h"
#include "Patches/QuorvelTableFields.h"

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

	// Name is the row's text.
	bool IsRowNameValid(FName Row, FStringView Name)
	{
		if (Row.IsNone() || Name.Len() > Limits::MaxRowNameLength)
		{
			return false;
		}
		for (int32 Index = 0; Index < Name.Len(); ++Index)
		{
			if (Name[Index] == TEXT('.'))
			{
				return false;
			}
		}
		return true;
	}

	// A cell already checked: its row and its field path as the patch spells it, which the cell
	// keeps for the whole check. The same row and path in other letter case is the same cell.
	struct FSeenCell
	{
		FName Row;
		const FString* Field = nullptr;
	};
	struct FSeenCellKeyFuncs : BaseKeyFuncs<FSeenCell, FSeenCell>
	{
		typedef const FSeenCell& KeyInitType;
		typedef const FSeenCell& ElementInitType;
		static const FSeenCell& GetSetKey(const FSeenCell& Cell) { return Cell; }
		static bool Matches(const FSeenCell& A, const FSeenCell& B) { return A.Row == B.Row && *A.Field == *B.Field; }
		static uint32 GetKeyHash(const FSeenCell& Cell) { return HashCombineFast(GetTypeHash(Cell.Row), GetTypeHash(*Cell.Field)); }
	};

	// What the cells of one patch share while they are checked: the seen cells, the type words of
	// the fields met so far and one buffer for the Contract path of each cell.
	struct FCellChecks
	{
		FCellChecks(const UStruct* RowStruct, bool bInRowsLimited)
			: Fields(RowStruct)
			, bRowsLimited(bInRowsLimited)
		{
		}

		FQuorvelTableFields Fields;
		TSet<FSeenCell, FSeenCellKeyFuncs> Seen;
		TMap<const FProperty*, FString> TypeWords;
		// Whether the policy restricts any "Rows." field: only then does a cell's Contract path
		// need building while every cell is fine.
		const bool bRowsLimited;
		FString RowText;
		FString ContractPath;

		const FString& TypeWord(const FProperty& Property)
		{
			if (const FString* Known = TypeWords.Find(&Property))
			{
				return *Known;
			}
			return TypeWords.Add(&Property, Property.GetCPPType(nullptr, 0));
		}
	};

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

	// Whether a field record of the policy that is not public or not editable lies under "Rows".
	// It may count records the field index ignores (a path's later records): then the cells'
	// paths are built and checked for nothing, never skipped.
	bool LimitsRows(const FQuorvelAssetInfo& Policy)
	{
		return Policy.Fields.ContainsByPredicate([](const FQuorvelAssetFieldInfo& Field) {
			if (Field.bPublic && Field.bEditable)
			{
				return false;
			}
			int32 End = 0;
			while (End < Field.Path.Len() && Field.Path[End] != TEXT('.') && Field.Path[End] != TEXT('['))
			{
				++End;
			}
			return FStringView(Field.Path).Left(End).Equals(TEXT("Rows"), ESearchCase::IgnoreCase);
		});
	}

	// Checks one cell on a row of defaults and collects the references of its value.
	// Fields is set when some record limits "Rows" (FCellChecks::bRowsLimited).
	bool ValidateCell(const UQuorvelDataTablePatch& Patch, const UDataTable& Table, const FQuorvelAssetFieldIndex* Fields, const FCellRows& Rows,
		const FQuorvelTableCell& Cell, FCellChecks& Checks, TSet<FSoftObjectPath>& References, FQuorvelValidatedValues* Values, FString& OutError)
	{
		void* Address = nullptr;
		bool bCanReference = false;
		const FProperty* Property = Checks.Fields.Find(Rows.WorkRow(), Cell.Field, Address, &bCanReference);
		FString& RowText = Checks.RowText;
		RowText.Reset();
		Cell.Row.AppendString(RowText);
		// The row + "." + the field names the cell in messages.
		const auto CellText = [&RowText, &Cell] { return RowText + TEXT(".") + Cell.Field; };
		bool bAllowed = true;
		if (Fields != nullptr)
		{
			// "Rows." + the row + "." + the field: the cell's Contract path.
			FString& Path = Checks.ContractPath;
			Path.Reset();
			Path.Append(TEXT("Rows."));
			Path.Append(RowText);
			Path.AppendChar(TEXT('.'));
			Path.Append(Cell.Field);
			bAllowed = Fields->Allows(Path, EQuorvelFieldUse::Edit);
		}
		// Marked seen before the remaining checks: a cell that fails them ends the whole check.
		bool bSeenBefore = false;
		Checks.Seen.Add(FSeenCell{Cell.Row, &Cell.Field}, &bSeenBefore);
		if (!IsRowNameValid(Cell.Row, RowText) || bSeenBefore || !bAllowed || Property == nullptr || CastField<FStructProperty>(Property) != nullptr
			|| !Same(Checks.TypeWord(*Property), Cell.Signature) || Cell.Value.Len() > Limits::MaxValueLength)
		{
			return Fail(OutError, Messages::InvalidCell + Patch.TargetTable.ToString() + TEXT(" :: ") + CellText());
		}
		const TCHAR* End = Property->ImportText_Direct(*Cell.Value, Address, const_cast<UDataTable*>(&Table), Text::PortDelimited, GLog);
		const bool bImported = End != nullptr && *End == TEXT('\0');
		if (bImported && bCanReference)
		{
			QuorvelDataTablePatches::CollectReferences(Property, Address, References);
		}
		if (Values != nullptr)
		{
			// Plain data is all in the value's own bytes, whatever the row held before the import.
			int32 Offset = -1;
			if (bImported && Property->IsPlainOldData())
			{
				Offset = Values->Bytes.Num();
				Values->Bytes.Append(static_cast<const uint8*>(Address), Property->ElementSize);
			}
			Values->Offsets.Add(Offset);
		}
		Rows.Restore(*Property, Address);
		if (!bImported)
		{
			return Fail(OutError, Messages::InvalidValue + CellText());
		}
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
	return ValidatePatch(Patch, Contract, OutError, nullptr);
}

bool QuorvelDataTablePatches::ValidateKeepingValues(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError,
	FQuorvelValidatedValues& OutValues)
{
	OutValues.Offsets.Reset();
	OutValues.Bytes.Reset();
	return ValidatePatch(Patch, Contract, OutError, &OutValues);
}

bool QuorvelDataTablePatches::ValidatePatch(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError,
	FQuorvelValidatedValues* Values)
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
	const FCellRows Rows(Table->GetRowStruct());
	FCellChecks Checks(Table->GetRowStruct(), LimitsRows(*Policy));
	// Only a policy that limits some "Rows." field is asked about a cell's path: an index of a
	// table's records (one per cell of the table) is made only then.
	TOptional<FQuorvelAssetFieldIndex> Fields;
	if (Checks.bRowsLimited)
	{
		Fields.Emplace(Policy);
	}
	Checks.Seen.Reserve(Patch->Cells.Num());
	if (Values != nullptr)
	{
		// Plain values are at most eight bytes: the buffers grow once.
		Values->Offsets.Reserve(Patch->Cells.Num());
		Values->Bytes.Reserve(Patch->Cells.Num() * static_cast<int32>(sizeof(uint64)));
	}
	// Sets, not lists: a patch of many referencing cells is checked in time linear in its size.
	TSet<FSoftObjectPath> References;
	for (const FQuorvelTableCell& Cell : Patch->Cells)
	{
		if (!ValidateCell(*Patch, *Table, Fields.GetPtrOrNull(), Rows, Cell, Checks, References, Values, OutError))
		{
			return false;
		}
	}
	const TSet<FSoftObjectPath> Declared(Patch->ReferencedAssets);
	for (const FSoftObjectPath& Reference : References)
	{
		if (!Declared.Contains(Reference) || !IsReferenceUsable(Reference, Patch, Contract))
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
