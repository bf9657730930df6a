#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"

#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelFieldPathIndex.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelTypes.h"

#include "Engine/DataTable.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	const FString RowsPrefix = TEXT("Rows.");

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	// A struct's record comes right before the records of its members.
	bool HasInnerRecords(const TArray<FQuorvelAssetFieldInfo>& Fields, int32 Index)
	{
		if (!Fields.IsValidIndex(Index + 1))
		{
			return false;
		}
		const FString& Path = Fields[Index].Path;
		const FString& Next = Fields[Index + 1].Path;
		return Next.Len() > Path.Len() && Next[Path.Len()] == TEXT('.') && FStringView(Next).Left(Path.Len()).Equals(Path, ESearchCase::IgnoreCase);
	}

	// The cells of the table's changed values against its policy, from a snapshot of the table, and
	// the patch that carries them.
	bool BuildFromSnapshot(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot, const FQuorvelAssetInfo* Taken,
		const QuorvelAssetPolicy::FComparedFields* Compared, UQuorvelDataTablePatch*& OutPatch, FString& OutError, bool bSave);
}

bool QuorvelCompiler::IsAuthoredTextProperty(const FProperty* Property)
{
	if (Property == nullptr)
	{
		return false;
	}
	if (Property->IsA<FStrProperty>() || Property->IsA<FTextProperty>())
	{
		return true;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		return IsAuthoredTextProperty(Array->Inner);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return IsAuthoredTextProperty(Set->ElementProp);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		return IsAuthoredTextProperty(Map->KeyProp) || IsAuthoredTextProperty(Map->ValueProp);
	}
	return false;
}

bool QuorvelCompiler::BuildDataTablePatch(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelDataTablePatch*& OutPatch,
	FString& OutError, bool bSave)
{
	OutPatch = nullptr;
	// The validation's snapshot of the table serves the patch too: the rule it was taken under
	// changes only the records' flags, which the patch does not read.
	FQuorvelAssetInfo Current;
	QuorvelAssetPolicy::FComparedFields Compared;
	if (Table == nullptr || !QuorvelAssetPolicy::Validate(Table, Contract, OutError, Current, &Compared))
	{
		return false;
	}
	const bool bTaken = !Current.ObjectPath.IsEmpty();
	return BuildFromSnapshot(Table, Contract, ModRoot, bTaken ? &Current : nullptr, bTaken ? &Compared : nullptr, OutPatch, OutError, bSave);
}

bool QuorvelCompiler::BuildValidatedDataTablePatch(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot,
	UQuorvelDataTablePatch*& OutPatch, FString& OutError, bool bSave)
{
	OutPatch = nullptr;
	return Table != nullptr && BuildFromSnapshot(Table, Contract, ModRoot, nullptr, nullptr, OutPatch, OutError, bSave);
}

namespace
{
	bool BuildFromSnapshot(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot, const FQuorvelAssetInfo* Taken,
		const QuorvelAssetPolicy::FComparedFields* Compared, UQuorvelDataTablePatch*& OutPatch, FString& OutError, bool bSave)
	{
		using namespace QuorvelCompiler;
		const FString TablePath = Table->GetPathName();
		const FQuorvelAssetInfo* Policy = Contract.AssetPolicies.FindByPredicate(
			[&TablePath](const FQuorvelAssetInfo& Candidate) { return Candidate.ObjectPath.Equals(TablePath, ESearchCase::IgnoreCase); });
		const UScriptStruct* RowStruct = Table->GetRowStruct();
		if (Policy == nullptr || RowStruct == nullptr)
		{
			return Fail(OutError, TableNotPublished);
		}
		FQuorvelAssetInfo Own;
		if (Taken == nullptr)
		{
			QuorvelAssetPolicy::Snapshot(Table, FQuorvelAssetRule(), Own);
		}
		const FQuorvelAssetInfo& Info = Taken != nullptr ? *Taken : Own;
		// The first policy record of each record's path: as the validation matched them when it
		// compared this snapshot with this policy, else from an index of the policy's paths. When the
		// snapshot held the policy's paths record for record, the validation listed the records whose
		// value differs from the policy's record at their place: the others are unchanged.
		const bool bSamePaths = Compared != nullptr && Compared->Policy == Policy && Compared->bSamePaths && Policy->Fields.Num() == Info.Fields.Num();
		const bool bCompared = !bSamePaths && Compared != nullptr && Compared->Policy == Policy && Compared->PolicyFields.Num() == Info.Fields.Num();
		TUniquePtr<QuorvelAssetPolicy::FFieldPathIndex> Baselines;
		if (!bSamePaths && !bCompared)
		{
			Baselines = MakeUnique<QuorvelAssetPolicy::FFieldPathIndex>(Policy->Fields);
		}
		// A value changed below the six decimals its text shows reads as unchanged in its text: its
		// companion tells, and then every record is a candidate.
		const TSet<FString> Exact = QuorvelAssetPolicy::ExactChanges(Policy->Fields, Info.Fields);
		const bool bOnlyChanged = bSamePaths && Exact.Num() == 0;
		TArray<FQuorvelTableCell> Cells;
		TSet<FSoftObjectPath> References;
		const int32 Candidates = bOnlyChanged ? Compared->Changed.Num() : Info.Fields.Num();
		for (int32 Candidate = 0; Candidate < Candidates; ++Candidate)
		{
			const int32 Index = bOnlyChanged ? Compared->Changed[Candidate] : Candidate;
			const FQuorvelAssetFieldInfo& Field = Info.Fields[Index];
			if (!Field.Path.StartsWith(RowsPrefix, ESearchCase::IgnoreCase) || HasInnerRecords(Info.Fields, Index))
			{
				continue;
			}
			int32 BaselineIndex = INDEX_NONE;
			if (bSamePaths)
			{
				BaselineIndex = Index;
			}
			else if (bCompared)
			{
				BaselineIndex = Compared->PolicyFields[Index];
			}
			else
			{
				// A snapshot lists its records in its policy's order, so a record spelled exactly as
				// the policy's record at its place has that record's path without a look-up.
				const int32 PathNumber = Policy->Fields.IsValidIndex(Index) && Policy->Fields[Index].Path.Equals(Field.Path, ESearchCase::CaseSensitive)
					? Baselines->PathNumberOf(Index)
					: Baselines->Find(Field.Path);
				BaselineIndex = PathNumber != INDEX_NONE ? Baselines->FirstField(PathNumber) : INDEX_NONE;
			}
			const FQuorvelAssetFieldInfo* Baseline = BaselineIndex != INDEX_NONE ? &Policy->Fields[BaselineIndex] : nullptr;
			// An equal value is unchanged whichever way its kind compares, so most cells need no look-up of
			// their row and property.
			const bool bExactChange = Exact.Num() > 0 && Exact.Contains(Field.Path);
			if (Baseline != nullptr && !bExactChange && Baseline->BaselineValue.Equals(Field.BaselineValue, ESearchCase::CaseSensitive))
			{
				continue;
			}
			const int32 Dot = Field.Path.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromStart, RowsPrefix.Len());
			if (Dot == INDEX_NONE)
			{
				return Fail(OutError, AmbiguousTablePath + Field.Path);
			}
			const FName Row(*Field.Path.Mid(RowsPrefix.Len(), Dot - RowsPrefix.Len()));
			const FString FieldPath = Field.Path.Mid(Dot + 1);
			uint8* RowData = Table->FindRowUnchecked(Row);
			void* Address = RowData;
			const FProperty* Property = RowData != nullptr ? QuorvelDataTablePatches::Field(RowStruct, RowData, FieldPath, Address) : nullptr;

			const ESearchCase::Type Case = IsAuthoredTextProperty(Property) ? ESearchCase::CaseSensitive : ESearchCase::IgnoreCase;
			if (Baseline != nullptr && !bExactChange && Baseline->BaselineValue.Equals(Field.BaselineValue, Case))
			{
				continue;
			}
			if (Property == nullptr || Property->IsA<FStructProperty>())
			{
				return Fail(OutError, UnsupportedTableField + Field.Path);
			}
			FQuorvelTableCell& Cell = Cells.AddDefaulted_GetRef();
			Cell.Row = Row;
			Cell.Field = FieldPath;
			Cell.Signature = Field.Signature;
			// The whole value: an export against no default would write nothing for a zero value. Numbers
			// the engine prints with six decimals take their saved form, which reads back exactly.
			const int32 PortFlags = PPF_Localized | (QuorvelAssetPolicy::HoldsInexactNumbers(Property) ? static_cast<int32>(PPF_SerializedAsImportText) : 0);
			Property->ExportTextItem(Cell.Value, Address, nullptr, Table, PortFlags);
			QuorvelDataTablePatches::CollectReferences(Property, Address, References);
		}
		if (Cells.Num() == 0)
		{
			return true;
		}
		Cells.StableSort([](const FQuorvelTableCell& A, const FQuorvelTableCell& B) {
			const int32 RowOrder = A.Row.Compare(B.Row);
			return RowOrder != 0 ? RowOrder < 0 : A.Field.Compare(B.Field, ESearchCase::IgnoreCase) < 0;
		});

		const FString ObjectName = TEXT("Table_") + HostHash(*Table);
		UPackage* Package = PrepareGeneratedPackage(GeneratedPackageName(ModRoot, DataFolder, TEXT("Table_"), *Table), ObjectName);
		UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(Package, FName(*ObjectName), RF_Public | RF_Standalone);
		Patch->ModGuid = ModGuidFromRoot(ModRoot);
		Patch->TargetTable = FSoftObjectPath(TablePath);
		Patch->RowSchema = QuorvelDataTablePatches::Schema(RowStruct);
		Patch->Cells = MoveTemp(Cells);
		Patch->ReferencedAssets = References.Array();
		if (!QuorvelDataTablePatches::Validate(Patch, &Contract, OutError))
		{
			return false;
		}
		if (bSave)
		{
			AnnounceCreated(Patch);
			if (!SaveGeneratedPackage(Patch, CannotSaveTablePatch, OutError))
			{
				return false;
			}
		}
		OutPatch = Patch;
		return true;
	}
}
