// Routed calls against a direct script call of the same body in the same run, and the validate and
// apply passes over 100, 1,000 and 10,000 replaced functions against one engine duplication and
// bytecode walk of the same functions. Removal of every Mod one by one is measured per Mod count.
//
// Host and implementation classes are made in memory: a host Blueprint class with N functions
// F<i>(X) -> int and a Mod implementation class with F<i>_Mod of the same shape.
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSubsystem.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/Script.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	// The numeric value matters too: 0x80 + 0x100 + 0x400 = 1408, the number the signature text in
	// FBench gives for ReturnValue, just as X's CPF_Parm alone is 128.
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	// Parameter block handed to ProcessEvent, which reads and writes it by offset. Its fields must
	// keep the order and types in which AddFunction adds the parameters; Local is no parameter and
	// has no place here.
	struct FCallParms
	{
		int32 X = 0;
		int32 ReturnValue = 0;
	};

	// F(X) -> int: Statements "Local = X + ..." lets of three expressions each, then return.
	UFunction* AddFunction(UClass* Class, const FString& Name, int32 Statements)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, FName(*Name));
		FProperty* X = FScriptAssembler::AddProperty<int32>(Function, TEXT("X"), CPF_Parm);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FProperty* Local = FScriptAssembler::AddProperty<int32>(Function, TEXT("Local"));
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		// Each pass assigns X to Local, so Statements sets only the length of the body. The result
		// is the constant Statements: with 7, X = 2 returns 7, and 0 leaves just the result
		// assignment and the return.
		for (int32 Index = 0; Index < Statements; ++Index)
		{
			A.Let(Local).Local(Local).Local(X);
		}
		A.Let(Result).LocalOut(Result).IntConst(Statements);
		A.Return().LocalOut(Result).EndOfScript();
		A.Finish();
		return Function;
	}

	// Returns the class unlinked. The caller adds its functions first and then calls
	// LinkGeneratedClass.
	UBlueprintGeneratedClass* MakeClass(const FString& PackageName, const TCHAR* Name, UClass* Parent)
	{
		UPackage* Package = CreatePackage(*PackageName);
		UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(Name), Parent);
		Class->SetFlags(EObjectFlags(RF_Public | RF_Standalone));
		return Class;
	}

	// One host with Count functions and Mods that each replace all of them.
	struct FBench
	{
		UBlueprintGeneratedClass* Base = nullptr;
		UBlueprintGeneratedClass* Host = nullptr;
		UQuorvelContract* Contract = nullptr;
		// Outer index is the Mod, the same index as in Owners; the inner array holds that Mod's
		// patches in order of their first function.
		TArray<TArray<UQuorvelFunctionPatch*>> ModPatches;
		TArray<UQuorvelSubsystem*> Owners;
		UObject* Object = nullptr;

		FBench(int32 Count, int32 Mods, int32 Statements)
		{
			// Gives every scene package paths of its own (Bench1, Bench2, ...). The library may
			// enter a benchmark function several times in one process, and a repeated path would
			// make CreatePackage hand back the package of an earlier scene.
			static int32 Run = 0;
			const FString Root = FString::Printf(TEXT("Bench%d"), ++Run);
			Base = MakeClass(FString::Printf(TEXT("/Game/%s/BP_Base"), *Root), TEXT("BP_Base_C"), UObject::StaticClass());
			Base->LinkGeneratedClass();
			Host = MakeClass(FString::Printf(TEXT("/Game/%s/BP_Host"), *Root), TEXT("BP_Host_C"), Base);
			for (int32 Index = 0; Index < Count; ++Index)
			{
				AddFunction(Host, FString::Printf(TEXT("F%d"), Index), Statements);
			}
			Host->LinkGeneratedClass();
			Contract = NewObject<UQuorvelContract>(GetTransientPackage());
			Contract->AddToRoot();
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.PackagePath = Host->GetOutermost()->GetName();
			for (int32 Mod = 0; Mod < Mods; ++Mod)
			{
				// Mod 0 ends in 1, so its namespace is "/QV_be5c0000000000000000000000000001/".
				const FGuid Guid(0xBE5C0000u, 0u, 0u, uint32(Mod + 1));
				const FString Namespace = TEXT("/QV_") + Guid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
				UBlueprintGeneratedClass* Implementation = MakeClass(FString::Printf(TEXT("%s%s/BP_Impl"), *Namespace, *Root), TEXT("BP_Impl_C"), Base);
				for (int32 Index = 0; Index < Count; ++Index)
				{
					AddFunction(Implementation, FString::Printf(TEXT("F%d_Mod"), Index), Statements);
				}
				Implementation->LinkGeneratedClass();
				TArray<UQuorvelFunctionPatch*>& Patches = ModPatches.AddDefaulted_GetRef();
				// Splits the replacements into patches of at most 4096 entries. A Count of 10,000
				// gives FP_0 and FP_4096 with 4096 entries each and FP_8192 with the remaining
				// 1808. Every patch object is called FP, so each needs its own package.
				for (int32 First = 0; First < Count; First += 4096)
				{
					UPackage* Package = CreatePackage(*FString::Printf(TEXT("%s%s/FP_%d"), *Namespace, *Root, First));
					UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(Package, TEXT("FP"), EObjectFlags(RF_Public | RF_Standalone));
					Patch->ModGuid = Guid;
					Patch->TargetClass = FSoftClassPath(Host);
					Patch->ImplementationClass = FSoftClassPath(Implementation);
					for (int32 Index = First; Index < FMath::Min(Count, First + 4096); ++Index)
					{
						FQuorvelFunctionReplacement& Entry = Patch->Functions.AddDefaulted_GetRef();
						Entry.FunctionName = FName(*FString::Printf(TEXT("F%d"), Index));
						Entry.ImplementationName = FName(*FString::Printf(TEXT("F%d_Mod"), Index));
						// Spells out the shape AddFunction builds, for example
						// "F0(X:int32:128;ReturnValue:int32:1408;)". A change to the parameters or
						// their flags there has to be repeated here.
						Entry.Signature = Entry.FunctionName.ToString() + TEXT("(X:int32:128;ReturnValue:int32:1408;)");
					}
					Patches.Add(Patch);
				}
				UQuorvelSubsystem* Owner = NewObject<UQuorvelSubsystem>();
				// FBench is a plain struct whose pointers the garbage collector does not see, so
				// the root set keeps the owner alive until the destructor.
				Owner->AddToRoot();
				Owners.Add(Owner);
			}
			Object = NewObject<UObject>(GetTransientPackage(), Host);
			Object->AddToRoot();
		}

		// Removes what each owner still has applied while that owner is still rooted. Some
		// benchmarks have already removed everything by then, so this can be a second removal.
		~FBench()
		{
			for (UQuorvelSubsystem* Owner : Owners)
			{
				QuorvelFunctionPatches::RemoveOwner(Owner);
				Owner->RemoveFromRoot();
			}
			Object->RemoveFromRoot();
			Contract->RemoveFromRoot();
		}

		// Applies Mod by Mod in index order, so with several Mods each host function is replaced
		// once per Mod. The id "mod.<index>" must stay the same text that BM_RemoveModsOneByOne
		// passes to RemoveMod.
		void ApplyAll()
		{
			for (int32 Mod = 0; Mod < ModPatches.Num(); ++Mod)
			{
				for (UQuorvelFunctionPatch* Patch : ModPatches[Mod])
				{
					FString Error;
					if (!QuorvelFunctionPatches::Apply(Owners[Mod], FString::Printf(TEXT("mod.%d"), Mod), Mod, Patch, Contract, Error))
					{
						checkf(false, TEXT("Internal error: the benchmark patch was refused: %s"), *Error);
					}
				}
			}
		}
	};

	// Both variants build the same scene and apply the patch; only the function given to
	// ProcessEvent differs, so the gap between them is the cost of routing.
	void BM_Call(benchmark::State& State, bool bRouted)
	{
		const int32 Statements = static_cast<int32>(State.range(0));
		FBench Bench(1, 1, Statements);
		Bench.ApplyAll();
		UFunction* Routed = Bench.Host->FindFunctionByName(TEXT("F0"));
		// The direct call runs the very body the route serves: the Mod's rebound copy.
		FString Error;
		UFunction* Direct = QuorvelFunctionPatches::CopyIntoHost(
			FindObject<UBlueprintGeneratedClass>(nullptr, *Bench.ModPatches[0][0]->ImplementationClass.ToString())->FindFunctionByName(TEXT("F0_Mod")), Bench.Host, Error);
		// Held only by a local pointer, the copy needs rooting for as long as the loop calls it.
		Direct->AddToRoot();
		UFunction* Function = bRouted ? Routed : Direct;
		FCallParms Parms;
		for (auto _ : State)
		{
			Parms.X = 2;
			Bench.Object->ProcessEvent(Function, &Parms);
			benchmark::DoNotOptimize(Parms.ReturnValue);
		}
		Direct->RemoveFromRoot();
		State.SetLabel(bRouted ? "routed" : "direct");
	}

	void BM_DirectCall(benchmark::State& State) { BM_Call(State, false); }
	void BM_RoutedCall(benchmark::State& State) { BM_Call(State, true); }

	// Validate and apply of N replaced functions, then their removal (not timed), per function.
	void BM_ApplyPasses(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		// The scene is built once, outside the timing; only validation and application are
		// measured.
		FBench Bench(Count, 1, 6);
		for (auto _ : State)
		{
			for (UQuorvelFunctionPatch* Patch : Bench.ModPatches[0])
			{
				FString Error;
				benchmark::DoNotOptimize(QuorvelFunctionPatches::Validate(Patch, Bench.Contract, Error));
			}
			Bench.ApplyAll();
			// The removal has to happen in every iteration, so that the next one again applies to
			// a host without replacements.
			State.PauseTiming();
			QuorvelFunctionPatches::RemoveOwner(Bench.Owners[0]);
			CollectGarbage();
			State.ResumeTiming();
		}
		// The library multiplies Count by the iterations, divides by the time and inverts, which
		// yields seconds per function: 3 iterations of 1,000 functions in 0.03 s give 0.00001, or
		// 10 microseconds.
		State.counters["per_function_us"] = benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	// What the engine itself spends on the same functions: one duplication and one bytecode walk.
	void BM_EngineDuplicateAndWalk(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		// The patches of this scene are never applied; it only supplies the implementation
		// functions and the host.
		FBench Bench(Count, 1, 6);
		UClass* Implementation = FindObject<UBlueprintGeneratedClass>(nullptr, *Bench.ModPatches[0][0]->ImplementationClass.ToString());
		TArray<UFunction*> Sources;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Looked up before the loop, so that finding functions by name is not part of the
			// measured time.
			Sources.Add(Implementation->FindFunctionByName(FName(*FString::Printf(TEXT("F%d_Mod"), Index))));
		}
		class FWalk : public FArchiveUObject
		{
		public:
			FWalk() { ArIsObjectReferenceCollector = true; }
		};
		for (auto _ : State)
		{
			for (UFunction* Source : Sources)
			{
				// NAME_None makes the engine choose a unique name, so the copies clash neither
				// with the host's own functions nor with each other.
				UFunction* Copy = static_cast<UFunction*>(StaticDuplicateObject(Source, Bench.Host, NAME_None));
				FWalk Walk;
				benchmark::DoNotOptimize(SerializeScript(Copy, Walk));
			}
			State.PauseTiming();
			CollectGarbage();
			State.ResumeTiming();
		}
		State.counters["per_function_us"] = benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	// Removing every Mod one by one, for 2, 8 and 32 Mods of 100 functions each.
	void BM_RemoveModsOneByOne(benchmark::State& State)
	{
		const int32 Mods = static_cast<int32>(State.range(0));
		FBench Bench(100, Mods, 2);
		for (auto _ : State)
		{
			State.PauseTiming();
			Bench.ApplyAll();
			State.ResumeTiming();
			// Removes in the order of application, so the Mods still to come stay applied to the
			// same 100 functions while each one leaves.
			for (int32 Mod = 0; Mod < Mods; ++Mod)
			{
				QuorvelFunctionPatches::RemoveMod(Bench.Owners[Mod], FString::Printf(TEXT("mod.%d"), Mod));
			}
			State.PauseTiming();
			CollectGarbage();
			State.ResumeTiming();
		}
		State.counters["per_mod_us"] = benchmark::Counter(double(Mods), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
}

// The argument is the number of statements, not of functions: 0 shows the bare call, 7 a call with
// some work in its body.
BENCHMARK(BM_DirectCall)->Arg(0)->Arg(7)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RoutedCall)->Arg(0)->Arg(7)->Unit(benchmark::kNanosecond);
// A fixed iteration count spares the library its trial runs, each of which would build the whole
// scene again.
BENCHMARK(BM_ApplyPasses)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineDuplicateAndWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveModsOneByOne)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
