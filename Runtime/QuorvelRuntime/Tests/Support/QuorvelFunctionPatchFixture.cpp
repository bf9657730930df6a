/*
 * Creates a host class pair, a Mod's implementation class and the patch that links them, so that
 * tests can see which function body ran. The constructor works in a fixed order, since each step
 * reads earlier members: Base, Host, Contract, Implementation, Patch. Further patches for the same
 * host come from MakeModPatch and MakeBasePatch, and MakeComputeStateful turns the first patch's
 * Compute into an event with an executor. The Call helpers run functions by name through
 * ProcessEvent and return what the script wrote.
 */
#include "QuorvelFunctionPatchFixture.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelContract.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelSubsystem.h"

#include "UObject/MathStructs.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	// Laid over the parameters of Compute and CallCompute as raw memory, so its fields must keep
	// the order and types that AddComputeShape declares.
	struct FComputeParms
	{
		int32 Input = 0;
		int32 Out = 0;
		int32 ReturnValue = 0;
	};

	// Used for the host and for the implementation class, so both have the same variables with
	// equal names and types.
	void AddVariables(FBlueprintClassBuilder& Builder)
	{
		Builder.AddVariable<int32>(TEXT("Bonus"));
		Builder.AddVariable<FString>(TEXT("Label"));
		Builder.AddVariable<FVector>(TEXT("Offset"));
		Builder.AddVariable<UObject*>(TEXT("Target"));
	}

	// Name(Input, out Out) -> int with the given body writer.
	template <typename BodyType>
	UFunction* AddComputeShape(FBlueprintClassBuilder& Builder, const TCHAR* Name, BodyType&& Body)
	{
		UFunction* Function = Builder.AddFunction(Name);
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Function, TEXT("Input"), CPF_Parm);
		FProperty* Out = FScriptAssembler::AddProperty<int32>(Function, TEXT("Out"), OutFlags);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		// The body has to write its own Return; only the end of the script is added afterwards.
		Body(A, Input, Out, Result);
		A.EndOfScript();
		A.Finish();
		return Function;
	}

	UFunction* AddIntFunction(FBlueprintClassBuilder& Builder, const TCHAR* Name, int32 Value)
	{
		UFunction* Function = Builder.AddFunction(Name);
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		A.Return().IntConst(Value).EndOfScript();
		A.Finish();
		return Function;
	}
}

// Only the last part varies, so different numbers give different Mods and the same number gives
// the same one again.
FGuid QuorvelFixtureGuid(uint32 Number)
{
	return FGuid(0xC0DE0000u, 0x25u, 0x0u, Number);
}

// Fills in the records of a mounted Mod without mounting any file. Order grows by one id per call,
// so the sequence of calls is the load order. The result refers into Registry.Records; do not hold
// it across another call, which adds to that container.
FQuorvelModRecord& AddMountedFixtureMod(FQuorvelModRegistry& Registry, FQuorvelMountedMods& Mounted, const TCHAR* Id, uint32 GuidNumber, TArray<FString>& Order)
{
	FQuorvelModRecord& Record = Registry.Records.Add(Id);
	Record.Manifest.Id = Id;
	Record.Manifest.Guid = QuorvelFixtureGuid(GuidNumber);
	Record.Info.Id = Id;
	Record.Info.State = EQuorvelState::Mounted;
	FQuorvelTypeInfo Type;
	Type.SourceModId = Id;
	Mounted.PublicTypes.Add(Type);
	Order.Add(Id);
	return Record;
}

// Number 5 gives "/QV_c0de0000000000250000000000000005/": the GUID's 32 hex digits in lower case,
// between slashes.
FString QuorvelFixtureNamespace(uint32 Number)
{
	return TEXT("/QV_") + QuorvelFixtureGuid(Number).ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
}

FQuorvelFunctionPatchFixture::FQuorvelFunctionPatchFixture(int32 ModResult, uint32 GuidNumber, UClass* BaseParent)
{
	// Gives each fixture its own folder, so two fixtures in one process do not build classes at
	// the same package path, even with equal GUID numbers.
	static int32 Count = 0;
	Root = FString::Printf(TEXT("FnPatch%d"), ++Count);

	FBlueprintClassBuilder BaseBuilder(*FString::Printf(TEXT("/Game/%s/BP_HostBase"), *Root), BaseParent != nullptr ? BaseParent : UObject::StaticClass());
	AddIntFunction(BaseBuilder, TEXT("Greet"), 7);
	Base = BaseBuilder.Finish();

	FBlueprintClassBuilder HostBuilder(*FString::Printf(TEXT("/Game/%s/BP_Host"), *Root), Base);
	AddVariables(HostBuilder);
	HostBuilder.SetDefault(TEXT("Bonus"), TEXT("3"));
	// Defaults are given as text, so the string needs its own quotes inside the literal.
	HostBuilder.SetDefault(TEXT("Label"), TEXT("\"host\""));
	FProperty* Bonus = HostBuilder.Class->FindPropertyByName(TEXT("Bonus"));
	// The host's body sets Out to Bonus and returns Input, while Compute_Mod sets Out to Input and
	// returns the Mod's result. With Input 5 and a ModResult of 40, the host gives Out 3 and
	// returns 5; the Mod gives Out 5 and returns 40.
	UFunction* Compute = AddComputeShape(HostBuilder, TEXT("Compute"), [Bonus](FScriptAssembler& A, FProperty* Input, FProperty* Out, FProperty*) {
		A.Let(Out).LocalOut(Out).Instance(Bonus);
		A.Return().Local(Input);
	});
	(void)Compute;
	// Calls Compute by name from script on the same object, so tests also cover the virtual call
	// between two script functions.
	AddComputeShape(HostBuilder, TEXT("CallCompute"), [](FScriptAssembler& A, FProperty* Input, FProperty* Out, FProperty* Result) {
		A.Let(Result).LocalOut(Result).Context().Self().Then(Result).CallVirtual(TEXT("Compute")).Local(Input).LocalOut(Out).EndParms().EndContext();
		A.Return().LocalOut(Result);
	});
	Host = HostBuilder.Finish();

	Contract = NewObject<UQuorvelContract>(GetTransientPackage());
	FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
	Policy.PackagePath = Host->GetOutermost()->GetName();
	// The policy names the Blueprint asset, without the _C of the generated class that the patch
	// targets.
	Policy.ObjectPath = Policy.PackagePath + TEXT(".BP_Host");
	Policy.bPublic = true;
	Policy.bEditable = true;

	const FGuid Guid = QuorvelFixtureGuid(GuidNumber);
	Implementation = MakeImplementation(Guid, ModResult, TEXT("BP_Impl"));
	Patch = MakePatch(Guid, Implementation, TEXT("FP_Host"));
}

// Moves Compute to an executor class that remembers the last input. Calls with 5 and then 8 on one
// executor return 0 and then 5, so the result shows whether its state lasted between calls.
void FQuorvelFunctionPatchFixture::MakeComputeStateful()
{
	const FString Namespace = TEXT("/QV_") + Patch->ModGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
	FBlueprintClassBuilder Builder(*FString::Printf(TEXT("%s%s/BP_Exec"), *Namespace, *Root), AQuorvelEventExecutor::StaticClass());
	FProperty* Last = Builder.AddVariable<int32>(TEXT("Last"));
	AddComputeShape(Builder, TEXT("Compute_Exec"), [Last](FScriptAssembler& A, FProperty* Input, FProperty* Out, FProperty* Result) {
		A.Let(Out).LocalOut(Out).Local(Input);
		// Last is read into the result before the next line overwrites it; swapped, each call
		// would return its own input.
		A.Let(Result).LocalOut(Result).Instance(Last);
		A.Let(Last).Instance(Last).Local(Input);
		A.Return().LocalOut(Result);
	});
	Executor = Builder.Finish();

	// Index 0 is Compute, because MakePatch adds it before Greet. In the same way,
	// AssetPolicies[0] below is the host's policy from the constructor.
	FQuorvelFunctionReplacement& Compute = Patch->Functions[0];
	Compute.ImplementationName = TEXT("Compute_Exec");
	Compute.EventId = TEXT("Host.Compute");
	Compute.ExecutorClass = FSoftClassPath(Executor);
	FQuorvelEventInfo& Event = Contract->AssetPolicies[0].Events.AddDefaulted_GetRef();
	// Copied from the replacement so that the contract's event and the patch agree on id, function
	// and signature.
	Event.EventId = Compute.EventId;
	Event.FunctionName = Compute.FunctionName;
	Event.Signature = Compute.Signature;
	Event.bPublic = true;
	Event.bOverridable = true;
}

// The class derives from Base and is a sibling of the host, not a child, so it declares its own
// Bonus. Compute_Mod writes Result there and returns it by reading the variable back, so the write
// itself is tested.
UBlueprintGeneratedClass* FQuorvelFunctionPatchFixture::MakeImplementation(const FGuid& Guid, int32 Result, const TCHAR* Name, bool bGreetWritesBonus)
{
	const FString Namespace = TEXT("/QV_") + Guid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
	FBlueprintClassBuilder Builder(*FString::Printf(TEXT("%s%s/%s"), *Namespace, *Root, Name), Base);
	AddVariables(Builder);
	FProperty* Bonus = Builder.Class->FindPropertyByName(TEXT("Bonus"));
	AddComputeShape(Builder, TEXT("Compute_Mod"), [Bonus, Result](FScriptAssembler& A, FProperty* Input, FProperty* Out, FProperty*) {
		A.Let(Out).LocalOut(Out).Local(Input);
		A.Let(Bonus).Instance(Bonus).IntConst(Result);
		A.Return().Instance(Bonus);
	});
	// The plain Greet_Mod returns a constant and touches no variable; the other form stores Result
	// in Bonus first, which leaves a trace on the object.
	if (!bGreetWritesBonus)
	{
		AddIntFunction(Builder, TEXT("Greet_Mod"), Result);
		return Builder.Finish();
	}
	UFunction* Greet = Builder.AddFunction(TEXT("Greet_Mod"));
	FScriptAssembler::AddProperty<int32>(Greet, TEXT("ReturnValue"), ReturnFlags);
	FBlueprintClassBuilder::LinkFunction(Greet);
	FScriptAssembler A(Greet);
	A.Let(Bonus).Instance(Bonus).IntConst(Result);
	A.Return().Instance(Bonus).EndOfScript();
	A.Finish();
	return Builder.Finish();
}

UQuorvelFunctionPatch* FQuorvelFunctionPatchFixture::MakePatch(const FGuid& Guid, UBlueprintGeneratedClass* ImplementationClass, const TCHAR* Name)
{
	const FString Namespace = TEXT("/QV_") + Guid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("%s%s/%s"), *Namespace, *Root, Name));
	UQuorvelFunctionPatch* Result = NewObject<UQuorvelFunctionPatch>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone));
	Result->ModGuid = Guid;
	Result->TargetClass = FSoftClassPath(Host);
	Result->ImplementationClass = FSoftClassPath(ImplementationClass);
	FQuorvelFunctionReplacement& Compute = Result->Functions.AddDefaulted_GetRef();
	Compute.FunctionName = TEXT("Compute");
	Compute.ImplementationName = TEXT("Compute_Mod");
	// The numbers are the property flags in decimal: 128 is CPF_Parm, 134218112 adds CPF_OutParm
	// (256) and CPF_ReferenceParm (134217728), and 1408 is 128 + 256 + 1024 for a return value. A
	// change to OutFlags or ReturnFlags must be repeated here.
	Compute.Signature = TEXT("Compute(Input:int32:128;Out:int32:134218112;ReturnValue:int32:1408;)");
	FQuorvelFunctionReplacement& Greet = Result->Functions.AddDefaulted_GetRef();
	Greet.FunctionName = TEXT("Greet");
	Greet.ImplementationName = TEXT("Greet_Mod");
	Greet.Signature = TEXT("Greet(ReturnValue:int32:1408;)");
	return Result;
}

// Asset names are fixed, so only the GUID keeps the packages of different Mods apart. Use a number
// that neither the constructor nor an earlier call on this fixture has used.
UQuorvelFunctionPatch* FQuorvelFunctionPatchFixture::MakeModPatch(uint32 GuidNumber, int32 Result, bool bGreetWritesBonus)
{
	const FGuid Guid = QuorvelFixtureGuid(GuidNumber);
	return MakePatch(Guid, MakeImplementation(Guid, Result, TEXT("BP_Impl"), bGreetWritesBonus), TEXT("FP_Host"));
}

UQuorvelFunctionPatch* FQuorvelFunctionPatchFixture::MakeBasePatch(uint32 GuidNumber, int32 Result)
{
	const FString BasePackage = Base->GetOutermost()->GetName();
	// Several Mods may patch the base class, but its policy is added only once.
	if (!Contract->AssetPolicies.ContainsByPredicate([&BasePackage](const FQuorvelAssetInfo& Policy) { return Policy.PackagePath == BasePackage; }))
	{
		FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
		Policy.PackagePath = BasePackage;
		Policy.ObjectPath = BasePackage + TEXT(".BP_HostBase");
		Policy.bPublic = true;
		Policy.bEditable = true;
	}
	const FGuid Guid = QuorvelFixtureGuid(GuidNumber);
	const FString Namespace = QuorvelFixtureNamespace(GuidNumber);
	// Takes the base's own parent, which makes this implementation a sibling of Base, as
	// MakeImplementation does for the host.
	FBlueprintClassBuilder Builder(*FString::Printf(TEXT("%s%s/BP_BaseImpl"), *Namespace, *Root), Base->GetSuperClass());
	AddIntFunction(Builder, TEXT("Greet_Mod"), Result);
	UQuorvelFunctionPatch* BasePatch = MakePatch(Guid, Builder.Finish(), TEXT("FP_HostBase"));
	BasePatch->TargetClass = FSoftClassPath(Base);
	// Drops the Compute replacement that MakePatch put first, since the base class has only Greet.
	BasePatch->Functions.RemoveAt(0);
	return BasePatch;
}

int32 FQuorvelFunctionPatchFixture::CallCompute(UObject* Object, int32 Input, int32& Out)
{
	FComputeParms Parms;
	Parms.Input = Input;
	// A value the host's script would not give by default, so an Out that was never written shows
	// up. ProcessEvent leaves the out and return values in this same block.
	Parms.Out = -1;
	Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("Compute")), &Parms);
	Out = Parms.Out;
	return Parms.ReturnValue;
}

// Like CallCompute, except that Compute is reached by a call inside the script instead of directly
// from ProcessEvent.
int32 FQuorvelFunctionPatchFixture::CallComputeFromScript(UObject* Object, int32 Input, int32& Out)
{
	FComputeParms Parms;
	Parms.Input = Input;
	Parms.Out = -1;
	Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("CallCompute")), &Parms);
	Out = Parms.Out;
	return Parms.ReturnValue;
}

int32 FQuorvelFunctionPatchFixture::CallGreet(UObject* Object)
{
	// The return value is Greet's only parameter, so a single int32 serves as the whole parameter
	// block.
	int32 Result = -1;
	Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("Greet")), &Result);
	return Result;
}
