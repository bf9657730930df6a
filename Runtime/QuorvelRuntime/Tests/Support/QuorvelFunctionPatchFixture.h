#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

class UBlueprintGeneratedClass;
class UClass;
class UFunction;
class UObject;
class UQuorvelContract;
class UQuorvelFunctionPatch;
class FProperty;

// A host Blueprint class and a Mod's implementation class in memory, with a Contract that opens
// the host for editing and a valid function patch that replaces Compute and Greet. Every fixture
// gets packages of its own:
//
//   BP_HostBase (UObject)   Greet() -> int: return 7
//   BP_Host (BP_HostBase)   Bonus = 3, Label = "host", Offset (vector), Target (object)
//                           Compute(Input, out Out) -> int: Out = Bonus; return Input
//                           CallCompute(X, out Y) -> int: return self.Compute(X, Y) by name
//   BP_Impl (BP_HostBase)   Bonus, Label, Offset, Target as the host's
//                           Compute_Mod(Input, out Out) -> int: Out = Input; return Bonus + 0 (ReturnValue)
//                           Greet_Mod() -> int: return ModResult
//
// ModResult is what the Mod's Compute_Mod and Greet_Mod return (100 by default).
struct FQuorvelFunctionPatchFixture
{
	// BaseParent is the native parent of BP_HostBase (UObject when null; an actor class for hosts
	// that are spawned in worlds).
	explicit FQuorvelFunctionPatchFixture(int32 ModResult = 100, uint32 GuidNumber = 1, UClass* BaseParent = nullptr);

	// A stateful replacement of Compute for the host event "Host.Compute", published in the
	// policy: the patch's Compute entry runs Compute_Exec on an event executor of the Mod,
	// BP_Exec (AQuorvelEventExecutor) with Last = 0:
	//   Compute_Exec(Input, out Out) -> int: Out = Input; return Last; Last = Input
	// so each call returns the input of the previous call on the same executor.
	void MakeComputeStateful();

	// Another Mod's implementation and patch for the same host, returning Result. With
	// bGreetWritesBonus its Greet_Mod sets the host-only variable Bonus to Result and returns it.
	UQuorvelFunctionPatch* MakeModPatch(uint32 GuidNumber, int32 Result, bool bGreetWritesBonus = false);
	// A Mod's patch of the parent class BP_HostBase (opened for editing in the Contract): its
	// BP_BaseImpl's Greet_Mod returns Result.
	UQuorvelFunctionPatch* MakeBasePatch(uint32 GuidNumber, int32 Result);

	// Calls Compute on Object through ProcessEvent; returns the result, and the out value in Out.
	static int32 CallCompute(UObject* Object, int32 Input, int32& Out);
	// Calls CallCompute (which calls Compute from bytecode) through ProcessEvent.
	static int32 CallComputeFromScript(UObject* Object, int32 Input, int32& Out);
	static int32 CallGreet(UObject* Object);

	FString Root;
	UBlueprintGeneratedClass* Base = nullptr;
	UBlueprintGeneratedClass* Host = nullptr;
	UBlueprintGeneratedClass* Implementation = nullptr;
	UQuorvelContract* Contract = nullptr;
	UQuorvelFunctionPatch* Patch = nullptr;
	UBlueprintGeneratedClass* Executor = nullptr;

private:
	UBlueprintGeneratedClass* MakeImplementation(const FGuid& Guid, int32 Result, const TCHAR* Name, bool bGreetWritesBonus = false);
	UQuorvelFunctionPatch* MakePatch(const FGuid& Guid, UBlueprintGeneratedClass* ImplementationClass, const TCHAR* Name);
};

// "/QV_" + 32 lower-case digits of the fixture GUID for Number + "/".
FString QuorvelFixtureNamespace(uint32 Number);
FGuid QuorvelFixtureGuid(uint32 Number);

// A Mounted record of the Mod (fixture GUID GuidNumber) in Registry, with one public type of its own
// in Mounted, appended to the load order.
struct FQuorvelModRecord;
struct FQuorvelModRegistry;
struct FQuorvelMountedMods;
FQuorvelModRecord& AddMountedFixtureMod(FQuorvelModRegistry& Registry, FQuorvelMountedMods& Mounted, const TCHAR* Id, uint32 GuidNumber, TArray<FString>& Order);
