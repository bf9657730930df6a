// The validate and apply passes of data-table patches over 1,000, 10,000 and 100,000 cells
// (10,000 per patch, one Mod per patch) of a 10,000-row table, against importing the same values
// straight into the rows with the engine's text import in the same run; both end with the same
// rows, checked by hash. Removing the Mods one by one is measured per cell.
#include "Engine/DataTable.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelSubsystem.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	// Compares two ways of writing the same cell values into a table, and times taking patches off
	// again. FBench builds the table, the Contract and the patches; its Passes method validates
	// and applies the patches in order, and its destructor withdraws them. The import benchmark
	// reads its values from the same patches but writes to a second table, then runs Passes
	// untimed and compares the hashes of both. Work that must not count is kept outside the loop
	// or between PauseTiming and ResumeTiming.
	constexpr int32 Rows = 10000;
	constexpr int32 CellsPerPatch = 10000;

	// Ten number fields, so that 100,000 cells of 10,000 rows are all different fields.
	struct FBenchRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FBenchRow)

		int32 F[10] = {};
	};

	// Describes the array to reflection as ten separate int32 properties, F0 to F9, so that a cell
	// can name a single element as its field.
	void RegisterBenchRow(UScriptStruct* Struct)
	{
		for (int32 Index = 0; Index < 10; ++Index)
		{
			// Elements lie four bytes apart, so F3 sits 12 bytes after the start of F.
			UE::CoreUObject::Private::AddProperty<int32>(Struct, *FString::Printf(TEXT("F%d"), Index),
				static_cast<int32>(STRUCT_OFFSET(FBenchRow, F) + Index * sizeof(int32)), CPF_Edit);
		}
	}

	// Handed to the registration macro at the end as the parent struct, which makes FBenchRow a
	// table row type.
	UScriptStruct* RowBase()
	{
		return FTableRowBase::StaticStruct();
	}

	// Builds a table with rows Row0 to Row9999. The package name should be new on each call,
	// because the object name is the same every time.
	UDataTable* MakeTable(const FString& PackageName)
	{
		UDataTable* Table = NewObject<UDataTable>(CreatePackage(*PackageName), TEXT("DT_Bench"), EObjectFlags(RF_Public | RF_Standalone));
		// Set before any row is added, since the table allocates its rows by this struct.
		Table->RowStruct = FBenchRow::StaticStruct();
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			Table->AddRow(FName(*FString::Printf(TEXT("Row%d"), Row)));
		}
		return Table;
	}

	// The hash depends on row order as well as on names and values. Tables compare equal only when
	// their rows were added in the same order, as MakeTable does.
	uint32 HashRows(const UDataTable* Table)
	{
		uint32 Hash = 0;
		for (const TPair<FName, uint8*>& Row : Table->GetRowMap())
		{
			Hash = HashCombine(Hash, GetTypeHash(Row.Key));
			for (int32 Index = 0; Index < 10; ++Index)
			{
				Hash = HashCombine(Hash, GetTypeHash(reinterpret_cast<const FBenchRow*>(Row.Value)->F[Index]));
			}
		}
		return Hash;
	}

	// A table, a Contract that publishes it, and Cells / 10,000 patches of one Mod each.
	struct FBench
	{
		UDataTable* Table = nullptr;
		UQuorvelContract* Contract = nullptr;
		UQuorvelSubsystem* Owner = nullptr;
		TArray<UQuorvelDataTablePatch*> Patches;

		explicit FBench(int32 Cells)
		{
			// Numbers the fixtures across the process, so each gets its own packages: TableBench1,
			// TableBench2 and so on.
			static int32 Run = 0;
			const FString Root = FString::Printf(TEXT("TableBench%d"), ++Run);
			Table = MakeTable(FString::Printf(TEXT("/Game/%s/DT_Bench"), *Root));
			Contract = NewObject<UQuorvelContract>(GetTransientPackage());
			Contract->AddToRoot();
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.ObjectPath = Table->GetPathName();
			Policy.PackagePath = Table->GetOutermost()->GetName();
			FQuorvelAssetFieldInfo& Schema = Policy.Fields.AddDefaulted_GetRef();
			// The policy carries the row layout as the baseline of this special field, and every
			// patch below copies the same text into RowSchema.
			Schema.Path = TEXT("$TableRowStruct");
			Schema.BaselineValue = QuorvelDataTablePatches::Schema(Table->GetRowStruct());
			Owner = NewObject<UQuorvelSubsystem>();
			Owner->AddToRoot();
			// 30,000 cells give three patches, starting at 0, 10,000 and 20,000; 1,000 cells give
			// one short patch.
			for (int32 First = 0; First < Cells; First += CellsPerPatch)
			{
				const int32 Mod = First / CellsPerPatch;
				// Only the last part varies, and it starts at 1, so every Mod of a fixture has a
				// different identifier.
				const FGuid Guid(0xDA7A0000u, 0u, 0u, uint32(Mod + 1));
				const FString Namespace = TEXT("/QV_") + Guid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
				UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(CreatePackage(*(Namespace + Root + TEXT("/DP"))), TEXT("DP"),
					EObjectFlags(RF_Public | RF_Standalone));
				Patch->ModGuid = Guid;
				Patch->TargetTable = FSoftObjectPath(Table);
				Patch->RowSchema = Schema.BaselineValue;
				for (int32 Cell = First; Cell < FMath::Min(Cells, First + CellsPerPatch); ++Cell)
				{
					FQuorvelTableCell& Entry = Patch->Cells.AddDefaulted_GetRef();
					// Cell 23,456 becomes Row3456, field F2, value 23457. No two cells share a
					// field up to 100,000 cells; beyond that the name would be F10, which the
					// struct does not have.
					Entry.Row = FName(*FString::Printf(TEXT("Row%d"), Cell % Rows));
					Entry.Field = FString::Printf(TEXT("F%d"), Cell / Rows);
					Entry.Signature = TEXT("int32");
					// One is added so that cell 0 also gets a value other than the zero a row
					// starts with.
					Entry.Value = FString::FromInt(Cell + 1);
				}
				Patches.Add(Patch);
			}
		}

		~FBench()
		{
			// Runs while the owner and the Contract are still rooted; they are released only
			// afterwards.
			QuorvelDataTablePatches::RemoveOwner(Owner);
			Owner->RemoveFromRoot();
			Contract->RemoveFromRoot();
		}

		// Passes and the removal benchmark both build the id here, so a Mod is removed under the
		// name it was applied with.
		FString ModId(int32 Index) const { return FString::Printf(TEXT("mod.%d"), Index); }

		void Passes()
		{
			for (int32 Index = 0; Index < Patches.Num(); ++Index)
			{
				FString Error;
				// Apply runs only if Validate accepted the patch, and a refusal by either stops
				// the run.
				if (!QuorvelDataTablePatches::Validate(Patches[Index], Contract, Error)
					|| !QuorvelDataTablePatches::Apply(Owner, ModId(Index), Index, Patches[Index], Contract, Error))
				{
					checkf(false, TEXT("Internal error: the benchmark patch was refused: %s"), *Error);
				}
			}
		}
	};

	void BM_PatchPasses(benchmark::State& State)
	{
		const int32 Cells = static_cast<int32>(State.range(0));
		FBench Bench(Cells);
		for (auto _ : State)
		{
			Bench.Passes();
			State.PauseTiming();
			// Taken off outside the clock, so that the next iteration applies the patches afresh.
			QuorvelDataTablePatches::RemoveOwner(Bench.Owner);
			State.ResumeTiming();
		}
		// Elapsed time divided by cells times iterations: three iterations over 1,000 cells divide
		// by 3,000.
		State.counters["per_cell_us"] = benchmark::Counter(double(Cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	// The engine's own cost for the same values: find the row and the field, import the text.
	void BM_EngineImport(benchmark::State& State)
	{
		const int32 Cells = static_cast<int32>(State.range(0));
		FBench Bench(Cells);
		// A package of its own per run: repetitions run this again with the same cell count.
		static int32 Run = 0;
		// Kept apart from Bench.Table, so the imported values and the patched ones never meet in
		// one table.
		UDataTable* Table = MakeTable(FString::Printf(TEXT("/Game/TableBenchImport%d_%d/DT_Bench"), Cells, ++Run));
		for (auto _ : State)
		{
			for (const UQuorvelDataTablePatch* Patch : Bench.Patches)
			{
				for (const FQuorvelTableCell& Cell : Patch->Cells)
				{
					// Unchecked is enough, since every cell names a row that MakeTable added.
					uint8* Row = Table->FindRowUnchecked(Cell.Row);
					const FProperty* Property = Table->GetRowStruct()->FindPropertyByName(FName(*Cell.Field));
					// Repeated iterations write the same values again, so the final rows do not
					// depend on their number.
					benchmark::DoNotOptimize(Property->ImportText_Direct(*Cell.Value, Property->ContainerPtrToValuePtr<void>(Row), Table, 1));
				}
			}
		}
		// After the timed loop, so the patch passes add nothing to the import figure.
		Bench.Passes();
		if (HashRows(Table) != HashRows(Bench.Table))
		{
			// Reports the run as failed instead of giving a figure for work that did not match.
			State.SkipWithError("the patched rows differ from the imported ones");
		}
		State.counters["per_cell_us"] = benchmark::Counter(double(Cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	// Removing the Mods one by one after they were applied.
	void BM_RemoveModsOneByOne(benchmark::State& State)
	{
		const int32 Cells = static_cast<int32>(State.range(0));
		FBench Bench(Cells);
		for (auto _ : State)
		{
			State.PauseTiming();
			// Every iteration needs the Mods in place again, because the timed part removes them
			// all.
			Bench.Passes();
			State.ResumeTiming();
			// Mods go in the order they were applied, mod.0 first.
			for (int32 Index = 0; Index < Bench.Patches.Num(); ++Index)
			{
				benchmark::DoNotOptimize(QuorvelDataTablePatches::RemoveMod(Bench.Owner, Bench.ModId(Index)));
			}
		}
		State.counters["per_cell_us"] = benchmark::Counter(double(Cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
}

IMPLEMENT_REFLECTED_STRUCT(FBenchRow, "/Script/QuorvelDataTablePatchesBenchmarks", &RowBase, &RegisterBenchRow)

BENCHMARK(BM_PatchPasses)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Starts at 10,000 cells, one full patch, so the three sizes remove 1, 3 and 10 Mods.
BENCHMARK(BM_RemoveModsOneByOne)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
