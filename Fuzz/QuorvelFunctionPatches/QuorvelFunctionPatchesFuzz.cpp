// Blueprint function patch assets as a Mod ships them. The input is UTF-8 text, one property of the
// patch asset per line as "Name=value" in the engine's property text (ModGuid, TargetClass,
// ImplementationClass, Functions, Defaults), read into a fresh patch in the Mod's namespace. The
// patch is validated against a fixed host Blueprint and a Contract that opens it; a valid patch is
// applied, the host function is called once, and the Mod is removed: the host function's flags,
// native entry and event-graph reference and the class defaults come back exactly.
#include "Containers/StringConv.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSubsystem.h"
#include "UObject/GarbageCollection.h"
#include "UObject/MathStructs.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	// Both kinds carry CPF_OutParm, since a return value is also written back to the caller.
	// CPF_ReturnParm is what tells it apart from an out parameter.
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	// Returns the class unlinked. The caller adds its variables and functions first and then calls
	// LinkGeneratedClass.
	UBlueprintGeneratedClass* MakeClass(const TCHAR* PackageName, const TCHAR* Name, UClass* Parent)
	{
		UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(CreatePackage(PackageName), FName(Name), Parent);
		Class->SetFlags(EObjectFlags(RF_Public | RF_Standalone));
		return Class;
	}

	// Has to run before AddCompute on the same class, which looks up Bonus there and builds its
	// script around that property.
	void AddVariables(UClass* Class)
	{
		FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"), CPF_Edit);
		FScriptAssembler::AddProperty<FString>(Class, TEXT("Label"), CPF_Edit);
		FScriptAssembler::AddProperty<FVector>(Class, TEXT("Offset"), CPF_Edit);
		FScriptAssembler::AddProperty<TArray<FName>>(Class, TEXT("Tags"), CPF_Edit);
	}

	// Name(Input, out Out) -> int: Out = Bonus (or Input); return Input (or Bonus).
	void AddCompute(UClass* Class, const TCHAR* Name, bool bSwap)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, FName(Name));
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Function, TEXT("Input"), CPF_Parm);
		FProperty* Out = FScriptAssembler::AddProperty<int32>(Function, TEXT("Out"), OutFlags);
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		// Linking comes after the last parameter and before the script is assembled, since it
		// settles the parameter layout that the script and its callers rely on.
		FScriptAssembler::LinkFunction(Function);
		FProperty* Bonus = Class->FindPropertyByName(TEXT("Bonus"));
		FScriptAssembler A(Function);
		// With Input 5 and Bonus 3, the plain form sets Out to 3 and returns 5, while the swapped
		// form sets Out to 5 and returns 3.
		if (bSwap)
		{
			A.Let(Out).LocalOut(Out).Local(Input);
			A.Return().Instance(Bonus);
		}
		else
		{
			A.Let(Out).LocalOut(Out).Instance(Bonus);
			A.Return().Local(Input);
		}
		A.EndOfScript();
		A.Finish();
	}

	void AddGreet(UClass* Class, const TCHAR* Name, int32 Value)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, FName(Name));
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		A.Return().IntConst(Value).EndOfScript();
		A.Finish();
	}

	// ProcessEvent reads and writes this block by property offset, so the members must keep the
	// order and types that AddCompute declares: Input, Out, ReturnValue.
	struct FComputeParms
	{
		int32 Input = 0;
		int32 Out = 0;
		int32 ReturnValue = 0;
	};

	struct FHost
	{
		UBlueprintGeneratedClass* Base = nullptr;
		UBlueprintGeneratedClass* Host = nullptr;
		UQuorvelContract* Contract = nullptr;
		UQuorvelSubsystem* Owner = nullptr;
		UObject* Object = nullptr;

		FHost()
		{
			Base = MakeClass(TEXT("/Game/FuzzHost/BP_HostBase"), TEXT("BP_HostBase_C"), UObject::StaticClass());
			// Greet exists only on the base class, so BP_Host inherits it. This lets a patch aim
			// at an inherited function as well as at Compute, which BP_Host declares itself.
			AddGreet(Base, TEXT("Greet"), 7);
			Base->LinkGeneratedClass();
			Host = MakeClass(TEXT("/Game/FuzzHost/BP_Host"), TEXT("BP_Host_C"), Base);
			AddVariables(Host);
			AddCompute(Host, TEXT("Compute"), false);
			Host->LinkGeneratedClass();
			UBlueprintGeneratedClass* Implementation =
				MakeClass(TEXT("/QV_00000000000000000000000000000001/BP_Impl"), TEXT("BP_Impl_C"), Base);
			// BP_Impl derives from the base and not from BP_Host, so it does not inherit these
			// variables and needs its own set under the same names.
			AddVariables(Implementation);
			AddCompute(Implementation, TEXT("Compute_Mod"), true);
			AddGreet(Implementation, TEXT("Greet_Mod"), 100);
			Implementation->LinkGeneratedClass();

			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.PackagePath = Host->GetOutermost()->GetName();
			FQuorvelAssetFieldInfo& ReadOnly = Policy.Fields.AddDefaulted_GetRef();
			ReadOnly.Path = TEXT("Offset");
			ReadOnly.bEditable = false;
			Owner = NewObject<UQuorvelSubsystem>();
			Owner->AddToRoot();
			// The instance is made once, after its class is linked and before any patch exists, so
			// patches are applied while an object of the class is already alive.
			Object = NewObject<UObject>(GetTransientPackage(), Host);
			Object->AddToRoot();
		}

		// Everything of the host that a patch changes: its functions' routing state and its
		// class defaults as text.
		FString State() const
		{
			FString Out;
			for (const TCHAR* Name : {TEXT("Compute"), TEXT("Greet")})
			{
				const UFunction* Function = Host->FindFunctionByName(Name);
				// The path name reveals which class the lookup ended at: a Greet left behind on
				// BP_Host would change it even if flags and pointers matched. The printed
				// addresses are comparable only within one process.
				Out += FString::Printf(TEXT("%s %u %p %p;"), *Function->GetPathName(), uint32(Function->FunctionFlags),
					reinterpret_cast<void*>(Function->GetNativeFunc()), static_cast<void*>(Function->EventGraphFunction));
			}
			UObject* Defaults = Host->GetDefaultObject();
			for (TFieldIterator<FProperty> It(Host); It; ++It)
			{
				It->ExportTextItem(Out, It->ContainerPtrToValuePtr<void>(Defaults), nullptr, Defaults, 1);
				Out += TEXT("|");
			}
			return Out;
		}
	};

	// Never fails: lines without "=", unknown names and values that do not import are passed over,
	// and whatever the patch then holds is left for Validate to judge.
	UQuorvelFunctionPatch* MakePatch(const FString& Text)
	{
		static int32 Count = 0;
		const FString Name = FString::Printf(TEXT("FP_%d"), ++Count);
		UPackage* Package = CreatePackage(*(TEXT("/QV_00000000000000000000000000000001/") + Name));
		UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(Package, FName(*Name));
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), true);
		for (const FString& Line : Lines)
		{
			FString Key;
			FString Value;
			// Splits at the first "=" only, so "Functions=((A=1))" gives the key "Functions" and
			// the value "((A=1))" with its inner "=" intact.
			if (!Line.Split(TEXT("="), &Key, &Value))
			{
				continue;
			}
			// Names compare without regard to case, so "modguid=" finds ModGuid too. When a
			// property is named twice, the later line is imported over the earlier one.
			if (const FProperty* Property = UQuorvelFunctionPatch::StaticClass()->FindPropertyByName(FName(*Key)))
			{
				(void)Property->ImportText_Direct(*Value, Property->ContainerPtrToValuePtr<void>(Patch), Patch, 0);
			}
		}
		return Patch;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FHost Host;
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	UQuorvelFunctionPatch* Patch = MakePatch(FString(Converted.Length(), Converted.Get()));
	const FString Before = Host.State();

	FString Error;
	if (!QuorvelFunctionPatches::Validate(Patch, Host.Contract, Error))
	{
		Require(Error.StartsWith(TEXT("QV164")));
	}
	else
	{
		Require(QuorvelFunctionPatches::Apply(Host.Owner, TEXT("mod.fuzz"), 0, Patch, Host.Contract, Error));
		FComputeParms Parms;
		Parms.Input = 5;
		// The function is looked up again after Apply, so the call takes the route the patch set
		// up. The results are not compared, because which body runs depends on the input.
		Host.Object->ProcessEvent(Host.Host->FindFunctionByName(TEXT("Compute")), &Parms);
		int32 Greeting = 0;
		// Greet has a return value and no other parameter, so a single int32 serves as its whole
		// parameter block.
		Host.Object->ProcessEvent(Host.Host->FindFunctionByName(TEXT("Greet")), &Greeting);
		QuorvelFunctionPatches::RemoveMod(Host.Owner, TEXT("mod.fuzz"));
	}
	// Stands outside the branches on purpose: a refused patch must leave the host as untouched as
	// one that was applied and removed.
	Require(Host.State() == Before);
	Patch->MarkAsGarbage();
	Patch->GetOutermost()->MarkAsGarbage();
	static int32 Runs = 0;
	if (++Runs % 64 == 0)
	{
		CollectGarbage();
	}
	return 0;
}
