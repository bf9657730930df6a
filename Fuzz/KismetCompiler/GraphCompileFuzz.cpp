// Blueprint graphs come from packages that authors edit. The input is a list of graph edits
// (FuzzGraphEdits) over a fixed set of node kinds. The Blueprint is then compiled. A compile that
// succeeds leaves bytecode that walks cleanly in every function; a failed compile leaves no
// function with code.
#include "Reflected/GraphFuzzTypes.h"

#include "FuzzGraphEdits.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	using S = UEdGraphSchema_K2;

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	// The name must be that of a function declared on UGraphFuzzParent, because the lookup result
	// is dereferenced unchecked. The pure flag is copied from the function itself, so Bump becomes
	// an impure call while AddInt and LessInt become pure ones.
	UEdGraphNode* AddCall(UEdGraph* Graph, const TCHAR* Name)
	{
		return AddGraphNode<UK2Node_CallFunction>(Graph, [Name](UK2Node_CallFunction& Node) {
			UFunction* Function = UGraphFuzzParent::StaticClass()->FindFunctionByName(FName(Name));
			Node.FunctionReference.SetExternalMember(Function->GetFName(), UGraphFuzzParent::StaticClass());
			Node.bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
		});
	}

	// Passed to FuzzGraphEdits::Apply as the node factory. The remainder by 12 gives any byte a
	// node kind: 23 becomes 11 and falls to the default, the async action. Renumbering the cases
	// changes which graph an existing input builds.
	UEdGraphNode* AddKind(UEdGraph* Graph, uint8 Kind, int32 Serial)
	{
		switch (Kind % 12)
		{
		case 0:
			return AddGraphNode<UK2Node_IfThenElse>(Graph);
		case 1:
			return AddCall(Graph, TEXT("Bump"));
		case 2:
			return AddCall(Graph, TEXT("AddInt"));
		case 3:
			return AddCall(Graph, TEXT("LessInt"));
		case 4:
			return AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Counter"))); });
		case 5:
			return AddGraphNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Counter"))); });
		case 6:
			return AddGraphNode<UK2Node_Self>(Graph);
		case 7:
		case 8:
			// Both cases cast to the same class and differ only in purity: Kind 19 leaves 7 and
			// makes a pure cast, Kind 20 leaves 8 and makes an impure one.
			return AddGraphNode<UK2Node_DynamicCast>(Graph, [Kind](UK2Node_DynamicCast& Node) {
				Node.TargetType = UGraphFuzzParent::StaticClass();
				Node.bIsPureCast = Kind % 12 == 7;
			});
		case 9:
			return AddGraphNode<UK2Node_Knot>(Graph);
		case 10:
			return AddGraphNode<UK2Node_CustomEvent>(Graph, [Serial](UK2Node_CustomEvent& Node) {
				// Serial goes into the event's name, so 3 gives "Event3" and different serials
				// give different names.
				Node.CustomFunctionName = FName(*FString::Printf(TEXT("Event%d"), Serial));
				Node.ParameterNames.Add(FName(TEXT("Value")));
				Node.ParameterTypes.Add(FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false));
			});
		default:
			return AddGraphNode<UK2Node_AsyncAction>(Graph, [](UK2Node_AsyncAction& Node) {
				Node.SetFromFunction(UGraphFuzzWait::StaticClass()->FindFunctionByName(TEXT("StartWait")));
			});
		}
	}

	// Walks the fields linked from the generated class itself, not those of its parent. The class
	// must exist even after a failed compile.
	void CheckCompiledClass(UBlueprint* Blueprint)
	{
		UClass* Class = Blueprint->GeneratedClass.Get();
		Require(Class != nullptr);
		const bool bCompiled = Blueprint->Status != BS_Error;
		for (UField* Child = Class->Children; Child; Child = Child->Next)
		{
			UFunction* Function = Cast<UFunction>(Child);
			if (!Function)
			{
				continue;
			}
			if (!bCompiled)
			{
				Require(Function->Script.IsEmpty());
				continue;
			}
			// This archive is only there to drive SerializeScript over the bytecode; the check is
			// its return value.
			FArchiveUObject Walker;
			Require(SerializeScript(Function, Walker));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const bool bMuted = [] {
		FOutputDeviceRedirector::SetConsoleMuted(true);
		return true;
	}();
	(void)bMuted;
	if (Size > 4096)
	{
		return 0;
	}
	static int32 Run = 0;
	// Both names use the same number, so the counter may only advance in the second use: the first
	// accepted input makes package "/Game/GraphFuzz/BP_Fuzz0" holding "BP_Fuzz0".
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/GraphFuzz/BP_Fuzz%d"), Run));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(UGraphFuzzParent::StaticClass(), Package, FName(*FString::Printf(TEXT("BP_Fuzz%d"), Run++)), BPTYPE_Normal);
	Require(Blueprint != nullptr);
	FFuzzBytes Bytes(Data, Size);
	FuzzGraphEdits::Apply(Blueprint, Bytes, &AddKind);
	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	// Status and log must agree in both directions: an error status needs a logged error, and a
	// logged error needs the error status.
	Require((Blueprint->Status == BS_Error) == (Log.NumErrors > 0));
	CheckCompiledClass(Blueprint);

	// The Blueprint and its classes go, so a long run keeps a steady heap.
	Blueprint->ClearFlags(RF_Standalone);
	// Marking comes after the last check, since the collection below may free the class and
	// functions that CheckCompiledClass reads.
	Blueprint->MarkAsGarbage();
	Package->MarkAsGarbage();
	CollectGarbage();
	return 0;
}
