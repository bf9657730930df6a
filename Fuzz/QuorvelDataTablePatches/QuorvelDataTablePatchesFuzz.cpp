// Data-table patches as a Mod writes them. The input is UTF-8 text, one line per item: a cell as
// "row<TAB>field path<TAB>type word<TAB>value", or "@" + a declared reference. The cells go into a
// patch of a host table whose row struct has a field of every property kind, which is validated
// against a Contract that publishes the table with one read-only field. A valid patch is applied
// and its Mod removed: every row the table had comes back to its exact text, and once its owner
// ends the whole table does, added rows gone.
#include "Containers/StringConv.h"
#include "Curves/RichCurve.h"
#include "Engine/DataTable.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelSubsystem.h"
#include "UObject/GarbageCollection.h"
#include "UObject/LazyObjectPtr.h"
#include "UObject/MathStructs.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	// Each member is paired with an AddProperty call in RegisterFuzzPatchRow. A member added
	// without one stays invisible to reflection, so RowText would not notice a patch that changed
	// it.
	struct FFuzzPatchRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FFuzzPatchRow)

		int32 Count = 7;
		float Weight = 0.5f;
		bool bFlag = false;
		FName Tag;
		FString Label;
		FText Title;
		TEnumAsByte<ERichCurveInterpMode> Mode = RCIM_Linear;
		FVector Offset;
		TSoftObjectPtr<UObject> Mesh;
		TSoftClassPtr<UObject> Kind;
		TLazyObjectPtr<UObject> Lazy;
		UObject* Target = nullptr;
		UClass* TargetClass = nullptr;
		TArray<int32> Levels;
		TArray<FVector> Points;
		TSet<FName> Labels;
		TMap<FName, FString> Notes;
	};

	void RegisterFuzzPatchRow(UScriptStruct* Struct)
	{
		using namespace UE::CoreUObject::Private;
		AddProperty<int32>(Struct, TEXT("Count"), STRUCT_OFFSET(FFuzzPatchRow, Count), CPF_Edit);
		AddProperty<float>(Struct, TEXT("Weight"), STRUCT_OFFSET(FFuzzPatchRow, Weight), CPF_Edit);
		AddProperty<bool>(Struct, TEXT("bFlag"), STRUCT_OFFSET(FFuzzPatchRow, bFlag), CPF_Edit);
		AddProperty<FName>(Struct, TEXT("Tag"), STRUCT_OFFSET(FFuzzPatchRow, Tag), CPF_Edit);
		AddProperty<FString>(Struct, TEXT("Label"), STRUCT_OFFSET(FFuzzPatchRow, Label), CPF_Edit);
		AddProperty<FText>(Struct, TEXT("Title"), STRUCT_OFFSET(FFuzzPatchRow, Title), CPF_Edit);
		AddProperty<TEnumAsByte<ERichCurveInterpMode>>(Struct, TEXT("Mode"), STRUCT_OFFSET(FFuzzPatchRow, Mode), CPF_Edit);
		AddProperty<FVector>(Struct, TEXT("Offset"), STRUCT_OFFSET(FFuzzPatchRow, Offset), CPF_Edit);
		AddProperty<TSoftObjectPtr<UObject>>(Struct, TEXT("Mesh"), STRUCT_OFFSET(FFuzzPatchRow, Mesh), CPF_Edit);
		AddProperty<TSoftClassPtr<UObject>>(Struct, TEXT("Kind"), STRUCT_OFFSET(FFuzzPatchRow, Kind), CPF_Edit);
		AddProperty<TLazyObjectPtr<UObject>>(Struct, TEXT("Lazy"), STRUCT_OFFSET(FFuzzPatchRow, Lazy), CPF_Edit);
		AddProperty<UObject*>(Struct, TEXT("Target"), STRUCT_OFFSET(FFuzzPatchRow, Target), CPF_Edit);
		AddProperty<UClass*>(Struct, TEXT("TargetClass"), STRUCT_OFFSET(FFuzzPatchRow, TargetClass), CPF_Edit);
		AddProperty<TArray<int32>>(Struct, TEXT("Levels"), STRUCT_OFFSET(FFuzzPatchRow, Levels), CPF_Edit);
		AddProperty<TArray<FVector>>(Struct, TEXT("Points"), STRUCT_OFFSET(FFuzzPatchRow, Points), CPF_Edit);
		AddProperty<TSet<FName>>(Struct, TEXT("Labels"), STRUCT_OFFSET(FFuzzPatchRow, Labels), CPF_Edit);
		AddProperty<TMap<FName, FString>>(Struct, TEXT("Notes"), STRUCT_OFFSET(FFuzzPatchRow, Notes), CPF_Edit);
	}

	UScriptStruct* RowBase()
	{
		return FTableRowBase::StaticStruct();
	}

	// Aborting is what the fuzzer sees as a crash, so a broken rule stops the run on the input
	// that caused it, also in builds where assertion macros are compiled out.
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	// The 32 digits are FGuid(0, 0, 0, 1) written as four groups of eight hex digits. MakePatch
	// gives that same value to ModGuid, so the two must change together.
	const TCHAR* const Namespace = TEXT("/QV_00000000000000000000000000000001/");

	struct FHost
	{
		UDataTable* Table = nullptr;
		UQuorvelContract* Contract = nullptr;
		UQuorvelSubsystem* Owner = nullptr;
		FProperty* Rows = nullptr;
		FHost()
		{
			// The three small assets differ in standing: Rock's package is listed as public,
			// Secret's policy has bPublic off, and Own lies in the Mod's namespace. An "@" line
			// can name any of them.
			UObject* Public = NewObject<UObject>(CreatePackage(TEXT("/Game/Fuzz/Rock")), TEXT("Rock"), EObjectFlags(RF_Public | RF_Standalone));
			UObject* Secret = NewObject<UObject>(CreatePackage(TEXT("/Game/Fuzz/Secret")), TEXT("Secret"), EObjectFlags(RF_Public | RF_Standalone));
			NewObject<UObject>(CreatePackage(*(FString(Namespace) + TEXT("Own"))), TEXT("Own"), EObjectFlags(RF_Public | RF_Standalone));
			Table = NewObject<UDataTable>(CreatePackage(TEXT("/Game/Fuzz/DT_Items")), TEXT("DT_Items"), EObjectFlags(RF_Public | RF_Standalone));
			// The row struct has to be set before AddRow, because the memory of a row is laid out
			// from it.
			Table->RowStruct = FFuzzPatchRow::StaticStruct();
			Table->AddRow(TEXT("Sword"));
			Table->AddRow(TEXT("Shield"));
			Rows = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));

			Contract = NewObject<UQuorvelContract>();
			// Only raw pointers in a plain static struct hold the Contract, which the collector
			// does not see. Without the root, the periodic CollectGarbage could free it between
			// inputs.
			Contract->AddToRoot();
			Contract->PublicAssetPackages.Add(Public->GetOutermost()->GetName());
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.ObjectPath = Table->GetPathName();
			Policy.PackagePath = Table->GetOutermost()->GetName();
			FQuorvelAssetFieldInfo& Schema = Policy.Fields.AddDefaulted_GetRef();
			Schema.Path = TEXT("$TableRowStruct");
			// MakePatch fills RowSchema with the same function on the same struct, so the input
			// cannot cause a schema mismatch and its cells are what gets tested.
			Schema.BaselineValue = QuorvelDataTablePatches::Schema(Table->GetRowStruct());
			FQuorvelAssetFieldInfo& ReadOnly = Policy.Fields.AddDefaulted_GetRef();
			// The path is "Rows.", the row, then the field. A cell for row Sword and field Weight
			// meets this entry, while Shield's Weight has none.
			ReadOnly.Path = TEXT("Rows.Sword.Weight");
			ReadOnly.bEditable = false;
			FQuorvelAssetInfo& Closed = Contract->AssetPolicies.AddDefaulted_GetRef();
			Closed.PackagePath = Secret->GetOutermost()->GetName();
			Closed.bPublic = false;

			Owner = NewObject<UQuorvelSubsystem>();
			Owner->AddToRoot();
		}
		// Exports the whole row map, keys included, so an added or missing row shows up as well as
		// a changed value.
		FString Text() const
		{
			FString Out;
			Rows->ExportTextItem(Out, Rows->ContainerPtrToValuePtr<void>(Table), nullptr, Table, 0);
			return Out;
		}
		FString RowText(FName Row) const
		{
			FString Out;
			const uint8* Data = Table->FindRowUnchecked(Row);
			Require(Data != nullptr);
			for (TFieldIterator<FProperty> It(Table->GetRowStruct()); It; ++It)
			{
				It->ExportTextItem(Out, It->ContainerPtrToValuePtr<void>(Data), nullptr, Table, 1);
				// The separator keeps neighbouring values apart: without it, 1 followed by 23 and
				// 12 followed by 3 would both read "123" and a change could go unnoticed.
				Out += TEXT("|");
			}
			return Out;
		}
	};

	UQuorvelDataTablePatch* MakePatch(const FHost& Host, const FString& Text)
	{
		// Discarded patches stay in memory until the next collection, so each one needs its own
		// package and object name: DP_1, DP_2 and so on.
		static int32 Count = 0;
		const FString Name = FString::Printf(TEXT("DP_%d"), ++Count);
		UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(CreatePackage(*(FString(Namespace) + Name)), FName(*Name));
		Patch->ModGuid = FGuid(0, 0, 0, 1);
		Patch->TargetTable = FSoftObjectPath(Host.Table);
		Patch->RowSchema = QuorvelDataTablePatches::Schema(Host.Table->GetRowStruct());
		static const FProperty* const RowProperty = FQuorvelTableCell::StaticStruct()->FindPropertyByName(TEXT("Row"));
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), false);
		for (const FString& Line : Lines)
		{
			if (Line.StartsWith(TEXT("@")))
			{
				Patch->ReferencedAssets.Add(FSoftObjectPath(Line.Mid(1)));
				continue;
			}
			TArray<FString> Parts;
			// Empty parts are kept, so a line that ends right after its third tab still gives four
			// parts and sets an empty value. A fourth tab gives five parts and the line is
			// dropped, so a value cannot contain a tab.
			Line.ParseIntoArray(Parts, TEXT("\t"), false);
			if (Parts.Num() == 4)
			{
				FQuorvelTableCell& Cell = Patch->Cells.AddDefaulted_GetRef();
				// The row name comes in through the name's text import, as a patch package's cells
				// do when it loads: a text that cannot be a name leaves the row None.
				const FString Quoted = TEXT("\"") + Parts[0].Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")) + TEXT("\"");
				// Backslashes were doubled before quotes were escaped, and that order matters: a"b
				// becomes a\"b, whereas the reverse would give a\\"b, where the quote ends the
				// text early.
				RowProperty->ImportText_Direct(*Quoted, &Cell.Row, nullptr, PPF_None);
				Cell.Field = Parts[1];
				Cell.Signature = Parts[2];
				Cell.Value = Parts[3];
			}
		}
		return Patch;
	}
}

IMPLEMENT_REFLECTED_STRUCT(FFuzzPatchRow, "/Script/QuorvelDataTablePatchesFuzz", &RowBase, &RegisterFuzzPatchRow)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// Built on the first call and shared by all later inputs, so anything a patch left behind
	// would leak into the next run. The comparisons below guard against that.
	static FHost Host;
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Text(Converted.Length(), Converted.Get());
	UQuorvelDataTablePatch* Patch = MakePatch(Host, Text);
	// The snapshots are taken before Validate, so a validation that itself changed the table would
	// be caught too.
	const FString Before = Host.Text();
	const FString SwordBefore = Host.RowText(TEXT("Sword"));
	const FString ShieldBefore = Host.RowText(TEXT("Shield"));

	FString Error;
	if (!QuorvelDataTablePatches::Validate(Patch, Host.Contract, Error))
	{
		Require(Error.StartsWith(TEXT("QV190")));
		Require(Host.Text() == Before);
	}
	else
	{
		Require(Error.IsEmpty());
		// Validate and Apply must agree: with the same patch and Contract, an accepted patch that
		// then fails to apply counts as a failure.
		Require(QuorvelDataTablePatches::Apply(Host.Owner, TEXT("mod.fuzz"), 0, Patch, Host.Contract, Error));
		(void)QuorvelDataTablePatches::RemoveMod(Host.Owner, TEXT("mod.fuzz"));
		// Both row checks must stay ahead of RemoveOwner, or they would test the owner's cleanup
		// instead of RemoveMod. The full table is not compared yet because added rows may still be
		// there.
		Require(Host.RowText(TEXT("Sword")) == SwordBefore);
		Require(Host.RowText(TEXT("Shield")) == ShieldBefore);
		QuorvelDataTablePatches::RemoveOwner(Host.Owner);
		Require(Host.Text() == Before);
	}
	Patch->GetOutermost()->MarkAsGarbage();
	Patch->MarkAsGarbage();
	static int32 Runs = 0;
	// A collection walks the live objects, so it runs only on inputs 64, 128 and so on; the
	// patches marked above wait until then.
	if (++Runs % 64 == 0)
	{
		CollectGarbage();
	}
	return 0;
}
